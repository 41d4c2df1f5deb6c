#pragma once
// The small window a tool tip shows in: a pop-up-level, borderless window
// that lets presses through to nothing (it ignores the mouse) and draws the
// text on a plain rounded card after the application's appearance. Main
// thread only.

#include <memory>
#include <string>

#include "AppKit/NSPanel.h"

class NSToolTipView;

class NSToolTipWindow : public NSPanel {
public:
    // A tip for `text`, its top-left corner at `topLeft` (a screen point),
    // kept on the screen. Not ordered in.
    static std::shared_ptr<NSToolTipWindow> make(const std::string& text, CGPoint topLeft);
    NSToolTipWindow(CGRect frame, std::string text);
    std::string className() const override { return "NSToolTipWindow"; }
    bool canBecomeKeyWindow() const override { return false; }

    const std::string& text() const { return text_; }
    // New text: the window takes the size it needs, keeping its top left.
    void setText(const std::string& text);

    // The size a tip needs for `text`: one line up to kMaximumTextWidth,
    // wrapped beyond it, plus the padding.
    static CGSize sizeForText(const std::string& text);
    static constexpr CGFloat kFontSize = 11;
    static constexpr CGFloat kMaximumTextWidth = 300;
    static constexpr CGFloat kHorizontalPadding = 5;
    static constexpr CGFloat kVerticalPadding = 3;

private:
    std::string text_;
    std::shared_ptr<NSToolTipView> view_;
};

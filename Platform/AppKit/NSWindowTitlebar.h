#pragma once
// The title area that a window with a full-size content view draws itself:
// its close, miniaturize and zoom buttons, round and in their colours while
// the window is key, which show their glyphs (×, −, the full-screen arrows)
// while the pointer is over their row, as the platform's do.

#include <memory>

#include "AppKit/NSButton.h"
#include "AppKit/NSWindow.h"

class NSWindowStandardButton : public NSButton {
public:
    explicit NSWindowStandardButton(NSWindowButton kind);
    std::string className() const override { return "NSWindowStandardButton"; }
    bool mouseDownCanMoveWindow() const override { return false; }
    void drawRect(CGRect dirty) override;

    // The pointer is over the row of buttons.
    bool isHovered() const { return hovered_; }
    void setHovered(bool on);

private:
    NSWindowButton kind_;
    bool hovered_ = false;
};

// The view of the title area: the row of buttons lights up together when
// the pointer enters it.
class NSTitlebarView : public NSView {
public:
    NSTitlebarView() : NSView(CGRectZero) {}
    std::string className() const override { return "NSTitlebarView"; }
    void updateTrackingAreas() override;
    void mouseEntered(const std::shared_ptr<NSEvent>& e) override;
    void mouseExited(const std::shared_ptr<NSEvent>& e) override;

private:
    void hoverButtons(bool on);
};

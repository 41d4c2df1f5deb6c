#pragma once
// The small borderless window with one line of text that a tip button
// shows under itself. It ignores the mouse and never takes the keyboard.
// Private to the tip button's module. Main thread only.

#include <memory>
#include <string>

#include "AppKit/NSTextField.h"
#include "AppKit/NSVisualEffectView.h"
#include "AppKit/NSWindow.h"

class ZrTipWindow : public NSWindow {
public:
    ZrTipWindow();
    static std::shared_ptr<ZrTipWindow> create();
    std::string className() const override { return "ZrTipWindow"; }

    const std::string& tip() const { return tip_; }
    void setTip(std::string tip) { tip_ = std::move(tip); }
    // Sizes the label to the tip and the window to the label plus 3 points
    // on each side.
    void updateContent();
    // Places the window under `button` (at the pointer's x, inside the
    // screen) as a child of the button's window.
    void show(const std::shared_ptr<NSView>& button);

    const std::shared_ptr<NSTextField>& titleLabel();
    const std::shared_ptr<NSVisualEffectView>& effectView();

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }

private:
    std::string tip_;
    std::shared_ptr<NSTextField> titleLabel_;
    std::shared_ptr<NSVisualEffectView> effectView_;
};

/*
 * Follows a press from mouseDown() through mouseDragged() to mouseUp() and turns a release inside
 * into an action on the target. The tracking_ flag links the three: only a press on an enabled
 * control sets it, and drags or releases without it are ignored. The property setters ask for a
 * redraw so the view shows the new state.
 */
#include "AppKit/NSControl.h"

namespace {
// Main thread only, like every view.
std::function<bool(const NSControl&)>& transparencyTest() {
    // Allocated and never freed, so the test stays usable while other statics are destroyed at
    // exit.
    static auto* test = new std::function<bool(const NSControl&)>();
    return *test;
}
}  // namespace

std::shared_ptr<NSView> NSControl::hitTest(CGPoint point) {
    if (const auto& test = transparencyTest(); test && test(*this)) return nullptr;
    return NSView::hitTest(point);
}

void NSControl::setMouseTransparencyTest(std::function<bool(const NSControl&)> test) {
    transparencyTest() = std::move(test);
}

bool NSControl::sendActionTo(const NSControlAction& action, const std::shared_ptr<NSObject>& target) {
    if (!enabled_ || !action || !target) return false;
    // The target may release this control from its action.
    auto self = this->self<NSControl>();
    action(*target, self);
    return true;
}

void NSControl::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Goes through the virtual setter, so subclasses also see the highlight end.
    if (!on) setHighlighted(false);
    setNeedsDisplay(true);
}

void NSControl::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    setNeedsDisplay(true);
}

void NSControl::setStringValue(std::string value) {
    if (stringValue_ == value) return;
    stringValue_ = std::move(value);
    setNeedsDisplay(true);
}

void NSControl::setFont(std::shared_ptr<NSFont> font) {
    // Null selects the system font at its standard size rather than clearing the font.
    font_ = font ? std::move(font) : NSFont::systemFontOfSize(NSFont::systemFontSize());
    setNeedsDisplay(true);
}

void NSControl::setAlignment(NSTextAlignment a) {
    alignment_ = a;
    setNeedsDisplay(true);
}

bool NSControl::pointInside(const std::shared_ptr<NSEvent>& e) const {
    // The event carries window coordinates; a null source view means converting from the window.
    return mouseInRect(convertPointFromView(e->locationInWindow(), nullptr), bounds());
}

void NSControl::mouseDown(const std::shared_ptr<NSEvent>& e) {
    if (!enabled_) return;
    (void)e;
    tracking_ = true;
    setHighlighted(true);
}

void NSControl::mouseDragged(const std::shared_ptr<NSEvent>& e) {
    if (tracking_) setHighlighted(pointInside(e));
}

void NSControl::mouseUp(const std::shared_ptr<NSEvent>& e) {
    if (!tracking_) return;
    // Cleared before any callout, so code run from the action finds the press already finished.
    tracking_ = false;
    setHighlighted(false);
    // The control may have been disabled since the press, so enabled_ is tested again.
    if (!enabled_ || !sendsActionOnRelease() || !pointInside(e)) return;
    // Keeps the control alive if the click effect drops its last owner before action_ is read.
    auto self = this->self<NSControl>();
    performClickEffect();
    sendActionTo(action_, target());
}

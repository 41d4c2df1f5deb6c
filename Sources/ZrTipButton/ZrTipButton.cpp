/*
 * Drives a tip window from hover, focus and state changes. Pointer entry and gaining focus lead to
 * showTip, which creates the window on demand; leaving, losing focus, setHidden and removal from
 * the superview lead to hideTip, which discards it. tipWindow_ is therefore set only while a tip
 * is in use, and setState rewrites its text when the button toggles.
 */
#include "ZrTipButton/ZrTipButton.h"

#include "ZrTipButton/ZrTipWindow.h"

bool ZrTipButton::isShowTipDefault = true;

ZrTipButton::~ZrTipButton() {
    // Only the window side of hiding: the button itself is going.
    if (tipWindow_) {
        if (auto parent = tipWindow_->parentWindow()) parent->removeChildWindow(tipWindow_);
        tipWindow_->close();
    }
}

void ZrTipButton::configure(std::shared_ptr<NSImage> image, std::optional<std::string> tip,
                            std::shared_ptr<NSImage> alternateImage, std::optional<std::string> alternateTip,
                            bool adjustAlternateImage, bool isBordered) {
    setContentTintColor(NSColor::secondaryLabelColor());
    setImage(std::move(image));
    // Worked out before the moves below, which leave alternateImage empty.
    const bool toggles = alternateImage || alternateTip;
    setAlternateImage(std::move(alternateImage));
    setImageScaling(NSImageScaling::proportionallyDown);
    setBordered(isBordered);
    tip_ = std::move(tip);
    alternateTip_ = std::move(alternateTip);
    adjustAlternateImage_ = adjustAlternateImage;
    if (toggles) {
        setButtonType(NSButtonType::toggle);
        // Calls the base version on purpose: this class's setState would end by applying the
        // accent tint to a button nobody is pointing at.
        NSButton::setState(NSControlStateValueOff);
    } else {
        setButtonType(NSButtonType::momentaryPushIn);
    }
}

std::optional<std::string> ZrTipButton::currentTip() const {
    // With a second image but no second tip, the "on" state has no tip at all rather than falling
    // back to the first.
    if (state() == NSControlStateValueOn && (alternateImage() || alternateTip_)) return alternateTip_;
    return tip_;
}

void ZrTipButton::tint(const std::shared_ptr<NSColor>& whenAdjusting) {
    // A null tint leaves the image in its own colours when adjusting is off.
    setContentTintColor(adjustAlternateImage_ ? whenAdjusting : nullptr);
}

void ZrTipButton::showTip() {
    tint(NSColor::controlAccentColor());
    // The button's own setting wins over the shared default; the accent tint above is applied even
    // when tips are off.
    if (!isShowTip().value_or(isShowTipDefault)) return;
    auto text = currentTip();
    if (!text) return;
    // An existing window is reused and only placed again, so entering with the pointer while
    // focused does not open a second one.
    if (!tipWindow_) {
        auto window = ZrTipWindow::create();
        window->setTip(*text);
        window->updateContent();
        tipWindow_ = window;
    }
    tipWindow_->show(self<ZrTipButton>());
}

void ZrTipButton::hideTip() {
    tint(NSColor::secondaryLabelColor());
    if (!tipWindow_) return;
    // The member is emptied before the window is detached and closed, so a nested call to hideTip
    // finds nothing left to do.
    auto window = std::move(tipWindow_);
    tipWindow_ = nullptr;
    if (auto parent = window->parentWindow()) parent->removeChildWindow(window);
    window->close();
}

void ZrTipButton::setHidden(bool hidden) {
    NSButton::setHidden(hidden);
    hideTip();
}

void ZrTipButton::setState(NSControlStateValue state) {
    NSButton::setState(state);
    if (tipWindow_) {
        // A state without a tip gives an open window empty text instead of closing it.
        tipWindow_->setTip(currentTip().value_or(""));
        tipWindow_->updateContent();
    }
    tint(NSColor::controlAccentColor());
}

bool ZrTipButton::becomeFirstResponder() {
    showTip();
    return NSButton::becomeFirstResponder();
}

bool ZrTipButton::resignFirstResponder() {
    hideTip();
    return NSButton::resignFirstResponder();
}

void ZrTipButton::viewDidMoveToSuperview() {
    NSButton::viewDidMoveToSuperview();
    if (!superview()) hideTip();
}

void ZrTipButton::updateTrackingAreas() {
    NSButton::updateTrackingAreas();
    // Old areas are removed first, so repeated updates leave a single area that fits the current
    // bounds.
    for (const auto& area : trackingAreas()) removeTrackingArea(area);
    addTrackingArea(std::make_shared<NSTrackingArea>(bounds(), NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways,
                                                     self<ZrTipButton>()));
    auto w = window();
    if (!w) return;
    CGPoint p = convertPointFromView(w->mouseLocationOutsideOfEventStream(), nullptr);
    // The button may have moved away from a still pointer, so the tip is hidden here without
    // waiting for an exit event.
    if (!mouseInRect(p, bounds())) hideTip();
}

void ZrTipButton::mouseEntered(const std::shared_ptr<NSEvent>&) { showTip(); }
void ZrTipButton::mouseExited(const std::shared_ptr<NSEvent>&) { hideTip(); }
void ZrTipButton::mouseCancelled(const std::shared_ptr<NSEvent>&) { hideTip(); }

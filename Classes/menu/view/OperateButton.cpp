/*
 * Draws a text button with a rounded border and recolours its title as the pointer enters and
 * leaves. The hover tracker only calls setHighlighted, which owns the colour choice. The label and
 * border layer are built on first use, so the constructor can add them before a title exists.
 */
#include "menu/view/OperateButton.h"

#include "AppKit/NSFont.h"
#include "NSView/MouseTracker.h"
#include "QuartzCore/CATransaction.h"

OperateButton::OperateButton(CGRect frame) : ZrControl(frame) {
    setWantsLayer(true);
    if (layer()) layer()->addSublayer(borderLayer());
    addSubview(titleLabel());
    // Gives the title its first colour; the override runs even here, since the object is already
    // an OperateButton.
    setHighlighted(false);
}

std::shared_ptr<OperateButton> OperateButton::create(CGRect frame) {
    auto button = std::make_shared<OperateButton>(frame);
    // Attached once make_shared has returned, when the button has a shared owner, which it lacks
    // inside its constructor.
    button->attachHoverTracker();
    return button;
}

void OperateButton::attachHoverTracker() {
    zr::setMouseTracking(*this, NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways | NSTrackingInVisibleRect,
                         [](NSView& view, zr::ZrMouseTrackingPhase phase, const std::shared_ptr<NSEvent>&) {
                             // The cast holds because the handler is registered on this very
                             // button.
                             auto& button = static_cast<OperateButton&>(view);
                             if (phase == zr::ZrMouseTrackingPhase::entered) button.setHighlighted(true);
                             if (phase == zr::ZrMouseTrackingPhase::exited) button.setHighlighted(false);
                         });
}

void OperateButton::setTitle(std::string title) {
    title_ = std::move(title);
    titleLabel()->setStringValue(title_);
}

const std::shared_ptr<NSTextField>& OperateButton::titleLabel() {
    if (titleLabel_) return titleLabel_;
    titleLabel_ = NSTextField::labelWithString("");
    titleLabel_->setFont(NSFont::systemFontOfSize(kTitleFontSize));
    return titleLabel_;
}

const std::shared_ptr<BorderLayer>& OperateButton::borderLayer() {
    if (borderLayer_) return borderLayer_;
    borderLayer_ = BorderLayer::create();
    borderLayer_->setColor(NSColor::whiteColor());
    borderLayer_->setCornerRadius(8);
    borderLayer_->setIsGradient(false);
    return borderLayer_;
}

void OperateButton::setHighlighted(bool on) {
    ZrControl::setHighlighted(on);
    // The state is read back after the base call, so a disabled button keeps the secondary colour
    // under the pointer.
    titleLabel()->setTextColor(isEnabled() && isHighlighted() ? NSColor::labelColor()
                                                              : NSColor::secondaryLabelColor());
}

void OperateButton::sizeToFit() {
    ZrControl::sizeToFit();
    titleLabel()->sizeToFit();
    CGSize label = titleLabel()->frame().size;
    // A label of 40 by 12 gives a button of 46 by 18.
    setFrameSize({label.width + 6, label.height + 6});
}

void OperateButton::layout() {
    ZrControl::layout();
    // Without this transaction Core Animation would animate the border's frame, and the border
    // would trail behind the button.
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    borderLayer()->setFrame(bounds());
    CATransaction::commit();
    titleLabel()->sizeToFit();
    CGSize label = titleLabel()->frame().size;
    CGRect b = bounds();
    titleLabel()->setFrameOrigin({b.origin.x + (b.size.width - label.width) / 2,
                                  b.origin.y + (b.size.height - label.height) / 2});
}

/*
 * Builds a toggle button around a chevron image made on first request; setState swaps the image
 * and layout re-centres it.
 */
#include "Base/DisclosureButton.h"

#include "NSControl/ControlHandlers.h"
#include "NSView/FrameGeometry.h"

DisclosureButton::DisclosureButton(CGRect frame) : NSButton(frame) {
    addSubview(iconView());
    setButtonType(NSButtonType::toggle);
    setBordered(false);
    setTitle("");
    setTag(kTag);
}

const std::shared_ptr<NSImageView>& DisclosureButton::iconView() {
    if (iconView_) return iconView_;
    iconView_ = std::make_shared<NSImageView>();
    iconView_->setImage(NSImage::imageNamed("chevron.right"));
    iconView_->setImageScaling(NSImageScaling::proportionallyDown);
    zr::setIgnoresMouseEvents(*iconView_, true);
    return iconView_;
}

void DisclosureButton::setState(NSControlStateValue state) {
    NSButton::setState(state);
    // Any state other than on, mixed included, gets the right-pointing chevron.
    iconView()->setImage(NSImage::imageNamed(state == NSControlStateValueOn ? "chevron.down" : "chevron.right"));
}

void DisclosureButton::layout() {
    NSButton::layout();
    // The size is set before centring, because the centred origin depends on it.
    zr::centerEqualToSuper(zr::sizeIs(*iconView(), 10, 10));
}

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

namespace {
// The chevrons are drawn in black and tinted with the label colour, so they
// read in light and dark lists alike.
std::shared_ptr<NSImage> chevron(const char* name) {
    auto image = NSImage::imageNamed(name);
    if (image) image->setTemplate(true);
    return image;
}
}  // namespace

const std::shared_ptr<NSImageView>& DisclosureButton::iconView() {
    if (iconView_) return iconView_;
    iconView_ = std::make_shared<NSImageView>();
    iconView_->setImage(chevron("chevron.right"));
    iconView_->setImageScaling(NSImageScaling::proportionallyDown);
    zr::setIgnoresMouseEvents(*iconView_, true);
    return iconView_;
}

void DisclosureButton::setState(NSControlStateValue state) {
    NSButton::setState(state);
    iconView()->setImage(chevron(state == NSControlStateValueOn ? "chevron.down" : "chevron.right"));
}

void DisclosureButton::layout() {
    NSButton::layout();
    zr::centerEqualToSuper(zr::sizeIs(*iconView(), 10, 10));
}

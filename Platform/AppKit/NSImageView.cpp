#include "AppKit/NSImageView.h"

std::shared_ptr<NSImageView> NSImageView::imageViewWithImage(std::shared_ptr<NSImage> image) {
    auto view = std::make_shared<NSImageView>();
    view->setImage(std::move(image));
    view->sizeToFit();
    return view;
}

void NSImageView::setImage(std::shared_ptr<NSImage> image) {
    image_ = std::move(image);
    setNeedsDisplay(true);
}

void NSImageView::setImageScaling(NSImageScaling s) {
    scaling_ = s;
    setNeedsDisplay(true);
}

void NSImageView::setContentTintColor(std::shared_ptr<NSColor> color) {
    tint_ = std::move(color);
    setNeedsDisplay(true);
}

void NSImageView::drawRect(CGRect) {
    if (!image_ || !image_->isValid()) return;
    CGRect r = NSImageRectForScaling(image_->size(), bounds(), scaling_);
    CGFloat fraction = isEnabled() ? 1 : 0.5;
    if (image_->isTemplate())
        image_->drawTemplateInRect(r, tint_ ? tint_ : NSColor::labelColor(), fraction, true);
    else
        image_->drawInRect(r, CGRectZero, NSCompositingOperation::sourceOver, fraction, true);
}

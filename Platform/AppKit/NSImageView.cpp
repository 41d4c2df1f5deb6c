/*
 * Holds an image with its scaling, alignment and tint, and paints it into the view's bounds. The
 * setters store a value and ask for a redraw; drawRect then combines them, taking the size from
 * the scaling and the place from the alignment.
 */
#include "AppKit/NSImageView.h"

std::shared_ptr<NSImageView> NSImageView::imageViewWithImage(std::shared_ptr<NSImage> image) {
    auto view = std::make_shared<NSImageView>();
    // The image must be set before sizeToFit, because sizeThatFits answers with the image's size.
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

void NSImageView::setImageAlignment(NSImageAlignment a) {
    alignment_ = a;
    setNeedsDisplay(true);
}

void NSImageView::setContentTintColor(std::shared_ptr<NSColor> color) {
    tint_ = std::move(color);
    setNeedsDisplay(true);
}

void NSImageView::drawRect(CGRect) {
    if (!image_ || !image_->isValid()) return;
    const CGRect box = bounds();
    CGRect r = NSImageRectForScaling(image_->size(), box, scaling_);
    using A = NSImageAlignment;
    const A a = alignment_;
    // Each test replaces one coordinate, and the other keeps what NSImageRectForScaling gave. An
    // image 30 wide in a box from 0 to 100 goes to x 70 when aligned right.
    if (a == A::left || a == A::topLeft || a == A::bottomLeft) r.origin.x = box.origin.x;
    if (a == A::right || a == A::topRight || a == A::bottomRight) r.origin.x = CGRectGetMaxX(box) - r.size.width;
    const bool top = a == A::top || a == A::topLeft || a == A::topRight;
    const bool bottom = a == A::bottom || a == A::bottomLeft || a == A::bottomRight;
    // Top is the smaller y in a flipped view, the larger in an unflipped one.
    if ((top && isFlipped()) || (bottom && !isFlipped())) r.origin.y = box.origin.y;
    if ((bottom && isFlipped()) || (top && !isFlipped())) r.origin.y = CGRectGetMaxY(box) - r.size.height;
    // A disabled view shows its image at half opacity. The tint matters for template images alone.
    CGFloat fraction = isEnabled() ? 1 : 0.5;
    if (image_->isTemplate())
        image_->drawTemplateInRect(r, tint_ ? tint_ : NSColor::labelColor(), fraction, true);
    else
        image_->drawInRect(r, CGRectZero, NSCompositingOperation::sourceOver, fraction, true);
}

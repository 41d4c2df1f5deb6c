/*
 * Keeps one content view inside the margins and paints the fill and border around it. Setters for
 * the look ask for a redraw, while new margins ask for a layout; installing a content view lays it
 * out at once. Only the custom type is painted, fill first so that the border lies over it.
 */
#include "AppKit/NSBox.h"

NSBox::NSBox(CGRect frame) : NSView(frame) {}

void NSBox::setBoxType(NSBoxType type) {
    type_ = type;
    setNeedsDisplay(true);
}

void NSBox::setCornerRadius(CGFloat r) {
    cornerRadius_ = r;
    setNeedsDisplay(true);
}

void NSBox::setBorderWidth(CGFloat w) {
    borderWidth_ = w;
    setNeedsDisplay(true);
}

void NSBox::setBorderColor(std::shared_ptr<NSColor> c) {
    borderColor_ = std::move(c);
    setNeedsDisplay(true);
}

void NSBox::setFillColor(std::shared_ptr<NSColor> c) {
    fillColor_ = std::move(c);
    setNeedsDisplay(true);
}

void NSBox::setContentViewMargins(CGSize margins) {
    margins_ = margins;
    setNeedsLayout(true);
}

const std::shared_ptr<NSView>& NSBox::contentView() {
    if (!contentView_) setContentView(NSView::create());
    return contentView_;
}

void NSBox::setContentView(std::shared_ptr<NSView> view) {
    if (contentView_) contentView_->removeFromSuperview();
    contentView_ = std::move(view);
    if (contentView_) {
        addSubview(contentView_);
        layout();
    }
}

void NSBox::layout() {
    if (!contentView_) return;
    CGRect inner = CGRectInset(bounds(), margins_.width, margins_.height);
    // Margins too large for the bounds give a null rectangle, whose origin is infinite: 8 wide
    // less 5 on both sides is -2. The content then gets an empty frame.
    contentView_->setFrame(CGRectIsNull(inner) ? CGRect{} : inner);
}

void NSBox::drawRect(CGRect) {
    if (type_ != NSBoxType::custom) return;
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CGContext& cg = *ctx->CGContext();
    // A stroke is centred on its path, so half the width is taken off to keep the border within
    // the bounds.
    CGFloat inset = borderWidth_ > 0 ? borderWidth_ / 2 : 0;
    CGRect r = CGRectInset(bounds(), inset, inset);
    if (CGRectIsNull(r)) return;
    CGPath outline;
    outline.addRoundedRect(r, cornerRadius_, cornerRadius_);
    if (fillColor_) {
        cg.beginPath();
        cg.addPath(outline);
        cg.setFillColor(fillColor_->CGColor());
        cg.fillPath();
    }
    if (borderWidth_ > 0 && borderColor_) {
        cg.beginPath();
        cg.addPath(outline);
        cg.setLineWidth(borderWidth_);
        cg.setStrokeColor(borderColor_->CGColor());
        cg.strokePath();
    }
}

#include "QuartzCore/CAGradientLayer.h"

#include <algorithm>

const CAGradientLayerType kCAGradientLayerAxial = "axial";
const CAGradientLayerType kCAGradientLayerRadial = "radial";

std::shared_ptr<CALayer> CAGradientLayer::makePresentationCopy() const {
    auto c = std::make_shared<CAGradientLayer>();
    c->copyStateFrom(*this);
    c->colors_ = colors_;
    c->locations_ = locations_;
    c->start_ = start_;
    c->end_ = end_;
    c->type_ = type_;
    return c;
}

void CAGradientLayer::drawOwnContent(CGContext& ctx) {
    if (colors_.empty()) return;
    auto gradient = CGGradient::create(colors_, locations_.value_or(std::vector<CGFloat>{}));
    if (!gradient) return;
    CGRect b = CGRectStandardize(bounds());
    if (b.size.width <= 0 || b.size.height <= 0) return;
    auto at = [&](CGPoint u) { return CGPoint{b.origin.x + u.x * b.size.width, b.origin.y + u.y * b.size.height}; };
    ctx.saveGState();
    ctx.clip(b);
    if (type_ == kCAGradientLayerRadial) {
        CGFloat rx = std::fabs(end_.x - start_.x) * b.size.width, ry = std::fabs(end_.y - start_.y) * b.size.height;
        if (rx > 0 && ry > 0) {
            CGPoint c = at(start_);
            // An ellipse: draw a unit circle under a scale.
            ctx.translateBy(c.x, c.y);
            ctx.scaleBy(rx, ry);
            ctx.drawRadialGradient(*gradient, {0, 0}, 0, {0, 0}, 1, kCGGradientDrawsAfterEndLocation);
        }
    } else {
        ctx.drawLinearGradient(*gradient, at(start_), at(end_),
                               kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    }
    ctx.restoreGState();
}

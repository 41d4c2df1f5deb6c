/*
 * Draws a linear or elliptical gradient over the layer's bounds, normally through a cached bitmap.
 * drawOwnContent() picks the pixel size from the context's transform, has paint() fill a bitmap
 * when the cache is stale, and draws the image; oversized layers and failed bitmaps go straight to
 * paint().
 */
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

void CAGradientLayer::paint(CGContext& ctx, CGRect b) const {
    auto gradient = CGGradient::create(colors_, locations_.value_or(std::vector<CGFloat>{}));
    if (!gradient) return;
    auto at = [&](CGPoint u) { return CGPoint{b.origin.x + u.x * b.size.width, b.origin.y + u.y * b.size.height}; };
    ctx.saveGState();
    ctx.clip(b);
    if (type_ == kCAGradientLayerRadial) {
        // Radii are taken per axis: start (0.5, 0.5) and end (1, 1) in a 200 by 100 box give 100
        // and 50. If either is zero, nothing is drawn.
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

void CAGradientLayer::drawOwnContent(CGContext& ctx) {
    if (colors_.empty()) return;
    CGRect b = CGRectStandardize(bounds());
    if (b.size.width <= 0 || b.size.height <= 0) return;
    CGAffineTransform ctm = ctx.ctm();
    CGFloat scale = std::max(std::hypot(ctm.a, ctm.b), std::hypot(ctm.c, ctm.d));
    // Bounds 100.3 wide at scale 2 need 200.6 pixels, rounded up to 201. The test below is negated
    // so that NaN sizes also take the direct path.
    double dw = std::ceil(b.size.width * scale), dh = std::ceil(b.size.height * scale);
    // Very large (or degenerate) layers are painted directly instead.
    if (!(dw >= 1 && dh >= 1 && dw <= 4096 && dh <= 4096)) return paint(ctx, b);
    auto pw = static_cast<std::size_t>(dw), ph = static_cast<std::size_t>(dh);
    // The bounds origin is not compared, because the bitmap is painted from (0, 0) and placed at b
    // only when drawn.
    bool fresh = cache_.image && cache_.colors == colors_ && cache_.locations == locations_ && cache_.start == start_ &&
                 cache_.end == end_ && cache_.type == type_ && cache_.size == b.size && cache_.scale == scale;
    if (!fresh) {
        auto bitmap = CGBitmapContextCreate(nullptr, pw, ph, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                            kCGImageAlphaPremultipliedFirst);
        if (!bitmap) return paint(ctx, b);
        // Divides the rounded pixel size by the bounds, so the gradient fills the bitmap to its
        // last pixel.
        bitmap->scaleBy(static_cast<CGFloat>(pw) / b.size.width, static_cast<CGFloat>(ph) / b.size.height);
        paint(*bitmap, {{0, 0}, b.size});
        cache_ = {colors_, locations_, start_, end_, type_, b.size, scale, bitmap->makeImage()};
    }
    ctx.draw(cache_.image, b);
}

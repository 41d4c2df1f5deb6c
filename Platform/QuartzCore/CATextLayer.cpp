/*
 * Turns the layer's text properties into a laid-out string and paints it inside the bounds.
 * Drawing builds a style from the current properties, adds a line limit when wrapping and
 * truncation are combined, and asks a one-entry cache for the layout before painting it clipped.
 * Presentation copies carry the same properties but start with an empty cache.
 */
#include "QuartzCore/CATextLayer.h"

#include <cmath>

const CATextLayerAlignmentMode kCAAlignmentNatural = "natural";
const CATextLayerAlignmentMode kCAAlignmentLeft = "left";
const CATextLayerAlignmentMode kCAAlignmentRight = "right";
const CATextLayerAlignmentMode kCAAlignmentCenter = "center";
const CATextLayerAlignmentMode kCAAlignmentJustified = "justified";
const CATextLayerTruncationMode kCATruncationNone = "none";
const CATextLayerTruncationMode kCATruncationStart = "start";
const CATextLayerTruncationMode kCATruncationEnd = "end";
const CATextLayerTruncationMode kCATruncationMiddle = "middle";

CTTextStyle CATextLayer::textStyle() const {
    CTTextStyle s;
    s.font = font_;
    // Has to follow the font assignment, which would otherwise overwrite it with the size stored
    // in the face.
    s.font.size = fontSize_;
    s.color = foreground_.value_or(CGColor{0, 0, 0, 0});
    // Natural alignment and any unknown string fall through to left.
    s.alignment = alignment_ == kCAAlignmentRight      ? NSTextAlignment::right
                  : alignment_ == kCAAlignmentCenter    ? NSTextAlignment::center
                  : alignment_ == kCAAlignmentJustified ? NSTextAlignment::justified
                                                        : NSTextAlignment::left;
    // Truncation wins over wrapping: the wrapped flag picks the mode only when no known truncation
    // mode is set.
    s.lineBreakMode = truncation_ == kCATruncationStart    ? NSLineBreakMode::byTruncatingHead
                      : truncation_ == kCATruncationMiddle ? NSLineBreakMode::byTruncatingMiddle
                      : truncation_ == kCATruncationEnd    ? NSLineBreakMode::byTruncatingTail
                      : wrapped_                           ? NSLineBreakMode::byWordWrapping
                                                           : NSLineBreakMode::byClipping;
    return s;
}

std::shared_ptr<CALayer> CATextLayer::makePresentationCopy() const {
    auto c = std::make_shared<CATextLayer>();
    c->copyStateFrom(*this);
    // A property added to this class must be copied here too, or the copy shows its default value.
    c->string_ = string_;
    c->font_ = font_;
    c->fontSize_ = fontSize_;
    c->foreground_ = foreground_;
    c->alignment_ = alignment_;
    c->truncation_ = truncation_;
    c->wrapped_ = wrapped_;
    return c;
}

void CATextLayer::drawOwnContent(CGContext& ctx) {
    if (string_.empty() || !foreground_) return;
    CGRect b = CGRectStandardize(bounds());
    CTTextStyle style = textStyle();
    if (wrapped_ && truncation_ != kCATruncationNone) {
        // Wrapped and truncating: as many lines as the bounds hold, the last
        // one truncated.
        CGFloat line = CTFontGetMetrics(style.font).lineHeight();
        // Bounds 100 high with lines of 30 give floor(3.33) = 3 lines; bounds only 20 high still
        // get one.
        double fit = line > 0 ? std::floor(b.size.height / line) : 1;
        style.maximumNumberOfLines = fit >= 1 && fit < 1000 ? static_cast<int>(fit) : 1;
    }
    // The line limit must be set before this call, since the style is part of the cache key.
    auto layout = layoutFor(style, b.size.width);
    ctx.saveGState();
    ctx.clip(b);
    layout->draw(ctx, b);
    ctx.restoreGState();
}

std::shared_ptr<CTTextLayout> CATextLayer::layoutFor(const CTTextStyle& style, CGFloat width) {
    if (!cache_.layout || cache_.string != string_ || !(cache_.style == style) || cache_.width != width) {
        cache_.layout = std::make_shared<CTTextLayout>(string_, style, width);
        cache_.string = string_;
        cache_.style = style;
        cache_.width = width;
    }
    return cache_.layout;
}

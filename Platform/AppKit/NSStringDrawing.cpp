/*
 * Measures and draws strings by building a fresh CTTextLayout on each call. The attributes first
 * become a CTTextStyle in NSTextStyleForAttributes(), which fills in defaults; the callers then
 * differ mainly in the width they hand to the layout, where 0 means unlimited and anything else is
 * the wrapping width.
 */
#include "AppKit/NSStringDrawing.h"

#include <cmath>

#include "AppKit/NSGraphicsContext.h"

std::shared_ptr<NSParagraphStyle> NSParagraphStyle::defaultParagraphStyle() {
    // One instance serves all callers, which works because the base class has no setters.
    static auto style = std::make_shared<NSParagraphStyle>();
    return style;
}

CTTextStyle NSTextStyleForAttributes(const NSStringAttributes& a) {
    CTTextStyle s;
    s.font = a.font ? a.font->spec() : CTSystemFontSpec(12);
    s.color = a.foregroundColor ? a.foregroundColor->CGColor() : CGColor{0, 0, 0, 1};
    auto para = a.paragraphStyle ? a.paragraphStyle : NSParagraphStyle::defaultParagraphStyle();
    s.alignment = para->alignment();
    s.lineBreakMode = para->lineBreakMode();
    return s;
}

CGSize sizeWithAttributes(const std::string& string, const NSStringAttributes& attributes) {
    auto style = NSTextStyleForAttributes(attributes);
    // One line per paragraph: no width limit.
    return CTTextLayout(string, style, 0).size();
}

CGRect boundingRectWithSize(const std::string& string, CGSize size, unsigned options,
                            const NSStringAttributes& attributes) {
    auto style = NSTextStyleForAttributes(attributes);
    // Without the line fragment option both the given size and the truncation option are ignored.
    if (!(options & NSStringDrawingUsesLineFragmentOrigin)) return {{0, 0}, CTTextLayout(string, style, 0).size()};
    if (options & NSStringDrawingTruncatesLastVisibleLine) style.truncatesLastVisibleLine = true;
    CTTextLayout layout(string, style, size.width);
    CGSize s = layout.size();
    // The text stops at the height asked for when one is given.
    if (size.height > 0 && std::isfinite(size.height) && s.height > size.height) s.height = size.height;
    return {{0, 0}, s};
}

void drawAtPoint(const std::string& string, CGPoint point, const NSStringAttributes& attributes) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CTTextLayout layout(string, NSTextStyleForAttributes(attributes), 0);
    CGSize s = layout.size();
    layout.draw(*ctx->CGContext(), {point, s});
}

void drawInRect(const std::string& string, CGRect rect, const NSStringAttributes& attributes) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    // Turns a negative width or height into a positive one with the origin moved to match, so the
    // layout never gets a negative wrapping width.
    rect = CGRectStandardize(rect);
    CTTextLayout layout(string, NSTextStyleForAttributes(attributes), rect.size.width);
    auto& cg = *ctx->CGContext();
    // The saved state confines the clip to this string; later drawing in the context would
    // otherwise be cut to the rectangle too.
    cg.saveGState();
    cg.clip(rect);
    layout.draw(cg, rect);
    cg.restoreGState();
}

std::size_t NSAttributedString::length() const {
    // UTF-16 units, as the platform counts.
    std::size_t n = 0;
    // Steps by lead byte alone, so the string must be well-formed UTF-8. Four-byte characters
    // count twice, as they need a surrogate pair: one ASCII letter, one two-byte letter and one
    // emoji take 7 bytes and give 1 + 1 + 2 = 4.
    for (std::size_t i = 0; i < string_.size();) {
        unsigned char c = static_cast<unsigned char>(string_[i]);
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        n += len == 4 ? 2 : 1;
        i += static_cast<std::size_t>(len);
    }
    return n;
}

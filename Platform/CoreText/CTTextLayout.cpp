/*
 * Lays a text out once, in the constructor, and answers measurements, caret queries and drawing
 * from that result. The constructor turns the style into Pango settings, then fixes visibleLines_
 * and visibleHeight_, which size(), isTruncated() and draw() rely on. Pango still holds the lines
 * that a limit cuts off, so these methods have to leave them out themselves. The layout sits on
 * the building thread's measuring context and should stay on that thread.
 */
#include "CoreText/CTTextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "CoreText/CTTextContext.h"

namespace {

PangoAlignment pangoAlignment(NSTextAlignment a) {
    switch (a) {
    case NSTextAlignment::right: return PANGO_ALIGN_RIGHT;
    case NSTextAlignment::center: return PANGO_ALIGN_CENTER;
    default: return PANGO_ALIGN_LEFT;
    }
}

bool truncates(NSLineBreakMode m) {
    return m == NSLineBreakMode::byTruncatingHead || m == NSLineBreakMode::byTruncatingTail ||
           m == NSLineBreakMode::byTruncatingMiddle;
}

// Called only for truncating modes, so the default stands for truncation at the tail.
PangoEllipsizeMode ellipsis(NSLineBreakMode m) {
    switch (m) {
    case NSLineBreakMode::byTruncatingHead: return PANGO_ELLIPSIZE_START;
    case NSLineBreakMode::byTruncatingMiddle: return PANGO_ELLIPSIZE_MIDDLE;
    default: return PANGO_ELLIPSIZE_END;
    }
}

constexpr double toPoints(int units) { return units / static_cast<double>(PANGO_SCALE); }

}  // namespace

CTTextLayout::CTTextLayout(const std::string& text, const CTTextStyle& style, CGFloat maxWidth)
    : layout_(pango_layout_new(CTTextContext::measuring())), style_(style) {
    // Widths beyond Pango's integer range count as no limit.
    bool limited = std::isfinite(maxWidth) && maxWidth > 0 && maxWidth < 1e6;
    // 0 records that there is no limit; draw() then aligns the text itself.
    width_ = limited ? maxWidth : 0;
    pango_layout_set_text(layout_, text.c_str(), static_cast<int>(text.size()));
    PangoFontDescription* d = CTCreatePangoDescription(style.font);
    pango_layout_set_font_description(layout_, d);
    pango_font_description_free(d);
    if (style.font.monospacedDigits) {
        PangoAttrList* attrs = pango_attr_list_new();
        // The tabular cut still needs this feature switched on to give its digits equal widths.
        pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum=1"));
        pango_layout_set_attributes(layout_, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_alignment(layout_, pangoAlignment(style.alignment));
    pango_layout_set_justify(layout_, style.alignment == NSTextAlignment::justified);

    const int maxLines = std::max(0, style.maximumNumberOfLines);
    const bool wraps = style.lineBreakMode == NSLineBreakMode::byWordWrapping ||
                       style.lineBreakMode == NSLineBreakMode::byCharWrapping;
    // 100 points become 102400 units. The 1e6 cap above keeps the product near 1.02e9, within an
    // int.
    if (limited) pango_layout_set_width(layout_, static_cast<int>(std::lround(maxWidth * PANGO_SCALE)));
    pango_layout_set_wrap(layout_, style.lineBreakMode == NSLineBreakMode::byCharWrapping ? PANGO_WRAP_CHAR
                                                                                        : PANGO_WRAP_WORD_CHAR);
    if (limited && truncates(style.lineBreakMode)) {
        // A truncating mode keeps each paragraph on one line, or wraps up to
        // the line limit and truncates the last one.
        pango_layout_set_ellipsize(layout_, ellipsis(style.lineBreakMode));
        // A negative height is a number of lines per paragraph, not a distance: a limit of 3 gives
        // -3, and no limit or a limit of 1 gives -1.
        pango_layout_set_height(layout_, maxLines > 1 ? -maxLines : -1);
    } else if (limited && wraps && maxLines > 0 && style.truncatesLastVisibleLine) {
        pango_layout_set_ellipsize(layout_, PANGO_ELLIPSIZE_END);
        pango_layout_set_height(layout_, -maxLines);
    } else if (!wraps) {
        // Clipping: lines are not wrapped, whatever the width.
        pango_layout_set_width(layout_, -1);
    }

    // Asking for the count makes Pango lay the text out, so it has to follow all the settings
    // above.
    int total = pango_layout_get_line_count(layout_);
    visibleLines_ = maxLines > 0 ? std::min(total, maxLines) : total;
    PangoRectangle logical;
    if (visibleLines_ == total) {
        pango_layout_get_extents(layout_, nullptr, &logical);
        visibleHeight_ = toPoints(logical.height);
    } else {
        // Wrapping with a line limit and no truncation: the extra lines are cut.
        PangoLayoutIter* it = pango_layout_get_iter(layout_);
        // The iterator starts on the first line, so a limit of 3 takes two steps.
        for (int i = 1; i < visibleLines_; ++i) pango_layout_iter_next_line(it);
        int y0, y1;
        pango_layout_iter_get_line_yrange(it, &y0, &y1);
        pango_layout_iter_free(it);
        // y1 is the bottom of the last visible line measured from the top of the layout, so it is
        // the height of all visible lines together.
        visibleHeight_ = toPoints(y1);
    }
}

CTTextLayout::~CTTextLayout() { g_object_unref(layout_); }

CGSize CTTextLayout::size() const {
    CGFloat width = 0;
    // Goes line by line because the extents of the whole layout would include lines that are cut
    // off.
    for (int i = 0; i < visibleLines_; ++i) {
        PangoRectangle logical;
        pango_layout_line_get_extents(pango_layout_get_line_readonly(layout_, i), nullptr, &logical);
        width = std::max(width, toPoints(logical.width));
    }
    return {width, visibleHeight_};
}

int CTTextLayout::lineCount() const { return pango_layout_get_line_count(layout_); }
int CTTextLayout::visibleLineCount() const { return visibleLines_; }

bool CTTextLayout::isTruncated() const {
    // The first test catches text shortened by an ellipsis, the second lines cut off without one.
    return pango_layout_is_ellipsized(layout_) || visibleLines_ < lineCount();
}

int CTTextLayout::unknownGlyphCount() const { return pango_layout_get_unknown_glyphs_count(layout_); }

CGFloat CTTextLayout::firstBaseline() const { return toPoints(pango_layout_get_baseline(layout_)); }

CGFloat CTTextLayout::offsetOfIndex(std::size_t index) const {
    const char* text = pango_layout_get_text(layout_);
    std::size_t length = std::char_traits<char>::length(text);
    PangoRectangle pos;
    // An index past the end is held to the text's length, and the position there is taken as the
    // end of the text.
    pango_layout_index_to_pos(layout_, static_cast<int>(std::min(index, length)), &pos);
    // The position of the end of the text is the trailing edge of the line.
    return toPoints(index >= length ? pos.x + pos.width : pos.x);
}

std::size_t CTTextLayout::indexNearestOffset(CGFloat x) const {
    int index = 0, trailing = 0;
    // Held in range before the conversion, since a far-off x would overflow the int.
    double units = std::clamp(x * PANGO_SCALE, -1e9, 1e9);
    pango_layout_xy_to_index(layout_, static_cast<int>(std::lround(units)), 0, &index, &trailing);
    const char* text = pango_layout_get_text(layout_);
    // index counts bytes but trailing counts characters, so the loop steps by whole UTF-8
    // characters: past a two-byte letter, p moves by 2. It stops at the end of the text.
    const char* p = text + index;
    // A click on the right half of a character puts the caret after it.
    for (; trailing > 0 && *p; --trailing) p = g_utf8_next_char(p);
    return static_cast<std::size_t>(p - text);
}

void CTTextLayout::draw(CGContext& context, CGRect rect) const {
    rect = CGRectStandardize(rect);
    cairo_t* cr = context.cairo();
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // A negative determinant means the axes are mirrored, so user y points up. The signs of xx and
    // yy alone would not do: a half turn has both negative but a positive determinant.
    bool userYUp = m.xx * m.yy - m.xy * m.yx < 0;
    if (userYUp) {
        // Moves the origin to the rectangle's top edge, then turns y downwards, because Pango
        // draws its lines top-down.
        cairo_translate(cr, rect.origin.x, rect.origin.y + rect.size.height);
        cairo_scale(cr, 1, -1);
    } else {
        cairo_translate(cr, rect.origin.x, rect.origin.y);
    }
    // Alignment works inside the layout's width; without one, inside the rect.
    if (width_ == 0 && style_.alignment != NSTextAlignment::left && style_.alignment != NSTextAlignment::natural) {
        // Text 120 wide in a rectangle of 200 leaves 80 free: centred text moves by 40,
        // right-aligned text by 80.
        CGFloat free = rect.size.width - size().width;
        cairo_translate(cr, style_.alignment == NSTextAlignment::center ? free / 2 : free, 0);
    }
    if (visibleLines_ < lineCount()) {
        // Pango draws every line it holds, so the ones past the limit are clipped. The clip is far
        // wider than the text because only its height matters.
        cairo_rectangle(cr, -1e5, 0, 2e5, visibleHeight_);
        cairo_clip(cr);
    }
    const CGColor& c = style_.color;
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * context.alpha());
    pango_cairo_show_layout(cr, layout_);
    cairo_restore(cr);
}

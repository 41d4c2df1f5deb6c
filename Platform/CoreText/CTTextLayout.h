#pragma once
// One laid-out text with the platform's paragraph behaviour: alignment,
// wrapping or truncation, a maximum number of lines. Measures with logical
// extents (line heights, advance widths) and draws top-down into a
// rectangle, upright whether the context is flipped or not.

#include <pango/pango.h>

#include <memory>
#include <string>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGContext.h"
#include "CoreText/CTFont.h"

// Raw values of the platform's desktop enumerations.
enum class NSTextAlignment : long { left = 0, right = 1, center = 2, justified = 3, natural = 4 };
enum class NSLineBreakMode : unsigned long {
    byWordWrapping = 0,
    byCharWrapping = 1,
    byClipping = 2,
    byTruncatingHead = 3,
    byTruncatingTail = 4,
    byTruncatingMiddle = 5,
};

struct CTTextStyle {
    CTFontSpec font = CTSystemFontSpec(13);
    CGColor color{0, 0, 0, 1};
    NSTextAlignment alignment = NSTextAlignment::natural;
    NSLineBreakMode lineBreakMode = NSLineBreakMode::byWordWrapping;
    // 0: no limit.
    int maximumNumberOfLines = 0;
    // With wrapping and a line limit: the last visible line ends in an ellipsis
    // when text is left over.
    bool truncatesLastVisibleLine = false;
    friend bool operator==(const CTTextStyle&, const CTTextStyle&) = default;
};

class CTTextLayout {
public:
    // `maxWidth` of 0 or infinity lays the text out without a width limit.
    CTTextLayout(const std::string& text, const CTTextStyle& style, CGFloat maxWidth);
    ~CTTextLayout();
    CTTextLayout(const CTTextLayout&) = delete;
    CTTextLayout& operator=(const CTTextLayout&) = delete;

    // Width of the widest line and height of the visible lines, in points.
    CGSize size() const;
    int lineCount() const;
    int visibleLineCount() const;
    bool isTruncated() const;
    // Characters no installed font has a glyph for (drawn as boxes).
    int unknownGlyphCount() const;
    // Distance from the top of the layout to the first baseline.
    CGFloat firstBaseline() const;

    // For one line laid out without a width limit: the distance from the
    // line's start to the caret position before byte `index` of the text,
    // and the byte index of the caret position nearest to `x`.
    CGFloat offsetOfIndex(std::size_t index) const;
    std::size_t indexNearestOffset(CGFloat x) const;

    // Draws the lines from the top of `rect` (its maximum y when the context is
    // unflipped, its minimum y when flipped), aligned within its width.
    void draw(CGContext& context, CGRect rect) const;

private:
    PangoLayout* layout_;
    CTTextStyle style_;
    CGFloat width_;
    int visibleLines_ = 0;
    CGFloat visibleHeight_ = 0;
};

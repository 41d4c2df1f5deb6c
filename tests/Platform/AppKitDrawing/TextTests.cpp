/*
 * Text measurement, line breaking, glyph coverage, drawing and caret positions are checked here,
 * along with font lookup. attrs builds the attributes, which go either straight to the string
 * functions or through NSTextStyleForAttributes into a CTTextLayout that can be asked about lines,
 * truncation and offsets. Widths depend on the installed fonts, so most expectations compare one
 * measurement with another or allow a range.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSStringDrawing.h"
#include "CoreText/CTTextLayout.h"
#include "Support/Drawing/ImageTesting.h"

namespace {

NSStringAttributes attrs(CGFloat size, NSLineBreakMode mode = NSLineBreakMode::byWordWrapping) {
    // A new paragraph style for each call keeps a mode set for one case from reaching another.
    auto para = std::make_shared<NSMutableParagraphStyle>();
    para->setLineBreakMode(mode);
    return {NSFont::systemFontOfSize(size), NSColor::blackColor(), para};
}

const std::string kLong = "The quick brown fox jumps over the lazy dog and keeps running far away";

TEST(NSStringDrawing, SingleLineSizeIsStableAndScalesWithTheFont) {
    CGSize a = sizeWithAttributes("Free Memory 75%", attrs(12));
    CGSize b = sizeWithAttributes("Free Memory 75%", attrs(12));
    CGSize big = sizeWithAttributes("Free Memory 75%", attrs(24));
    EXPECT_EQ(a, b);
    EXPECT_GT(a.width, 60);
    EXPECT_LT(a.width, 140);
    EXPECT_NEAR(big.width / a.width, 2, 0.02);  // no hinting: metrics scale linearly
    auto font = NSFont::systemFontOfSize(12);
    // The descender lies below the baseline and is negative, so subtracting it adds its depth to
    // the height.
    EXPECT_NEAR(a.height, font->ascender() - font->descender() + font->leading(), 0.5);
}

TEST(NSStringDrawing, WrappingTruncationAndLineLimits) {
    // The height of a single line serves as the unit for the multi-line heights below.
    CGSize line = sizeWithAttributes("Ag", attrs(12));
    // A maxLines of 0 means no limit of its own: word wrapping then runs on, while the truncating
    // modes stay on one line. Clipping also keeps one line but does not count as truncated. An
    // expectLines of 5 is not an exact figure; the loop takes it as at least 4, because the break
    // points depend on the font.
    struct Case {
        NSLineBreakMode mode;
        int maxLines;
        int expectLines;
        bool truncated;
    } cases[] = {
        {NSLineBreakMode::byWordWrapping, 0, 5, false},
        {NSLineBreakMode::byWordWrapping, 2, 2, true},
        {NSLineBreakMode::byTruncatingTail, 0, 1, true},
        {NSLineBreakMode::byTruncatingTail, 2, 2, true},
        {NSLineBreakMode::byTruncatingMiddle, 0, 1, true},
        {NSLineBreakMode::byClipping, 0, 1, false},
    };
    for (const auto& c : cases) {
        CTTextStyle style = NSTextStyleForAttributes(attrs(12, c.mode));
        // The limit is set on the converted style because attrs has no parameter for it.
        style.maximumNumberOfLines = c.maxLines;
        CTTextLayout layout(kLong, style, 100);
        CGSize s = layout.size();
        int mode = static_cast<int>(c.mode);
        if (c.expectLines == 5) {
            EXPECT_GE(layout.visibleLineCount(), 4) << mode;
        } else {
            EXPECT_EQ(layout.visibleLineCount(), c.expectLines) << mode;
        }
        EXPECT_NEAR(s.height, layout.visibleLineCount() * line.height, 1.0) << mode;
        // A clipped line may report its full width, so the limit of 100 is not checked for it.
        if (c.mode != NSLineBreakMode::byClipping) {
            EXPECT_LE(s.width, 100.0) << mode;
        }
        EXPECT_EQ(layout.isTruncated(), c.truncated) << mode;
    }
    // The huge height leaves the width as the only constraint. Without the line fragment option,
    // in the last check, the width is ignored too and the text measures as a single line.
    CGRect r = boundingRectWithSize(kLong, {100, 1e9}, NSStringDrawingUsesLineFragmentOrigin, attrs(12));
    EXPECT_GT(r.size.height, 3 * line.height);
    EXPECT_EQ(boundingRectWithSize(kLong, {100, 1e9}, 0, attrs(12)).size, sizeWithAttributes(kLong, attrs(12)));
}

TEST(NSStringDrawing, ChineseJapaneseAndKoreanHaveGlyphs) {
    for (const char* text : {"内存清理", "メモリ", "메모리"}) {
        CTTextLayout layout(text, NSTextStyleForAttributes(attrs(14)), 0);
        // A count of zero means that a glyph was found for every character, also where the main
        // font lacks the script.
        EXPECT_EQ(layout.unknownGlyphCount(), 0) << text;
        EXPECT_GT(layout.size().width, 20) << text;
    }
}

TEST(NSStringDrawing, DrawsUprightInFlippedAndUnflippedContexts) {
    for (bool flipped : {false, true}) {
        auto cg = zrtest::makeCanvas(120, 40);
        if (flipped) {
            cg->translateBy(0, 40);
            cg->scaleBy(1, -1);
        }
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext(cg, flipped));
        // Both positions put the top of the text 2 points below the canvas top. In the flipped
        // context that is y = 2; in the other the point is the lower edge, so the text height is
        // taken off 38, which is 40 - 2.
        auto a = attrs(16);
        a.foregroundColor = NSColor::systemRedColor();
        // The same corner of the canvas in both: the top-left.
        drawAtPoint("内存 RAM", flipped ? CGPoint{2, 2} : CGPoint{2, 38 - sizeWithAttributes("内存 RAM", a).height}, a);
        NSGraphicsContext::restoreGraphicsState();
        auto image = cg->makeImage();
        zrtest::savePNG(image, flipped ? "text-flipped" : "text-unflipped");
        // Pixel rows are split at 28: the text must leave ink above that row and none in the 12
        // rows from there on. Text placed from the wrong edge would show up in the lower band.
        int top = 0, bottom = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if (zrtest::pixelAt(image, x, y).a > 100) (y < 28 ? top : bottom)++;
        EXPECT_GT(top, 50) << flipped;
        EXPECT_EQ(bottom, 0) << flipped;
    }
    // With the saves and restores balanced, no context is left current after the loop.
    EXPECT_EQ(NSGraphicsContext::currentContext(), nullptr);
}

TEST(CTTextLayout, CaretOffsetsAndNearestIndexesAgree) {
    CTTextStyle style;
    // The literal is split before the c because c is a hex digit and would otherwise be read as
    // part of the escape. Indexes count bytes: a is 0, b is 1, the long character takes 2 to 4, c
    // is 5 and the end is 6.
    const std::string text = "ab\xE5\xAF\x86" "c";  // a, b, one three-byte character, c
    CTTextLayout layout(text, style, 0);
    CTTextLayout ab("ab", style, 0);
    EXPECT_EQ(layout.offsetOfIndex(0), 0);
    EXPECT_NEAR(layout.offsetOfIndex(2), ab.size().width, 0.01);
    EXPECT_NEAR(layout.offsetOfIndex(text.size()), layout.size().width, 0.01);
    // An index past the end is treated as the end.
    EXPECT_NEAR(layout.offsetOfIndex(100), layout.size().width, 0.01);
    struct Case {
        CGFloat x;
        std::size_t index;
    };
    // These are the left and right edges of the three-byte character. A point just inside either
    // edge must give 2 or 5, never 3 or 4, which would split the character.
    CGFloat wide0 = layout.offsetOfIndex(2), wide1 = layout.offsetOfIndex(5);
    for (Case c : {Case{-50, 0}, Case{0.5, 0}, Case{wide0 + 1, 2}, Case{wide1 - 1, 5}, Case{1e6, text.size()}})
        EXPECT_EQ(layout.indexNearestOffset(c.x), c.index) << c.x;
}

TEST(NSFont, FactoriesAndNamedFaces) {
    // An unavailable face gives null, not a substitute font.
    EXPECT_EQ(NSFont::fontWithName("PingFangSC-Medium", 12), nullptr);
    auto bold = NSFont::fontWithName("DejaVuSans-Bold", 12);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->familyName(), "DejaVu Sans");
    EXPECT_EQ(bold->weight(), NSFontWeightBold);
    // A size of 0 asks for the default size, which is 13 here.
    EXPECT_EQ(NSFont::systemFontOfSize(0)->pointSize(), 13);
    // The two lightest names cross over: AppKit's ultra light is lighter than its thin, while
    // Pango's thin is lighter than its ultra light. The table pairs them by rank, not by name, and
    // heavy and black follow the same rule.
    struct Case {
        NSFontWeight weight;
        PangoWeight pango;
    } cases[] = {{NSFontWeightUltraLight, PANGO_WEIGHT_THIN},  {NSFontWeightThin, PANGO_WEIGHT_ULTRALIGHT},
                 {NSFontWeightLight, PANGO_WEIGHT_LIGHT},       {NSFontWeightRegular, PANGO_WEIGHT_NORMAL},
                 {NSFontWeightMedium, PANGO_WEIGHT_MEDIUM},     {NSFontWeightSemibold, PANGO_WEIGHT_SEMIBOLD},
                 {NSFontWeightBold, PANGO_WEIGHT_BOLD},         {NSFontWeightHeavy, PANGO_WEIGHT_ULTRABOLD},
                 {NSFontWeightBlack, PANGO_WEIGHT_HEAVY}};
    for (const auto& c : cases) EXPECT_EQ(CTPangoWeight(c.weight), c.pango) << c.weight;
    // A 1 is often narrower than an 8, so equal widths show that the digits share one advance.
    auto digits = NSFont::monospacedDigitSystemFontOfSize(7, NSFontWeightRegular);
    NSStringAttributes a{digits, nullptr, nullptr};
    EXPECT_EQ(sizeWithAttributes("1111", a).width, sizeWithAttributes("8888", a).width);
    // Bold text has to measure wider than regular text of the same size, which shows that the
    // weight reaches the layout.
    CGFloat medium = sizeWithAttributes("Memory", {NSFont::systemFontOfSize(12, NSFontWeightBold), nullptr, nullptr}).width;
    EXPECT_GT(medium, sizeWithAttributes("Memory", attrs(12)).width);
}

}  // namespace

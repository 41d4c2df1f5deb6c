/*
 * Checks what text fields, image views, secure fields and effect views measure and draw. Sizes are
 * compared with a separate text measurement or with a second control. Drawing is checked by
 * rendering to an image, through a window snapshot after a pump or a cached bitmap of the view,
 * and sampling pixels. Alpha 0 is read as nothing drawn there, so the tests depend on undrawn
 * areas staying transparent.
 */
#include <gtest/gtest.h>

#include "AppKit/NSImageView.h"
#include "AppKit/NSTextField.h"
#include "Support/Drawing/ImageTesting.h"
#include "ViewTesting.h"

using viewtest::pump;

namespace {

TEST(NSTextField, LabelsFitTheirTextPlusTheCellPadding) {
    auto label = NSTextField::labelWithString("Free Memory");
    label->setFont(NSFont::systemFontOfSize(13));
    // Measured with the very font the label was given; another font would make the exact
    // comparisons below fail.
    CGSize text = sizeWithAttributes("Free Memory", {NSFont::systemFontOfSize(13), nullptr, nullptr});
    CGSize fit = label->sizeThatFits({0, 0});
    EXPECT_EQ(fit.width, std::ceil(text.width + 2 * NSTextField::kHorizontalPadding));
    EXPECT_EQ(fit.height, std::ceil(text.height));
    EXPECT_FALSE(label->isEditable());
    EXPECT_FALSE(label->isSelectable());
}

TEST(NSTextField, WrappingLabelsGrowInLinesUpToTheirLimit) {
    auto label = NSTextField::wrappingLabelWithString("one two three four five six seven eight nine ten");
    CGSize wide = label->sizeThatFits({1000, 0});
    CGSize narrow = label->sizeThatFits({60, 0});
    EXPECT_GT(narrow.height, 2 * wide.height);
    EXPECT_LE(narrow.width, 60);
    // The same text at width 60 took more than two lines above, so the limit of 2 is what holds
    // the height down here.
    label->setMaximumNumberOfLines(2);
    label->cell()->setTruncatesLastVisibleLine(true);
    EXPECT_NEAR(label->sizeThatFits({60, 0}).height, 2 * wide.height, 1);
    EXPECT_LT(label->sizeThatFits({60, 0}).height, narrow.height);
}

TEST(NSTextField, PlaceholderShowsOnlyWhileEmptyAndTextStaysInsideTheField) {
    auto window = NSWindow::create({{0, 0}, {120, 40}});
    window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    auto field = NSTextField::labelWithString("");
    field->setPlaceholderString("Search");
    field->setFrame({{0, 20}, {120, 20}});
    auto clipped = NSTextField::labelWithString("A very long line that cannot fit");
    clipped->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
    clipped->setFrame({{0, 0}, {60, 20}});
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(clipped);
    pump();
    auto image = window->snapshot();
    zrtest::savePNG(image, "view-text-fields");
    // Counts the points with any alpha, sampled one point apart; the upper bounds are excluded.
    // The ranges follow the frames set above: y 20 to 40 is the placeholder field, y 0 to 20 the
    // truncated label.
    auto inked = [&](double x0, double x1, double y0, double y1) {
        int n = 0;
        for (double x = x0; x < x1; x += 1)
            for (double y = y0; y < y1; y += 1) n += zrtest::pixelAtPoint(image, x, y).a > 0;
        return n;
    };
    EXPECT_GT(inked(0, 60, 20, 40), 10) << "the placeholder is drawn";
    EXPECT_GT(inked(0, 60, 0, 20), 10);
    EXPECT_EQ(inked(60, 120, 0, 20), 0) << "truncated inside its frame";
    // Once there is a value, the width must follow the single letter and no longer the
    // placeholder.
    field->setStringValue("x");
    EXPECT_LT(field->sizeThatFits({0, 0}).width, 20);
}

TEST(NSImageView, DrawsItsImageScaledAndCentred) {
    auto canvas = zrtest::makeCanvas(10, 10);
    canvas->setFillColor({0, 1, 0, 1});
    canvas->fill({{0, 0}, {10, 10}});
    auto view = NSImageView::imageViewWithImage(NSImage::initWithCGImage(canvas->makeImage(), {10, 10}));
    EXPECT_EQ(view->frame().size, (CGSize{10, 10}));
    view->setFrame({{0, 0}, {40, 20}});
    // The 10x10 image fits 40x20 at scale min(4, 2) = 2, so it covers 20x20 and, centred, x from
    // 10 to 30. The sample at x = 20 falls inside it, those at 5 and 35 in the empty margins.
    view->setImageScaling(NSImageScaling::proportionallyUpOrDown);
    auto rep = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
    view->cacheDisplayInRect(view->bounds(), rep);
    EXPECT_EQ(zrtest::pixelAt(rep->CGImage(), 20, 10).g, 255);
    EXPECT_EQ(zrtest::pixelAt(rep->CGImage(), 5, 10).a, 0);
    EXPECT_EQ(zrtest::pixelAt(rep->CGImage(), 35, 10).a, 0);
}

}  // namespace

#include "AppKit/NSSecureTextField.h"
#include "AppKit/NSVisualEffectView.h"

namespace {

TEST(NSSecureTextField, DrawsBulletsAndNeverItsText) {
    auto window = NSWindow::create({{0, 0}, {200, 20}});
    auto secret = std::make_shared<NSSecureTextField>(CGRect{{0, 0}, {200, 20}});
    secret->setBezeled(false);
    secret->setStringValue("密码pw");
    // Four bullets of three UTF-8 bytes each. The secret is four characters but eight bytes, so a
    // field that drew one bullet per byte would fail the size check.
    auto bullets = NSTextField::labelWithString("\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    bullets->setBezeled(false);
    bullets->setFrame({{0, 0}, {200, 20}});
    EXPECT_EQ(secret->sizeThatFits({0, 0}), bullets->sizeThatFits({0, 0}));
    window->contentView()->addSubview(secret);
    pump();
    auto drawn = window->snapshot();
    // Both controls use the same place in the same window, so the first must leave before the
    // second is drawn for the snapshots to be comparable.
    secret->removeFromSuperview();
    window->contentView()->addSubview(bullets);
    pump();
    EXPECT_TRUE(zrtest::imagesMatch(drawn, window->snapshot(), 0));
    EXPECT_EQ(secret->stringValue(), "密码pw");
}

TEST(NSVisualEffectView, FillsItsMaterialInsideTheLayersCorners) {
    auto window = NSWindow::create({{0, 0}, {40, 40}});
    window->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
    auto effect = std::make_shared<NSVisualEffectView>(CGRect{{0, 0}, {40, 40}});
    effect->setMaterial(NSVisualEffectMaterial::toolTip);
    // Has to come before the corner settings, which dereference layer() at once.
    effect->setWantsLayer(true);
    effect->layer()->setCornerRadius(10);
    effect->layer()->setMasksToBounds(true);
    window->contentView()->addSubview(effect);
    pump();
    auto image = window->snapshot();
    auto middle = zrtest::pixelAtPoint(image, 20, 20);
    CGColor expected = NSVisualEffectView::materialColor(NSVisualEffectMaterial::toolTip, true);
    EXPECT_NEAR(middle.a, expected.alpha * 255, 1);
    EXPECT_NEAR(middle.r, expected.red * 255, 2);
    // The corner's circle is centred at (10, 10) with radius 10; (0.5, 0.5) is about 13.4 away
    // from that centre and so is cut off.
    EXPECT_EQ(zrtest::pixelAtPoint(image, 0.5, 0.5).a, 0) << "outside the rounded corner";
}

}  // namespace

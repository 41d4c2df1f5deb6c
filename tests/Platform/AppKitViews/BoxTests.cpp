/*
 * A custom box and a progress bar are checked by their layout and values, then drawn into a bitmap
 * without a window and sampled at chosen pixels.
 */
#include <gtest/gtest.h>

#include "AppKit/NSBox.h"
#include "AppKit/NSProgressIndicator.h"
#include "Support/Drawing/ImageTesting.h"
#include "ViewTesting.h"

namespace {

TEST(NSBox, CustomBoxesFillTheirRoundedShapeAndKeepContentInsideTheMargins) {
    auto box = std::make_shared<NSBox>(CGRect{{0, 0}, {60, 40}});
    box->setBoxType(NSBoxType::custom);
    box->setCornerRadius(15);
    box->setBorderWidth(0);
    box->setFillColor(NSColor::colorWithSRGBRed(0, 0, 1, 1));
    box->setContentViewMargins({0, 0});
    EXPECT_EQ(box->contentView()->frame(), (CGRect{{0, 0}, {60, 40}}));
    // The margins come off both sides: 60 - 2 * 5 = 50 wide and 40 - 2 * 4 = 32 high.
    box->setContentViewMargins({5, 4});
    box->layoutSubtreeIfNeeded();
    EXPECT_EQ(box->contentView()->frame(), (CGRect{{5, 4}, {50, 32}}));
    auto rep = box->bitmapImageRepForCachingDisplayInRect(box->bounds());
    box->cacheDisplayInRect(box->bounds(), rep);
    EXPECT_EQ(zrtest::pixelAt(rep->CGImage(), 30, 20).b, 255);
    // The corner pixel lies outside the arc of radius 15, so the fill must leave it transparent.
    EXPECT_EQ(zrtest::pixelAt(rep->CGImage(), 0, 0).a, 0);
}

TEST(NSProgressIndicator, ValuesStayInRangeAndTheBarFillsItsShare) {
    auto bar = std::make_shared<NSProgressIndicator>(CGRect{{0, 0}, {100, 2}});
    bar->setIndeterminate(false);
    bar->setMinValue(0);
    bar->setMaxValue(1);
    struct Case {
        double set, value;
    };
    // Values beyond the range are held at its ends: 2 becomes 1 and -1 becomes 0.
    for (auto c : {Case{0.25, 0.25}, Case{2, 1}, Case{-1, 0}}) {
        bar->setDoubleValue(c.set);
        EXPECT_EQ(bar->doubleValue(), c.value);
    }
    bar->setDoubleValue(0.25);
    auto rep = bar->bitmapImageRepForCachingDisplayInRect(bar->bounds());
    bar->cacheDisplayInRect(bar->bounds(), rep);
    // A quarter of 100 points fills x 0 to 25, so x = 10 is in the bar and x = 60 on the bare
    // track.
    auto filled = zrtest::pixelAt(rep->CGImage(), 10, 1), track = zrtest::pixelAt(rep->CGImage(), 60, 1);
    EXPECT_EQ(filled.a, 255);
    EXPECT_NE(filled.b, track.b);
}

}  // namespace

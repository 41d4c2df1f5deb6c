// The progress ring as drawn: geometry, clamping, the start at twelve
// o'clock, and the track colour of each appearance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AppKit/NSAppearance.h"
#include "AppKit/NSGraphicsContext.h"
#include "menu/view/ProgressCircleView.h"
#include "Support/Drawing/ImageTesting.h"

namespace {

// Points are turned into pixels at this factor both when drawing and when sampling. The two must
// agree, or a lookup lands on the wrong pixel: a 40 point view is an 80 pixel image here.
constexpr int kCircleScale = 2;

// The view is drawn straight into a bitmap, without a window. A null appearance leaves the view
// with the one it has by default.
CGImageRef drawRing(CGRect frame, double progress, double lineWidth = 5,
                    const std::shared_ptr<NSAppearance>& appearance = nullptr) {
    auto view = ProgressCircleView::create(frame);
    view->setProgress(progress);
    view->setLineWidth(lineWidth);
    if (appearance) view->setAppearance(appearance);
    auto canvas = zrtest::makeCanvas(static_cast<int>(frame.size.width), static_cast<int>(frame.size.height), kCircleScale);
    view->displayInContext(*canvas, view->frame());
    return canvas->makeImage();
}

// The ring's colour is cyan; the track is grey.
bool isRing(const zrtest::Pixel& p) { return p.a > 150 && p.b > 200 && p.g > 180 && p.r < 160; }

// A point on the circle of a 40 x 40 view at `clock` o'clock (3 = right),
// y up as the unflipped view draws.
zrtest::Pixel onCircle(const CGImageRef& image, double hour, double radius = 17.5) {
    // Three o'clock is angle 0 and each hour is 30 degrees, counted down because angles grow
    // anticlockwise. Hour 6 gives -90 degrees, the bottom; hour 12 gives -270, the top. The
    // default radius 17.5 is the middle of a 5 point line in a 40 point view: 20 - 5 / 2.
    double angle = (3 - hour) * std::acos(-1.0) / 6;
    return zrtest::pixelAtPoint(image, 20 + radius * std::cos(angle), 20 + radius * std::sin(angle), kCircleScale);
}

// The sampled hours keep clear of the arc's ends, where edge pixels mix ring and track: a quarter
// ends at 3, so 2.5 and 4 are read. Finite values are limited to 0 ... 1, but infinity counts as
// no progress, not as a full ring.
TEST(ProgressRing, StartsAtTwelveAndGrowsClockwise) {
    struct Case {
        const char* name;
        double progress;
        std::vector<double> ringHours, trackHours;
    } cases[] = {
        {"zero", 0, {}, {1, 3, 6, 9, 11}},
        {"quarter", 0.25, {0.5, 1.5, 2.5}, {4, 6, 9, 11}},
        {"half", 0.5, {1, 3, 5}, {7, 9, 11}},
        {"full", 1, {1, 3, 6, 9, 11}, {}},
        {"above-one", 1.7, {1, 3, 6, 9, 11}, {}},
        {"negative", -0.3, {}, {1, 3, 6, 9, 11}},
        {"not-a-number", std::numeric_limits<double>::quiet_NaN(), {}, {1, 3, 6, 9, 11}},
        {"infinite", std::numeric_limits<double>::infinity(), {}, {1, 3, 6, 9, 11}},
    };
    for (const auto& c : cases) {
        auto image = drawRing({{0, 0}, {40, 40}}, c.progress);
        ASSERT_TRUE(zrtest::savePNG(image, std::string("progress-ring-") + c.name));
        for (double h : c.ringHours) EXPECT_TRUE(isRing(onCircle(image, h))) << c.name << " at " << h;
        for (double h : c.trackHours) {
            zrtest::Pixel p = onCircle(image, h);
            EXPECT_FALSE(isRing(p)) << c.name << " at " << h;
            // The track is faint, so a low alpha is enough to tell it from bare canvas, which the
            // check above alone would accept.
            EXPECT_GT(p.a, 10) << c.name << " track at " << h;
        }
        // The middle stays empty.
        EXPECT_EQ(zrtest::pixelAtPoint(image, 20, 20, kCircleScale).a, 0) << c.name;
    }
}

TEST(ProgressRing, CentredInTheShorterSideAndNothingWhenTheLineIsTooWide) {
    // 30 x 40 with width 5: radius 12.5 about (15, 20).
    auto image = drawRing({{0, 0}, {30, 40}}, 1);
    ASSERT_TRUE(zrtest::savePNG(image, "progress-ring-30x40"));
    // The four outermost points of the circle's middle line: 20 + 12.5 and 20 - 12.5 vertically,
    // 15 - 12.5 = 2.5 and 15 + 12.5 = 27.5 across.
    EXPECT_TRUE(isRing(zrtest::pixelAtPoint(image, 15, 20 + 12.5, kCircleScale)));
    EXPECT_TRUE(isRing(zrtest::pixelAtPoint(image, 15, 20 - 12.5, kCircleScale)));
    EXPECT_TRUE(isRing(zrtest::pixelAtPoint(image, 2.5, 20, kCircleScale)));
    EXPECT_TRUE(isRing(zrtest::pixelAtPoint(image, 27.5, 20, kCircleScale)));
    // A ring sized by the height would have radius 17.5 and pass through y 37.5 and 2.5. Both must
    // be empty.
    EXPECT_EQ(zrtest::pixelAtPoint(image, 15, 37.5, kCircleScale).a, 0);
    EXPECT_EQ(zrtest::pixelAtPoint(image, 15, 2.5, kCircleScale).a, 0);

    // The radius is (30 - width) / 2, so width 30 leaves 0 and 31 leaves -0.5: nothing is drawn,
    // not even the track. Width 29 still leaves 0.5 and must draw.
    auto blank = zrtest::makeCanvas(30, 40, kCircleScale)->makeImage();
    for (double width : {30.0, 31.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(zrtest::imagesMatch(drawRing({{0, 0}, {30, 40}}, 0.5, width), blank, 0)) << width;
    EXPECT_FALSE(zrtest::imagesMatch(drawRing({{0, 0}, {30, 40}}, 0.5, 29), blank, 0));
}

TEST(ProgressRing, TrackIsDarkOnLightAndLightOnDark) {
    // Progress 0 leaves only the track, so any hour shows its colour.
    auto light = drawRing({{0, 0}, {40, 40}}, 0, 5, NSAppearance::appearanceNamed(NSAppearanceNameAqua));
    auto dark = drawRing({{0, 0}, {40, 40}}, 0, 5, NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
    zrtest::Pixel l = onCircle(light, 6), d = onCircle(dark, 6);
    EXPECT_NEAR(l.a, 26, 4);
    EXPECT_NEAR(d.a, 26, 4);
    EXPECT_LT(l.r, 30);
    EXPECT_GT(d.r, 225);
}

TEST(ProgressRing, AnAppearanceChangeAsksForRedrawing) {
    auto view = ProgressCircleView::create({{0, 0}, {40, 40}});
    // Clears any mark the new view already carries, so that a later one can only come from the
    // calls below.
    view->setNeedsDisplay(false);
    view->setProgress(0.5);
    // Setting the progress does not mark the view. Code that changes it must ask for the redraw
    // itself.
    EXPECT_FALSE(view->needsDisplay());
    view->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
    EXPECT_TRUE(view->needsDisplay());
}

TEST(ProgressRing, DefaultsAndNoContext) {
    auto view = ProgressCircleView::create({{0, 0}, {40, 40}});
    EXPECT_EQ(view->progress(), 0);
    EXPECT_EQ(view->lineWidth(), 5);
    CGColor c = view->progressColor()->CGColor();
    EXPECT_NEAR(c.red * 255, 100, 1e-6);
    EXPECT_NEAR(c.green * 255, 227, 1e-6);
    EXPECT_NEAR(c.blue * 255, 255, 1e-6);
    EXPECT_FALSE(view->isFlipped());
    // With no current context, drawRect has nowhere to draw and must simply return. Getting past
    // the call is the whole check.
    ASSERT_EQ(NSGraphicsContext::currentContext(), nullptr);
    view->drawRect(view->bounds());
}

}  // namespace

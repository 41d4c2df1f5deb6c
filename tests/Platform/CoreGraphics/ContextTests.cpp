/*
 * Draws small shapes into bitmap canvases and samples single pixels to check paths, gradients,
 * images, clipping and graphics state. The tests mostly follow one path: make a canvas, draw, take
 * an image of it, then read pixels at points whose expected colour follows from the geometry.
 * Points are given with y up, and samples sit well away from antialiased edges so that rounding
 * does not decide the result. Some images are also saved as PNG for inspection.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CoreGraphics/CGContext.h"
#include "Support/Drawing/ImageTesting.h"

namespace {

using zrtest::pixelAtPoint;

constexpr CGColor kRed{1, 0, 0, 1};
constexpr CGColor kBlue{0, 0, 1, 1};

// Alpha runs from 0 to 255. The gap between this threshold and the one in clear() is deliberate
// room: a half-covered edge pixel passes neither test.
bool inked(const zrtest::Pixel& p) { return p.a > 200; }
bool clear(const zrtest::Pixel& p) { return p.a < 20; }

// The arc runs from angle pi/2 to 0. Clockwise, it takes the short quarter through 45 degrees;
// otherwise it takes the long way round through 135 degrees. With centre 20 and radius 15, the 45
// degree point is 20 + 15 * 0.707 = 30.6 on both axes, and its mirror image lies at 9.4. The flag
// refers to the user space's own axes, so flipping the canvas moves the inked point from y 30.6 to
// 40 - 30.6 = 9.4.
TEST(CGContext, ArcDirectionFollowsUnflippedSpaceInBothOrientations) {
    // A quarter arc from the top of the circle towards its right side.
    struct Case {
        bool flipped, clockwise;
        CGPoint inkedAt, clearAt;  // screen points, y up
        const char* name;
    } cases[] = {
        {false, true, {30.6, 30.6}, {9.4, 30.6}, "arc-up-cw"},
        {false, false, {9.4, 30.6}, {30.6, 30.6}, "arc-up-ccw"},
        // Flipped, the same call starts at the bottom and runs the other way on screen.
        {true, true, {30.6, 9.4}, {9.4, 9.4}, "arc-flipped-cw"},
        {true, false, {9.4, 9.4}, {30.6, 9.4}, "arc-flipped-ccw"},
    };
    for (const auto& c : cases) {
        auto ctx = zrtest::makeCanvas(40, 40);
        if (c.flipped) {
            // Translate comes first, so a user point is scaled and then shifted: y becomes 40 - y.
            // In the other order it would become -y - 40 and land off the canvas.
            ctx->translateBy(0, 40);
            ctx->scaleBy(1, -1);
        }
        // The stroke covers radii 13 to 17, which puts the sampled points at radius 15 in its
        // middle.
        ctx->setLineWidth(4);
        ctx->setStrokeColor(kRed);
        ctx->addArc({20, 20}, 15, M_PI / 2, 0, c.clockwise);
        ctx->strokePath();
        auto image = ctx->makeImage();
        zrtest::savePNG(image, c.name);
        EXPECT_TRUE(inked(pixelAtPoint(image, c.inkedAt.x, c.inkedAt.y))) << c.name;
        EXPECT_TRUE(clear(pixelAtPoint(image, c.clearAt.x, c.clearAt.y))) << c.name;
    }
}

// Each sample is the centre of a corner pixel. From the arc's centre at (10, 10), the point (0.5,
// 0.5) is 9.5 * 1.414 = 13.4 away, beyond the radius of 10, so a rounded corner leaves it clear
// and a square one fills it.
TEST(CGContext, RoundedRectangleRoundsOnlyTheMaskedCorners) {
    struct Case {
        unsigned corners;
        bool continuous;
    } cases[] = {{kCGMinXMinYCorner, false}, {kCGMaxXMaxYCorner | kCGMinXMaxYCorner, true}, {kCGAllCorners, true}};
    const CGPoint corner[4] = {{0.5, 0.5}, {39.5, 0.5}, {0.5, 39.5}, {39.5, 39.5}};
    // Runs parallel to the corner array above: entry i names the mask bit of point i, so the two
    // must keep the same order.
    const unsigned bit[4] = {kCGMinXMinYCorner, kCGMaxXMinYCorner, kCGMinXMaxYCorner, kCGMaxXMaxYCorner};
    for (const auto& c : cases) {
        auto ctx = zrtest::makeCanvas(40, 40);
        CGPath path;
        path.addRoundedRect(CGRectMake(0, 0, 40, 40), 10, c.corners, c.continuous);
        ctx->addPath(path);
        ctx->setFillColor(kBlue);
        ctx->fillPath();
        auto image = ctx->makeImage();
        zrtest::savePNG(image, "rounded-" + std::to_string(c.corners));
        for (int i = 0; i < 4; ++i) {
            auto px = pixelAtPoint(image, corner[i].x, corner[i].y);
            if (c.corners & bit[i]) EXPECT_TRUE(clear(px)) << c.corners << " corner " << i;
            else EXPECT_TRUE(inked(px)) << c.corners << " corner " << i;
        }
        EXPECT_TRUE(inked(pixelAtPoint(image, 20, 20)));
        // The middle of an edge stays filled, so the rounding does not eat into the side between
        // two corners.
        EXPECT_TRUE(inked(pixelAtPoint(image, 20, 0.5)));
    }
}

// Both rectangles are added in the same direction, so a point in the inner one has winding number
// 2. That is not zero, so the winding rule fills it, while the even-odd rule sees an even count
// and leaves a hole.
TEST(CGContext, EvenOddLeavesTheInnerShapeOpen) {
    for (auto rule : {CGPathFillRule::winding, CGPathFillRule::evenOdd}) {
        auto ctx = zrtest::makeCanvas(30, 30);
        ctx->addRect(CGRectMake(0, 0, 30, 30));
        ctx->addRect(CGRectMake(10, 10, 10, 10));
        ctx->setFillColor(kRed);
        ctx->fillPath(rule);
        auto centre = pixelAtPoint(ctx->makeImage(), 15, 15);
        EXPECT_EQ(rule == CGPathFillRule::evenOdd, clear(centre));
    }
}

TEST(CGContext, LinearGradientExtendsOnlyWhereAsked) {
    auto gradient = CGGradient::create({kRed, kBlue}, {0, 1});
    struct Case {
        unsigned options;
        bool before, after;
    } cases[] = {{0, false, false},
                 {kCGGradientDrawsBeforeStartLocation, true, false},
                 {kCGGradientDrawsAfterEndLocation, false, true},
                 {kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation, true, true}};
    for (const auto& c : cases) {
        auto ctx = zrtest::makeCanvas(100, 10);
        // The gradient runs from x 25 to 75. At 50 it is half red and half blue, about 128 each,
        // while 10 and 90 lie outside the run and are coloured only by the extend options.
        ctx->drawLinearGradient(*gradient, {25, 5}, {75, 5}, c.options);
        auto image = ctx->makeImage();
        auto mid = pixelAtPoint(image, 50, 5);
        EXPECT_NEAR(mid.r, 128, 8);
        EXPECT_NEAR(mid.b, 128, 8);
        auto left = pixelAtPoint(image, 10, 5), right = pixelAtPoint(image, 90, 5);
        // Comparing with the flag checks both ways: the end colour has to be there when asked for
        // and absent when not.
        EXPECT_EQ(c.before, inked(left) && left.r > 240) << c.options;
        EXPECT_EQ(c.after, inked(right) && right.b > 240) << c.options;
    }
}

// The stops are given without locations, and they spread evenly: at distance 10 of 20, alpha is
// half, about 128. The point (55, 55) is about 35 from the centre, outside the circle, and stays
// clear.
TEST(CGContext, RadialGradientWithoutExtendStopsAtItsCircle) {
    auto gradient = CGGradient::create({CGColor{1, 1, 1, 1}, CGColor{1, 1, 1, 0}});
    auto ctx = zrtest::makeCanvas(60, 60);
    ctx->drawRadialGradient(*gradient, {30, 30}, 0, {30, 30}, 20, 0);
    auto image = ctx->makeImage();
    zrtest::savePNG(image, "radial");
    EXPECT_GT(pixelAtPoint(image, 30, 30).a, 240);
    EXPECT_NEAR(pixelAtPoint(image, 40, 30).a, 128, 10);
    EXPECT_TRUE(clear(pixelAtPoint(image, 55, 55)));
}

TEST(CGContext, ImagesDrawUprightInUnflippedSpace) {
    // A 1x2 bitmap: red top row, blue bottom row.
    auto src = CGBitmapContextCreate(nullptr, 1, 2, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    src->setFillColor(kRed);
    src->fill(CGRectMake(0, 1, 1, 1));  // y up: row at the top
    src->setFillColor(kBlue);
    src->fill(CGRectMake(0, 0, 1, 1));
    auto image = CGBitmapContextCreateImage(src);
    // pixelAt counts rows from the top, so row 0 is the red one that was filled at y 1.
    EXPECT_EQ(zrtest::pixelAt(image, 0, 0).r, 255);
    auto ctx = zrtest::makeCanvas(10, 20);
    ctx->draw(image, CGRectMake(0, 0, 10, 20));
    auto out = ctx->makeImage();
    // The bitmap is enlarged ten times, with the seam between its colours at y 10. Sampling at 18
    // and 2 keeps clear of any blending there.
    EXPECT_GT(pixelAtPoint(out, 5, 18).r, 240);
    EXPECT_GT(pixelAtPoint(out, 5, 2).b, 240);
}

TEST(CGContext, BitmapContextsOnlyOfTheSupportedKinds) {
    auto rgb = CGColorSpaceCreateDeviceRGB();
    char buffer[64];
    EXPECT_NE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb, kCGImageAlphaPremultipliedFirst), nullptr);
    EXPECT_NE(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb, kCGImageAlphaPremultipliedLast), nullptr);
    // The buffer is exactly large enough, 16 bytes by 4 rows, so it is the caller's own memory
    // that is refused and not its size.
    EXPECT_EQ(CGBitmapContextCreate(buffer, 4, 4, 8, 16, rgb, kCGImageAlphaPremultipliedFirst), nullptr);
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 4, 4, 16, 0, rgb, kCGImageAlphaPremultipliedFirst), nullptr);
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, rgb, kCGImageAlphaNone), nullptr);
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 0, 4, 8, 0, rgb, kCGImageAlphaPremultipliedFirst), nullptr);
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 4, 4, 8, 0, nullptr, kCGImageAlphaPremultipliedFirst), nullptr);
}

// The first fill is cut at x 10 and drawn at half alpha, hence 128 at x 5 and nothing at x 12. The
// second lies outside that clip and comes out at 255, which needs both the clip and the alpha to
// have been undone by the restore.
TEST(CGContext, StateAlphaAndClipRestore) {
    auto ctx = zrtest::makeCanvas(20, 10);
    ctx->saveGState();
    ctx->clip(CGRectMake(0, 0, 10, 10));
    ctx->setAlpha(0.5);
    ctx->setFillColor(kRed);
    ctx->fill(CGRectMake(0, 0, 20, 10));
    ctx->restoreGState();
    ctx->setFillColor(kBlue);
    ctx->fill(CGRectMake(15, 0, 5, 10));
    auto image = ctx->makeImage();
    EXPECT_NEAR(pixelAtPoint(image, 5, 5).a, 128, 2);
    EXPECT_TRUE(clear(pixelAtPoint(image, 12, 5)));
    EXPECT_EQ(pixelAtPoint(image, 17, 5).a, 255);
}

}  // namespace

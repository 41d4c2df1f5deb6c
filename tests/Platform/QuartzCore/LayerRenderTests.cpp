/*
 * Builds small layer trees, draws them into bitmaps and samples single pixels to check what
 * layers, gradients, text and contents look like. Sample points are chosen well inside or outside
 * the expected shapes, so that edge smoothing does not decide a result. Two tests draw nothing and
 * check derived values instead: the frame computed from position, anchor and transform, and the
 * text style computed from a text layer's settings. Coordinates have y pointing up, so low y
 * values are at the bottom of the picture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "QuartzCore/CAGradientLayer.h"
#include "QuartzCore/CATextLayer.h"
#include "Support/Drawing/ImageTesting.h"

namespace {

using zrtest::pixelAtPoint;

constexpr CGColor kRed{1, 0, 0, 1};
constexpr CGColor kBlue{0, 0, 1, 1};

// Alpha from 20 to 200 is neither inked nor clear, so a half-covered edge pixel fails both checks
// instead of passing one by chance.
bool inked(const zrtest::Pixel& p) { return p.a > 200; }
bool clear(const zrtest::Pixel& p) { return p.a < 20; }

std::shared_ptr<CALayer> box(CGRect frame, CGColor colour) {
    auto l = CALayer::layer();
    l->setFrame(frame);
    l->setBackgroundColor(colour);
    return l;
}

// The frame is derived. With the anchor in the middle, frame (10, 20, 40, 20) gives position (10 +
// 20, 20 + 10) = (30, 30). Moving the anchor to the corner leaves the position alone, so the
// frame's origin moves to (30, 30) instead.
TEST(CALayerGeometry, FrameFollowsPositionAnchorAndTransform) {
    auto l = CALayer::layer();
    l->setFrame(CGRectMake(10, 20, 40, 20));
    EXPECT_EQ(l->position(), (CGPoint{30, 30}));
    EXPECT_EQ(l->bounds(), CGRectMake(0, 0, 40, 20));
    l->setAnchorPoint({0, 0});
    EXPECT_EQ(l->frame(), CGRectMake(30, 30, 40, 20));
    l->setAnchorPoint({0.5, 0.5});
    // Scaling by 2 about the centre (30, 30) gives an 80 by 40 box, whose origin is (30 - 40, 30 -
    // 20) = (-10, 10).
    l->setTransform(CATransform3DMakeScale(2, 2, 1));
    EXPECT_EQ(l->frame(), CGRectMake(-10, 10, 80, 40));
    // Setting the rotation through its key path must keep the scale already in the transform. The
    // 80 by 40 box turned a quarter is 40 wide, and the scale still reads 2. Both come out of
    // trigonometry, hence the tolerances.
    EXPECT_TRUE(l->setValueForKeyPath("transform.rotation.z", M_PI / 2));
    auto r = l->frame();
    EXPECT_NEAR(r.size.width, 40, 1e-9);
    EXPECT_NEAR(CAValueNumber(*l->valueForKeyPath("transform.scale"), 0), 2, 1e-12);
    // A key path without a value gives an empty optional, not a default.
    EXPECT_FALSE(l->valueForKeyPath("shadowPath").has_value());
}

TEST(CALayerRendering, OpacityTransformAndHidden) {
    auto root = CALayer::layer();
    root->setFrame(CGRectMake(0, 0, 40, 40));
    auto faint = box(CGRectMake(0, 0, 10, 10), kRed);
    faint->setOpacity(0.5f);
    // The box covers x 15 to 35 and y 17 to 23. After the quarter turn about its centre it covers
    // x 22 to 28 and y 10 to 30, so (25, 28) becomes inked and (33, 20) becomes clear.
    auto turned = box(CGRectMake(15, 17, 20, 6), kBlue);  // centred on (25, 20)
    turned->setTransform(CATransform3DMakeRotation(M_PI / 2, 0, 0, 1));
    auto hidden = box(CGRectMake(0, 30, 10, 10), kRed);
    hidden->setHidden(true);
    for (const auto& l : {faint, turned, hidden}) root->addSublayer(l);
    auto image = zrtest::renderLayer(*root, 40, 40);
    zrtest::savePNG(image, "layer-opacity-transform");
    // Half of 255 is 127.5; the tolerance of 2 allows for rounding.
    EXPECT_NEAR(pixelAtPoint(image, 5, 5).a, 128, 2);
    EXPECT_TRUE(inked(pixelAtPoint(image, 25, 28)));  // now tall
    EXPECT_TRUE(clear(pixelAtPoint(image, 33, 20)));  // no longer wide
    EXPECT_TRUE(clear(pixelAtPoint(image, 5, 35)));
}

TEST(CALayerRendering, CornersClipSublayersOnlyWhenMasking) {
    for (bool masks : {false, true}) {
        // The card's own background is transparent, so ink at the corner can come only from the
        // red sublayer. The comparison with masks below checks both directions: the corner is
        // clear when masking and not clear otherwise.
        auto card = box(CGRectMake(0, 0, 40, 40), CGColor{0, 0, 0, 0});
        card->setCornerRadius(12);
        card->setCornerCurve(kCACornerCurveContinuous);
        card->setMasksToBounds(masks);
        card->addSublayer(box(CGRectMake(0, 0, 40, 40), kRed));
        auto image = zrtest::renderLayer(*card, 40, 40);
        zrtest::savePNG(image, masks ? "layer-corner-masked" : "layer-corner-open");
        EXPECT_EQ(masks, clear(pixelAtPoint(image, 1, 1)));
        EXPECT_TRUE(inked(pixelAtPoint(image, 20, 20)));
    }
}

TEST(CALayerRendering, MaskedCornersAndInsideBorder) {
    auto l = box(CGRectMake(0, 0, 40, 40), kBlue);
    l->setCornerRadius(15);
    // Just the corner at maximum x and y is rounded, so (39.5, 39.5) is cut away while (0.5, 39.5)
    // keeps its ink. The border takes the first 4 points inside the edge, which puts x = 2 in its
    // middle.
    l->setMaskedCorners(kCALayerMaxXMaxYCorner);
    l->setBorderWidth(4);
    l->setBorderColor(kRed);
    auto image = zrtest::renderLayer(*l, 40, 40);
    zrtest::savePNG(image, "layer-masked-corner-border");
    EXPECT_TRUE(clear(pixelAtPoint(image, 39.5, 39.5)));
    EXPECT_TRUE(inked(pixelAtPoint(image, 0.5, 39.5)));
    EXPECT_GT(pixelAtPoint(image, 2, 20).r, 240);  // border within the bounds
    EXPECT_GT(pixelAtPoint(image, 20, 20).b, 240);
}

TEST(CALayerRendering, MaskLayerLetsThroughWhereItIsOpaque) {
    auto l = box(CGRectMake(0, 0, 40, 20), kRed);
    // The mask is black but opaque and still lets the red through: its alpha counts, not its
    // brightness. Beyond x = 20 the mask has nothing, so the layer disappears there.
    auto mask = box(CGRectMake(0, 0, 20, 20), CGColor{0, 0, 0, 1});
    l->setMask(mask);
    auto image = zrtest::renderLayer(*l, 40, 20);
    EXPECT_TRUE(inked(pixelAtPoint(image, 10, 10)));
    EXPECT_TRUE(clear(pixelAtPoint(image, 30, 10)));
}

TEST(CAGradientLayer, AxialAndRadialFills) {
    auto axial = CAGradientLayer::layer();
    axial->setFrame(CGRectMake(0, 0, 100, 20));
    axial->setColors({kRed, kBlue});
    // Start and end points are fractions of the layer's size: the axis runs from (0, 10) to (100,
    // 10). One point in from either end the mix is about 99 to 1, or roughly 252 of 255.
    axial->setStartPoint({0, 0.5});
    axial->setEndPoint({1, 0.5});
    auto image = zrtest::renderLayer(*axial, 100, 20);
    zrtest::savePNG(image, "gradient-axial");
    EXPECT_GT(pixelAtPoint(image, 1, 10).r, 240);
    EXPECT_GT(pixelAtPoint(image, 99, 10).b, 240);

    // The border layer's fill: clear centre, stronger edge.
    auto radial = CAGradientLayer::layer();
    radial->setFrame(CGRectMake(0, 0, 80, 40));
    radial->setType(kCAGradientLayerRadial);
    radial->setColors({CGColor{1, 1, 1, 0}, CGColor{1, 1, 1, 0.01}, CGColor{1, 1, 1, 1}});
    radial->setLocations(std::vector<CGFloat>{0, 0.5, 1});
    // The centre is (40, 20) and the end point (80, 40), giving radii of 40 across and 20 up. At
    // (78, 20) the distance is 38/40 = 0.95, nine tenths of the way from the 0.5 stop to the last
    // one, so alpha is about 0.90, or 230. At (40, 38.5) it is 0.925, or about 217.
    radial->setStartPoint({0.5, 0.5});
    radial->setEndPoint({1, 1});
    image = zrtest::renderLayer(*radial, 80, 40);
    zrtest::savePNG(image, "gradient-radial");
    EXPECT_LT(pixelAtPoint(image, 40, 20).a, 5);
    EXPECT_GT(pixelAtPoint(image, 78, 20).a, 200);  // the ellipse reaches the sides
    EXPECT_GT(pixelAtPoint(image, 40, 38.5).a, 200);
}

TEST(CATextLayer, DrawsItsStringInItsColour) {
    auto text = CATextLayer::layer();
    text->setFrame(CGRectMake(0, 0, 120, 30));
    text->setString("Velmora 42");
    text->setFontSize(20);
    text->setForegroundColor(kRed);
    auto image = zrtest::renderLayer(*text, 120, 30);
    zrtest::savePNG(image, "text-layer");
    // Counting strongly red pixels over the whole image proves that glyphs were drawn in the
    // colour without tying the test to the exact shapes of a font.
    int red = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if (auto p = zrtest::pixelAt(image, x, y); p.a > 128 && p.r > 200) ++red;
    EXPECT_GT(red, 60);
    // The text hangs from the top of the layer (y up: high rows).
    EXPECT_TRUE(clear(pixelAtPoint(image, 60, 1)));
}

TEST(CATextLayer, StyleFollowsAlignmentTruncationAndWrapping) {
    auto text = CATextLayer::layer();
    EXPECT_EQ(text->textStyle().lineBreakMode, NSLineBreakMode::byClipping);
    EXPECT_EQ(text->textStyle().color, (CGColor{1, 1, 1, 1}));
    text->setWrapped(true);
    EXPECT_EQ(text->textStyle().lineBreakMode, NSLineBreakMode::byWordWrapping);
    // Wrapping is still on here, so this shows that a truncation mode takes precedence over word
    // wrapping.
    text->setTruncationMode(kCATruncationMiddle);
    text->setAlignmentMode(kCAAlignmentCenter);
    EXPECT_EQ(text->textStyle().lineBreakMode, NSLineBreakMode::byTruncatingMiddle);
    EXPECT_EQ(text->textStyle().alignment, NSTextAlignment::center);
    text->setFontSize(9);
    EXPECT_EQ(text->textStyle().font.size, 9);
}

TEST(CALayerContents, ResizeAspectLeavesBands) {
    auto src = CGBitmapContextCreate(nullptr, 20, 10, 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    src->setFillColor(kBlue);
    src->fill(CGRectMake(0, 0, 20, 10));
    auto l = CALayer::layer();
    l->setFrame(CGRectMake(0, 0, 40, 40));
    l->setContents(src->makeImage());
    // The 20 by 10 image fits the 40 by 40 layer at scale 2, as 40 by 20, and covers y 10 to 30;
    // (20, 5) lies in the empty band below. Aspect fill uses scale 4, giving 80 by 40, which
    // covers that point.
    l->setContentsGravity(kCAGravityResizeAspect);
    auto image = zrtest::renderLayer(*l, 40, 40);
    EXPECT_TRUE(inked(pixelAtPoint(image, 20, 20)));
    EXPECT_TRUE(clear(pixelAtPoint(image, 20, 5)));
    l->setContentsGravity(kCAGravityResizeAspectFill);
    image = zrtest::renderLayer(*l, 40, 40);
    EXPECT_TRUE(inked(pixelAtPoint(image, 20, 5)));
}

}  // namespace

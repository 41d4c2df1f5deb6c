// The tile card: where subviews go, its layout, its hover report, the edge
// highlight as drawn and the background box's hover fade.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AnimationTesting.h"
#include "AppKit/NSGlassEffectView.h"
#include "AppKit/NSTextField.h"
#include "Foundation/NSUserDefaults.h"
#include "menu/view/HardwareBox2View.h"
#include "menu/view/HardwareBoxView.h"
#include "Support/Drawing/ImageTesting.h"
#include "Support/TestSupport.h"

namespace {

// The tracker's responder, as the window would reach it.
std::shared_ptr<NSResponder> trackerOf(const NSView& view) {
    // Null unless there is exactly one area, so a card that registered a second one fails the test
    // instead of reporting twice.
    auto areas = view.trackingAreas();
    return areas.size() == 1 ? areas[0]->owner() : nullptr;
}

TEST(TileCard, UserSubviewsGoIntoTheContentViewAboveTheHighlight) {
    auto card = HardwareBoxView::create({{0, 0}, {160, 90}});
    auto label = std::make_shared<NSTextField>();
    card->addSubview(label);

    // addSubview passes the label on to the content view. The card's own list must still hold just
    // the background, or the label would escape the glass.
    ASSERT_EQ(card->subviews().size(), 1u);
    EXPECT_EQ(card->subviews()[0], card->bgView());
    EXPECT_EQ(label->superview().get(), card->contentView().get());
    // On the glass-era systems the content view is the glass's content.
    auto glass = std::dynamic_pointer_cast<NSGlassEffectView>(card->bgView());
    // The cast gives null for any other kind of background, so the test has to stop here before
    // using it.
    ASSERT_TRUE(glass);
    EXPECT_EQ(glass->contentView(), card->contentView());
    EXPECT_EQ(glass->style(), NSGlassEffectViewStyle::clear);
    EXPECT_EQ(glass->cornerRadius(), 20);
    EXPECT_EQ(glass->tintColor(), nullptr);
}

TEST(TileCard, LayoutFillsTheCardWithBackgroundAndContent) {
    // The card stands away from its parent's origin on purpose. Its children's frames are in its
    // own coordinates and must start at 0, 0, not at 10, 20.
    auto card = HardwareBoxView::create({{10, 20}, {160, 90}});
    auto box = HardwareBox2View::create({{10, 20}, {120, 70}});
    card->layout();
    box->layout();
    EXPECT_TRUE(CGRectEqualToRect(card->bgView()->frame(), CGRect{{0, 0}, {160, 90}}));
    EXPECT_TRUE(CGRectEqualToRect(card->contentView()->frame(), CGRect{{0, 0}, {160, 90}}));
    EXPECT_TRUE(CGRectEqualToRect(box->bgView()->frame(), CGRect{{0, 0}, {120, 70}}));
    EXPECT_TRUE(CGRectEqualToRect(box->contentView()->frame(), CGRect{{0, 0}, {120, 70}}));
    // The box's background is the dark material, always active, at 0.6.
    EXPECT_EQ(box->bgView()->material(), NSVisualEffectMaterial::dark);
    EXPECT_EQ(box->bgView()->state(), NSVisualEffectState::active);
    EXPECT_EQ(box->bgView()->blendingMode(), NSVisualEffectBlendingMode::behindWindow);
    EXPECT_DOUBLE_EQ(box->bgView()->alphaValue(), 0.6);
    EXPECT_EQ(box->bgView()->layer()->cornerRadius(), 20);
    auto label = std::make_shared<NSTextField>();
    box->addSubview(label);
    EXPECT_EQ(label->superview().get(), box->contentView().get());
    EXPECT_EQ(box->subviews().size(), 1u);
    // The box does not follow the mouse itself. Its hover is switched from outside with setHover.
    EXPECT_TRUE(box->trackingAreas().empty());
}

TEST(TileCard, EnteringAndLeavingReportOnceEach) {
    auto card = HardwareBoxView::create({{0, 0}, {160, 90}});
    std::vector<bool> told;
    card->setMouseHoverHandler([&](bool hover) { told.push_back(hover); });
    auto tracker = trackerOf(*card);
    ASSERT_TRUE(tracker);
    auto area = card->trackingAreas()[0];
    EXPECT_EQ(area->options(), NSTrackingAreaOptions{0x281});

    // The tracker is called without an event, so it must not read one.
    tracker->mouseEntered(nullptr);
    EXPECT_EQ(told, std::vector<bool>{true});
    tracker->mouseExited(nullptr);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    // A cancelled mouse counts as leaving and is reported even though the mouse had already left:
    // repeated reports are not filtered out.
    tracker->mouseCancelled(nullptr);
    EXPECT_EQ(told, (std::vector<bool>{true, false, false}));
    // Without a handler nothing happens; a gone card is not called.
    card->setMouseHoverHandler(nullptr);
    tracker->mouseEntered(nullptr);
    EXPECT_EQ(told.size(), 3u);
    // The local pointer keeps the tracker alive after the card is let go, so the next call reaches
    // a tracker whose card no longer exists. It must find that out for itself.
    card.reset();
    tracker->mouseEntered(nullptr);
}

// --- the edge highlight

constexpr int kChromeScale = 2;

// The canvas is 200 x 100 whatever the view's size, so each result can be compared pixel by pixel
// with the others and with a blank canvas.
CGImageRef drawHighlight(CGSize size, double radius = 20, double brightness = 0.95) {
    auto view = GlassEdgeHighlightView::create({{0, 0}, size});
    view->setRadius(radius);
    view->setBrightness(brightness);
    auto canvas = zrtest::makeCanvas(200, 100, kChromeScale);
    view->displayInContext(*canvas, view->frame());
    return canvas->makeImage();
}

// Flipped view: its y runs with the rows.
zrtest::Pixel at(const CGImageRef& image, double x, double y) {
    // Cutting to whole pixels picks the outermost rows and columns: y 0.2 gives row 0 and y 99.8
    // gives row 199, the last one.
    return zrtest::pixelAt(image, static_cast<int>(x * kChromeScale), static_cast<int>(y * kChromeScale));
}

TEST(EdgeHighlight, BrightestAtTopLeftSlightlyLessAtBottomRightFaintBetween) {
    auto image = drawHighlight({200, 100});
    ASSERT_TRUE(zrtest::savePNG(image, "edge-highlight"));
    // With radius 20 the corner's curve ends at x 20, so 25 is the start of the straight top edge,
    // close to the corner. The bottom right sample is its mirror image: 200 - 25 and 100 - 0.2.
    int topLeft = at(image, 25, 0.2).a;
    int bottomRight = at(image, 175, 99.8).a;
    int middleTop = at(image, 100, 0.2).a;
    int middleLeft = at(image, 0.2, 50).a;
    EXPECT_GT(topLeft, 120);
    EXPECT_LT(bottomRight, topLeft);
    // The second glow is weaker but must keep more than four fifths of the first.
    EXPECT_GT(bottomRight, topLeft * 0.8);
    // Only the faint fill where neither glow reaches.
    EXPECT_LT(middleTop, 20);
    EXPECT_GT(middleTop, 0);
    EXPECT_LT(middleLeft, topLeft);
    // White, and nothing inside the rim or outside the rounded corner.
    zrtest::Pixel rim = at(image, 25, 0.2);
    EXPECT_GT(rim.r, 240);
    EXPECT_EQ(at(image, 100, 50).a, 0);
    // The corner's centre is at 20, 20. The point 10, 10 is about 14 from it, well inside the rim;
    // 0.5, 0.5 is about 28 away, outside the curve of radius 20.
    EXPECT_EQ(at(image, 10, 10).a, 0);
    EXPECT_EQ(at(image, 0.5, 0.5).a, 0);
}

TEST(EdgeHighlight, OutOfRangeValuesAreClampedAndEmptyCardsDrawNothing) {
    // Each case pairs a value out of range with the limit it should be held to, and both drawings
    // must be identical. Radius 500 on a 200 x 100 card becomes 50, half the short side.
    struct Case {
        const char* name;
        CGSize size;
        double radius, brightness;
        double sameRadius, sameBrightness;
    } cases[] = {
        {"radius beyond half the short side", {200, 100}, 500, 0.95, 50, 0.95},
        {"brightness above one", {200, 100}, 20, 1.5, 20, 1},
        {"negative brightness", {200, 100}, 20, -0.5, 20, 0},
        {"negative radius", {200, 100}, -4, 0.95, 0, 0.95},
    };
    for (const auto& c : cases) {
        auto got = drawHighlight(c.size, c.radius, c.brightness);
        auto expected = drawHighlight(c.size, c.sameRadius, c.sameBrightness);
        EXPECT_TRUE(zrtest::imagesMatch(got, expected, 0)) << c.name;
    }
    // And the clamps make a difference where the values are in range.
    EXPECT_FALSE(zrtest::imagesMatch(drawHighlight({200, 100}, 20, 1), drawHighlight({200, 100}, 20, 0.5), 2));

    auto empty = drawHighlight({0, 100});
    auto blank = zrtest::makeCanvas(200, 100, kChromeScale)->makeImage();
    EXPECT_TRUE(zrtest::imagesMatch(empty, blank, 0));
    EXPECT_TRUE(zrtest::imagesMatch(drawHighlight({200, 0}), blank, 0));
}

TEST(EdgeHighlight, LayoutMarksTheViewForRedrawing) {
    auto view = GlassEdgeHighlightView::create({{0, 0}, {40, 40}});
    EXPECT_TRUE(view->layer());
    // Clears the mark so that the one checked below must come from layout.
    view->setNeedsDisplay(false);
    view->layout();
    EXPECT_TRUE(view->needsDisplay());
}

// --- the background box's hover

class BoxHover : public ::testing::Test {
protected:
    // The members are built before this runs, so HOME and the configuration folder already point
    // into the temporary directory when the shared defaults are dropped and made anew.
    void SetUp() override { NSUserDefaults::resetStandardUserDefaults(); }
    void TearDown() override {
        // Running fades are ended and waiting main loop work is done while the box and the clock
        // still exist. The second reset keeps the defaults set here from reaching other tests.
        box->contentView()->layer()->removeAllAnimations();
        zrtest::pumpMainRunLoop();
        NSUserDefaults::resetStandardUserDefaults();
    }
    void setDark(bool dark) {
        // The whole global domain is replaced. Light has no value of its own: it is the missing
        // "AppleInterfaceStyle" key, so an empty domain switches back from dark.
        Any::Dictionary domain;
        if (dark) domain["AppleInterfaceStyle"] = Any(std::string("Dark"));
        NSUserDefaults::standardUserDefaults()->setPersistentDomain(domain, NSGlobalDomain);
    }
    CGColor shown() {
        // The presentation layer holds the colour as it is on screen at this moment of the fade,
        // while the layer itself already has the final one. No colour at all counts as clear.
        auto p = box->contentView()->layer()->presentationLayer();
        return p->backgroundColor().value_or(CGColor{0, 0, 0, 0});
    }

    // The order matters: the two variables take their paths from the directory, and the members
    // are destroyed in reverse, so the environment is restored before the directory goes.
    zrtest::TempDir dir_;
    zrtest::ScopedEnv home_{"HOME", dir_.path().c_str()};
    zrtest::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").c_str()};
    ScopedManualClock clock;
    std::shared_ptr<HardwareBox2View> box = HardwareBox2View::create({{0, 0}, {100, 60}});
};

TEST_F(BoxHover, HoverTintFollowsTheSystemAppearance) {
    struct Case {
        bool dark;
        CGColor tint;
    } cases[] = {{false, {0, 0, 0, 0.2}}, {true, {1, 1, 1, 0.2}}};
    for (const auto& c : cases) {
        // The appearance is set before the hover, since the tint is chosen when the hover begins:
        // black on light, white on dark, both at 0.2.
        setDark(c.dark);
        box->setHover(true);
        auto layer = box->contentView()->layer();
        // The layer gets its final colour at once; only the shown colour fades towards it.
        EXPECT_EQ(layer->backgroundColor(), CGColorRef(c.tint));
        auto animation = std::dynamic_pointer_cast<CABasicAnimation>(layer->animationForKey("backgroundColor"));
        ASSERT_TRUE(animation);
        EXPECT_DOUBLE_EQ(animation->duration(), 0.6);
        // 0.7 s is past the 0.6 s fade, so the shown colour has arrived.
        zrtest::advanceAndTick(clock, 0.7);
        EXPECT_NEAR(shown().alpha, 0.2, 1e-9);
        EXPECT_NEAR(shown().red, c.tint.red, 1e-9);
        box->setHover(false);
        zrtest::advanceAndTick(clock, 0.7);
        EXPECT_NEAR(shown().alpha, 0, 1e-9);
    }
}

TEST_F(BoxHover, LeavingAtOnceFadesBackFromThePartlyChangedColour) {
    setDark(false);
    // A layer that never had a background starts the first fade from no
    // colour at all; after one round trip it has one (clear).
    box->setHover(true);
    EXPECT_FALSE(std::dynamic_pointer_cast<CABasicAnimation>(
                     box->contentView()->layer()->animationForKey("backgroundColor"))
                     ->fromValue());
    zrtest::advanceAndTick(clock, 0.7);
    box->setHover(false);
    zrtest::advanceAndTick(clock, 0.7);

    // The second hover is stopped halfway, 0.3 s into 0.6 s. The bounds on the alpha are wide
    // because the fade's curve need not be linear.
    box->setHover(true);
    zrtest::advanceAndTick(clock, 0.3);
    double midway = shown().alpha;
    EXPECT_GT(midway, 0.02);
    EXPECT_LT(midway, 0.2);
    box->setHover(false);
    EXPECT_EQ(box->contentView()->layer()->backgroundColor(), CGColorRef(CGColor{0, 0, 0, 0}));
    auto animation = std::dynamic_pointer_cast<CABasicAnimation>(
        box->contentView()->layer()->animationForKey("backgroundColor"));
    ASSERT_TRUE(animation);
    ASSERT_TRUE(animation->fromValue());
    // The new fade has to start from the colour on screen. Starting from the layer's own colour,
    // already the full tint, would make the box flash darker as the mouse leaves.
    EXPECT_NEAR(std::get<CGColor>(*animation->fromValue()).alpha, midway, 1e-9);
    // It starts where the colour was, not from the full tint.
    EXPECT_NEAR(shown().alpha, midway, 1e-6);
    // The way back is checked once under way and once after 0.3 + 0.4 = 0.7 s, when it is over and
    // the box is clear.
    zrtest::advanceAndTick(clock, 0.3);
    EXPECT_LT(shown().alpha, midway);
    zrtest::advanceAndTick(clock, 0.4);
    EXPECT_NEAR(shown().alpha, 0, 1e-9);
}

}  // namespace

// The border layer: its colours per style, corner radius and sublayer
// frames, presentation copies, and the colours following a theme switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "AppKit/NSColor.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "MainLoopWait.h"
#include "menu/view/BorderLayer.h"
#include "ThemeBusTest.h"

namespace {

// Colour `base` with its alpha times `factor`.
CGColor times(CGColor base, double factor) {
    // Only the alpha changes: 0.3 times 0.1 gives 0.03. The colour is passed by value, so the
    // caller's base can be used again for the next entry.
    base.alpha = std::clamp(base.alpha * factor, 0.0, 1.0);
    return base;
}

// Compares gradient stops in order. The size check leaves this function at once on a mismatch,
// before the loop could index past the shorter list. The label and index name the failing stop.
void expectColors(const std::vector<CGColor>& got, const std::vector<CGColor>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].red, want[i].red, 1e-9) << what << " " << i;
        EXPECT_NEAR(got[i].green, want[i].green, 1e-9) << what << " " << i;
        EXPECT_NEAR(got[i].blue, want[i].blue, 1e-9) << what << " " << i;
        EXPECT_NEAR(got[i].alpha, want[i].alpha, 1e-9) << what << " " << i;
    }
}

using BorderLayers = paneltest::ThemeBusTest;

// A gradient border runs from the full colour to a tenth of its alpha, over a fill that rises from
// clear to that same tenth. A flat layer has an even fill and fixed shares of the alpha.
TEST_F(BorderLayers, ColoursOfEachStyle) {
    const CGColor base{1, 1, 1, 0.3};
    // An alpha other than 1 shows that the factors multiply the colour's own alpha: the flat
    // border has 0.8 * 0.4 = 0.32 and 0.8 * 0.2 = 0.16, the fill 0.12, or 0.24 when highlighted.
    const CGColor blue{0.2, 0.4, 1, 0.8};
    // The flat flags act on different parts: highlighted doubles the fill and leaves the border,
    // same lowers the first border stop to the second and leaves the fill.
    struct Case {
        const char* name;
        CGColor color;
        bool gradient, highlighted, same;
        std::vector<CGColor> border, fill;
    } cases[] = {
        {"gradient", base, true, false, false, {base, times(base, 0.1)},
         {CGColor{0, 0, 0, 0}, times(base, 0.01), times(base, 0.1)}},
        {"gradient ignores the flat flags", blue, true, true, true, {blue, times(blue, 0.1)},
         {CGColor{0, 0, 0, 0}, times(blue, 0.01), times(blue, 0.1)}},
        {"flat", blue, false, false, false, {times(blue, 0.4), times(blue, 0.2)},
         {times(blue, 0.15), times(blue, 0.15), times(blue, 0.15)}},
        {"flat highlighted", blue, false, true, false, {times(blue, 0.4), times(blue, 0.2)},
         {times(blue, 0.3), times(blue, 0.3), times(blue, 0.3)}},
        {"flat same colour", blue, false, false, true, {times(blue, 0.2), times(blue, 0.2)},
         {times(blue, 0.15), times(blue, 0.15), times(blue, 0.15)}},
    };
    for (const auto& c : cases) {
        // A new layer for each case, so no flag or colour is carried over.
        auto layer = BorderLayer::create();
        // The flags go in before the style, because setting the highlight does not recolour the
        // layer by itself while setting the gradient style does.
        layer->setIsHighlighted(c.highlighted);
        layer->setIsSameColor(c.same);
        layer->setColor(NSColor::colorWithCGColor(c.color));
        layer->setIsGradient(c.gradient);
        expectColors(layer->borderLayer()->colors(), c.border, c.name);
        expectColors(layer->bgLayer()->colors(), c.fill, c.name);
    }
}

// Follows one layer through its changes to show which setters recolour at once and which only
// store a value.
TEST_F(BorderLayers, NewLayerIsTheFaintWhiteGradientAndFlatTakesEffectAtOnce) {
    auto layer = BorderLayer::create();
    CGColor white{1, 1, 1, 0.3};
    expectColors(layer->borderLayer()->colors(), {white, times(white, 0.1)}, "initial");
    // No call to updateColor follows: a change of style recolours the layer by itself. The fill's
    // alpha becomes 0.3 * 0.15 = 0.045.
    layer->setIsGradient(false);
    expectColors(layer->bgLayer()->colors(), {times(white, 0.15), times(white, 0.15), times(white, 0.15)}, "flat");
    // The highlight waits for the next application of the colours.
    layer->setIsHighlighted(true);
    expectColors(layer->bgLayer()->colors(), {times(white, 0.15), times(white, 0.15), times(white, 0.15)}, "waits");
    // Applies the stored highlight, and the fill goes from 0.045 to 0.3 * 0.3 = 0.09. A caller
    // that changes only the highlight needs this step to see it.
    layer->updateColor();
    expectColors(layer->bgLayer()->colors(), {times(white, 0.3), times(white, 0.3), times(white, 0.3)}, "applied");

    // Structure: fill then border, border masked by a 0.7 outline.
    ASSERT_EQ(layer->sublayers().size(), 2u);
    // Sublayers are drawn in order, so the border has to come second to lie over the fill.
    EXPECT_EQ(layer->sublayers()[0], layer->bgLayer());
    EXPECT_EQ(layer->sublayers()[1], layer->borderLayer());
    // The mask lets the border's gradient show only along its 0.7 outline. Without it the gradient
    // would cover the fill.
    EXPECT_EQ(layer->borderLayer()->mask(), layer->borderMaskLayer());
    EXPECT_EQ(layer->borderMaskLayer()->borderWidth(), 0.7);
    EXPECT_EQ(layer->bgLayer()->type(), kCAGradientLayerRadial);
    EXPECT_EQ(layer->borderLayer()->type(), kCAGradientLayerAxial);
    EXPECT_TRUE(layer->masksToBounds());
}

// The radius goes to the fill and to the border's mask. The mask gives the border gradient its
// outline, so that is where the line gets its round corners.
TEST_F(BorderLayers, CornerRadiusRoundsFillAndLineAndLayoutFillsTheBounds) {
    auto layer = BorderLayer::create();
    layer->setCornerRadius(8);
    EXPECT_EQ(layer->cornerRadius(), 8);
    EXPECT_EQ(layer->bgLayer()->cornerRadius(), 8);
    EXPECT_EQ(layer->borderMaskLayer()->cornerRadius(), 8);
    layer->setFrame({{5, 5}, {60, 24}});
    // Layout is called directly, so the test needs no display pass. The sublayers are placed in
    // the layer's own coordinates, which is why their origin is (0, 0) and not (5, 5).
    layer->layoutSublayers();
    // The casts bring the gradient layers to the mask's pointer type, which the braced list needs.
    for (const auto& sub : {std::static_pointer_cast<CALayer>(layer->bgLayer()),
                            std::static_pointer_cast<CALayer>(layer->borderLayer()), layer->borderMaskLayer()}) {
        EXPECT_TRUE(CGRectEqualToRect(sub->frame(), CGRect{{0, 0}, {60, 24}}));
        // A changed frame would normally start implicit animations, and the border would then
        // trail behind its owner during a resize. Neither key may be present after layout.
        EXPECT_FALSE(sub->animationForKey("bounds"));
        EXPECT_FALSE(sub->animationForKey("position"));
    }
}

TEST_F(BorderLayers, PresentationCopyKeepsColourStyleAndRadius) {
    auto layer = BorderLayer::create();
    layer->setColor(NSColor::redColor());
    layer->setIsGradient(false);
    layer->setCornerRadius(6);
    // The cast shows that the copy is a BorderLayer and not a plain layer, so its own properties
    // can be read.
    auto shown = std::dynamic_pointer_cast<BorderLayer>(layer->presentationLayer());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->color(), layer->color());
    EXPECT_FALSE(shown->isGradient());
    EXPECT_EQ(shown->cornerRadius(), 6);
    // The copy carries the values but builds no fill or border layers of its own.
    EXPECT_TRUE(shown->sublayers().empty());
}

TEST_F(BorderLayers, ThemeSwitchReappliesColoursWithoutTheOwner) {
    // A colour that differs between the appearances: black in light, white
    // in dark; the application follows the system here.
    auto layer = BorderLayer::create();
    // Counts how often the colour is resolved. This shows a recolouring from outside, without
    // reading the layer's stops.
    int changes = 0;
    auto dynamic = NSColor::colorWithName(std::nullopt, [&](const std::shared_ptr<NSAppearance>& a) {
        ++changes;
        return a && a->isDark() ? NSColor::whiteColor() : NSColor::blackColor();
    });
    layer->setColor(dynamic);
    // One application may resolve the colour several times, so the cost of a single one is
    // measured by setting the same colour again.
    int before = changes;
    layer->setColor(dynamic);  // keeps the count moving only through updateColor
    int perApplication = changes - before;
    // With a count of zero the wait below would be satisfied at once and prove nothing.
    ASSERT_GT(perApplication, 0);
    before = changes;
    auto centre = NSDistributedNotificationCenter::defaultCenter();
    centre->postNotificationName("AppleInterfaceThemeChangedNotification", {}, {}, true);
    // The notification arrives through the main run loop, so the test has to turn it. At least one
    // full application must follow, with no call on the layer by its owner.
    EXPECT_TRUE(zrtest::runMainUntil([&] { return changes >= before + perApplication; }));
    // Once released, the layer hears no more.
    layer.reset();
    // The count starts afresh after the release, so any later change would come from an observer
    // that outlived the layer.
    before = changes;
    centre->postNotificationName("AppleInterfaceThemeChangedNotification", {}, {}, true);
    // Silence cannot be waited for directly. A second notification is posted after the theme
    // change, and once it has arrived the earlier one has had its turn as well.
    int sentinel = 0;
    auto token = centre->addObserverForName("PanelSentinel", {}, nullptr,
                                            [&](const NSNotificationPtr&) { ++sentinel; });
    centre->postNotificationName("PanelSentinel", {}, {}, true);
    EXPECT_TRUE(zrtest::runMainUntil([&] { return sentinel > 0; }));
    EXPECT_EQ(changes, before);
    // The observer's block refers to the local sentinel, so it has to be gone before the test
    // returns.
    centre->removeObserver(token.get());
}

}  // namespace

// The panel as drawn: rounded body, material and accessory in both styles.
#include <cmath>
#include <string>

#include "AppKit/NSAppearance.h"
#include "AppKit/NSGraphicsContext.h"
#include "HudTesting.h"
#include "Support/Drawing/ImageTesting.h"

namespace hudtest {
namespace {

using Drawing = HudTest;

int brightness(const zrtest::Pixel& p) { return (p.r + p.g + p.b) / 3; }

TEST_F(Drawing, RoundedPanelsWithTheirIconInBothStyles) {
    struct Case {
        const char* name;
        ZrHudStyle style;
        bool success;
    } cases[] = {
        {"hud-dark-success", ZrHudStyle::dark, true},
        {"hud-light-success", ZrHudStyle::light, true},
        {"hud-dark-error", ZrHudStyle::dark, false},
        {"hud-light-error", ZrHudStyle::light, false},
    };
    for (const auto& c : cases) {
        ZrHud::config.style = c.style;
        auto hud = c.success ? ZrHud::showSuccess("Memory freed", window) : ZrHud::showError("Not allowed", window);
        hud->display();
        auto image = hud->snapshot();
        ASSERT_TRUE(image) << c.name;
        ASSERT_TRUE(zrtest::savePNG(image, c.name));
        CGSize size = hud->frame().size;
        EXPECT_EQ(image->width(), static_cast<std::size_t>(size.width)) << c.name;
        bool dark = c.style == ZrHudStyle::dark;

        // Outside the corner radius nothing is drawn; just inside the
        // straight edges the material is.
        EXPECT_LT(zrtest::pixelAt(image, 0, 0).a, 10) << c.name;
        EXPECT_LT(zrtest::pixelAt(image, static_cast<int>(size.width) - 1, 0).a, 10) << c.name;
        EXPECT_LT(zrtest::pixelAt(image, 1, static_cast<int>(size.height) - 2).a, 10) << c.name;
        zrtest::Pixel edge = zrtest::pixelAt(image, 1, static_cast<int>(size.height) / 2);
        EXPECT_GT(edge.a, 100) << c.name;
        zrtest::Pixel middle = zrtest::pixelAt(image, static_cast<int>(size.width) / 2, 20 + 20);
        EXPECT_GT(middle.a, 100) << c.name;
        // The material is dark under a dark panel and light under a light one.
        if (dark)
            EXPECT_LT(brightness(edge), 110) << c.name;
        else
            EXPECT_GT(brightness(edge), 150) << c.name;

        // The icon's ring crosses the top of the accessory square (20 points
        // down, centred): white on dark, black on light.
        int x = static_cast<int>(size.width) / 2;
        int ringTop = -1;
        for (int y = 20; y < 28; ++y) {
            zrtest::Pixel p = zrtest::pixelAt(image, x, y);
            if (dark ? brightness(p) > 220 : brightness(p) < 40) ringTop = y;
        }
        EXPECT_GE(ringTop, 20) << c.name;
        ZrHud::hideAll(window);
    }
}

TEST_F(Drawing, ProgressRingAndSectorGrowClockwiseFromTheTop) {
    struct Case {
        float progress;
        // Points inside the sector (relative to the centre, y down) that
        // are filled, and ones that are not.
        std::vector<CGPoint> filled, empty;
    } cases[] = {
        {0.25f, {{6, -6}}, {{-6, -6}, {-6, 6}, {6, 6}}},
        {0.5f, {{6, -6}, {6, 6}}, {{-6, -6}, {-6, 6}}},
        {0.75f, {{6, -6}, {6, 6}, {-6, 6}}, {{-6, -6}}},
        {1.0f, {{6, -6}, {6, 6}, {-6, 6}, {-6, -6}}, {}},
        {0.0f, {}, {{6, -6}, {6, 6}, {-6, 6}, {-6, -6}}},
    };
    for (const auto& c : cases) {
        for (ZrHudStyle style : {ZrHudStyle::dark, ZrHudStyle::light}) {
            auto view = ZrHudProgressView::create({{0, 0}, {40, 40}});
            view->setStyle(style);
            view->setProgress(c.progress);
            auto canvas = zrtest::makeCanvas(40, 40, 2);
            view->displayInContext(*canvas, view->frame());
            auto image = canvas->makeImage();
            std::string name = "hud-progress-" + std::to_string(static_cast<int>(c.progress * 100)) +
                               (style == ZrHudStyle::dark ? "-white" : "-black");
            ASSERT_TRUE(zrtest::savePNG(image, name));
            int ink = style == ZrHudStyle::dark ? 255 : 0;
            // Canvas pixels: the view is flipped, so its y runs with rows.
            auto at = [&](CGPoint offset) {
                return zrtest::pixelAt(image, static_cast<int>((20 + offset.x) * 2), static_cast<int>((20 + offset.y) * 2));
            };
            for (auto p : c.filled) {
                EXPECT_GT(at(p).a, 200) << name << " " << p.x << "," << p.y;
                EXPECT_EQ(at(p).r, ink) << name;
            }
            for (auto p : c.empty) EXPECT_LT(at(p).a, 30) << name << " " << p.x << "," << p.y;
            // The ring: radius 18 around the centre, 2 wide.
            zrtest::Pixel ring = zrtest::pixelAt(image, 40, 4);
            EXPECT_GT(ring.a, 150) << name;
            // Between the ring and the sector (radius 15) it stays clear.
            EXPECT_LT(zrtest::pixelAt(image, 40 + 33, 40).a, 30) << name;
        }
    }
}

TEST_F(Drawing, NothingIsDrawnWithoutAContext) {
    auto view = ZrHudProgressView::create({{0, 0}, {40, 40}});
    view->setProgress(0.5f);
    ASSERT_EQ(NSGraphicsContext::currentContext(), nullptr);
    view->drawRect(view->bounds());  // must not crash or draw anywhere
}

}  // namespace
}  // namespace hudtest

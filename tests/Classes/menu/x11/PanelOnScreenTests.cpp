// The menu panel on a real window system: the status item's stand-in
// window opens it under itself with the boxes' window behind it, a click on
// another client's window closes it, a click inside leaves it open, and the
// open panel is captured for a look.
#include "PanelOnScreenTesting.h"

#include "menu/view/CpuView.h"
#include "menu/view/GpuView.h"
#include "Foundation/NSUserDefaults.h"
#include "Support/Drawing/ImageTesting.h"
#include "ZrKit/AppInfo.h"

namespace {

using zrtest::kXvfbWidth;

// Without a window manager, as the program is tested everywhere else.
class PanelOnScreen : public paneltest::PanelOnScreenTest {
protected:
    // The pointer from the processor tile over to the graphics tile: the
    // box under each lights up in turn on the screen, through its tile.
    void hoverFromProcessorToGraphics(const std::string& look) {
        clickStatusItem();
        ASSERT_TRUE(waitFor([&] { return panelShown() && viewable(xid(manager_->bgWindow())); }));
        settle();
        // What the user sees: the screen, under the panel's tiles, once the
        // boxes are done fading from an earlier opening.
        auto vc = manager_->menuVc();
        const X11Rect cpu = tileArea(vc->cpuView()), gpu = tileArea(vc->gpuView());
        const CGImageRef before = steadyScreen({cpu, gpu});
        EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(), "menu-boxes-before-hover-" + look));

        // The pointer over the processor tile: its box lights up through
        // it, and the graphics tile stays as it was.
        auto [cx, cy] = rootCentre(vc->cpuView());
        client->moveTo(cx, cy);
        client->sync();
        double lit = 0;
        ASSERT_TRUE(waitFor([&] { return (lit = changedShare(before, screen(), cpu)) > 0.6; }))
            << "of the processor tile " << lit << " changed on the screen";
        EXPECT_LT(changedShare(before, screen(), gpu), 0.05);
        EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(), "menu-boxes-processor-hovered-" + look));

        // Over to the graphics tile: its box lights up, the processor's
        // fades back to what it was.
        auto [gx, gy] = rootCentre(vc->gpuView());
        client->moveTo(gx, gy);
        client->sync();
        EXPECT_TRUE(waitFor([&] {
            auto now = screen();
            return changedShare(before, now, gpu) > 0.6 && changedShare(before, now, cpu) < 0.05;
        }));

        // Off the tiles, into the gap above them: the screen is as before
        // (the boxes keep their colour from one opening to the next).
        EXPECT_TRUE(pointerOffTheTilesRestores(before, {cpu, gpu}));
    }

    void SetUp() override { startUnder(zrtest::WindowManager::none); }
};

TEST_F(PanelOnScreen, TheItemOpensThePanelUnderItselfAndAClickElsewhereClosesIt) {
    clickStatusItem();
    ASSERT_TRUE(waitFor([&] { return panelShown(); }));
    auto panel = manager_->panel();
    const auto& boxes = manager_->bgWindow();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(boxes)); }));
    settle();

    // Top right: the panel ends 10 points inside the screen's right edge,
    // its top 4 points below the item; the boxes lie right behind it.
    X11Rect item = rootRect(xid(standIn_));
    X11Rect placed = rootRect(xid(panel));
    long width = x11Round(450 * x().scale());
    EXPECT_EQ(placed.x, kXvfbWidth - x11Round(10 * x().scale()) - width);
    EXPECT_EQ(placed.y, item.y + item.height + x11Round(4 * x().scale()));
    EXPECT_EQ(placed.width, width);
    EXPECT_EQ(placed.height, x11Round(600 * x().scale()));
    EXPECT_EQ(rootRect(xid(boxes)), placed);
    EXPECT_LT(stackIndex(dpy(), xid(boxes)), stackIndex(dpy(), xid(panel)));

    // The pointer over the processor tile, then over the graphics tile:
    // the box behind each lights up in turn and the tile shows its chevron.
    auto lit = [&](int index) {
        auto layer = boxes->box(index)->contentView()->layer();
        return layer && layer->backgroundColor() && layer->backgroundColor()->alpha > 0.1;
    };
    auto at = [&](CGFloat px, CGFloat py) {
        client->moveTo(static_cast<int>(placed.x + x11Round(px * x().scale())),
                       static_cast<int>(placed.y + x11Round(py * x().scale())));
        client->sync();
    };
    at(118, 175);
    ASSERT_TRUE(waitFor([&] { return lit(1); }));
    EXPECT_FALSE(manager_->menuVc()->cpuView()->moreBtn()->isHidden());
    at(332, 175);
    ASSERT_TRUE(waitFor([&] { return lit(2) && !lit(1); }));

    // A click inside the panel (between two tiles) leaves it open.
    clickAt(placed.x + x11Round(225 * x().scale()), placed.y + x11Round(124 * x().scale()));
    settle();
    EXPECT_TRUE(panelShown());

    clickElsewhereClosesThePanel();
}

TEST_F(PanelOnScreen, TheBoxUnderTheHoveredTileLightsUpOnTheScreen) { hoverFromProcessorToGraphics("light"); }

TEST_F(PanelOnScreen, TheBoxUnderTheHoveredTileLightsUpOnTheScreenInTheDark) {
    // The desktop's dark look: the boxes light up white rather than dark.
    zrtest::TempDir home;
    zrtest::ScopedEnv homeEnv{"HOME", home.path().c_str()};
    zrtest::ScopedEnv config{"XDG_CONFIG_HOME", (home / "config").c_str()};
    NSUserDefaults::resetStandardUserDefaults();
    NSUserDefaults::standardUserDefaults()->setPersistentDomain({{"AppleInterfaceStyle", Any(std::string("Dark"))}},
                                                                NSGlobalDomain);
    ASSERT_TRUE(SystemIsDarkTheme());
    hoverFromProcessorToGraphics("dark");
    NSUserDefaults::resetStandardUserDefaults();
}

TEST_F(PanelOnScreen, TheItemTogglesThePanelAndTheOpenPanelIsCaptured) {
    // The sampler runs as in the program, so that the panel opens on this
    // machine's readings.
    AppManager::shared()->hardware()->start();
    clickStatusItem();
    ASSERT_TRUE(waitFor([&] { return panelShown(); }));
    ASSERT_TRUE(waitFor([&] { return viewable(xid(manager_->bgWindow())); }));
    settle();
    auto panel = manager_->panel();
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_TRUE(zrtest::saveWindowPNG(dpy(), DefaultRootWindow(dpy()), "menu-panel-open"));
    EXPECT_TRUE(zrtest::saveWindowPNG(dpy(), xid(panel), "menu-panel"));

    clickStatusItem();
    ASSERT_TRUE(waitFor([&] { return !manager_->panel(); }));
    settle();
    EXPECT_FALSE(viewable(xid(panel)));
}

}  // namespace

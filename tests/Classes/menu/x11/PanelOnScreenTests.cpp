// The menu panel on a real window system: the status item's stand-in
// window opens it under itself with the boxes' window behind it, a click on
// another client's window closes it, a click inside leaves it open, and the
// open panel is captured for a look.
#include "PanelOnScreenTesting.h"

#include "menu/view/CpuView.h"
#include "menu/view/GpuView.h"
#include "Support/Drawing/ImageTesting.h"

namespace {

using zrtest::kXvfbWidth;

// Without a window manager, as the program is tested everywhere else.
class PanelOnScreen : public paneltest::PanelOnScreenTest {
protected:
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

TEST_F(PanelOnScreen, TheBoxUnderTheHoveredTileLightsUpInTheBoxesWindow) {
    clickStatusItem();
    ASSERT_TRUE(waitFor([&] { return panelShown() && viewable(xid(manager_->bgWindow())); }));
    settle();
    const auto& boxes = manager_->bgWindow();
    const ::Window behind = xid(boxes);
    // The panel covers the boxes' window: the server keeps that window's
    // own pixels from now on, and asks it once to draw them all.
    XSetWindowAttributes kept{};
    kept.backing_store = Always;
    XChangeWindowAttributes(client->display(), behind, CWBackingStore, &kept);
    XClearArea(client->display(), behind, 0, 0, 0, 0, True);
    client->sync();
    settle();

    // A tile's middle in the boxes' window, in pixels: the box under it
    // lies at the same place.
    X11Rect placed = rootRect(behind);
    auto middleOf = [&](const std::shared_ptr<NSView>& tile) {
        auto [rx, ry] = rootCentre(tile);
        return std::pair<int, int>{rx - static_cast<int>(placed.x), ry - static_cast<int>(placed.y)};
    };
    auto vc = manager_->menuVc();
    const auto cpu = middleOf(vc->cpuView()), gpu = middleOf(vc->gpuView());
    auto pixel = [&](std::pair<int, int> at) {
        return zrtest::pixelAt(zrtest::captureWindow(client->display(), behind), at.first, at.second);
    };
    auto differ = [](zrtest::Pixel a, zrtest::Pixel b) {
        return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) >= 12;
    };
    const zrtest::Pixel cpuBefore = pixel(cpu), gpuBefore = pixel(gpu);
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), behind, "menu-boxes-before-hover"));

    // The pointer over the processor tile: its box lights up on the server,
    // and the graphics tile's stays as it was.
    auto [cx, cy] = rootCentre(vc->cpuView());
    client->moveTo(cx, cy);
    client->sync();
    ASSERT_TRUE(waitFor([&] { return differ(pixel(cpu), cpuBefore); }))
        << "the processor tile's box still shows " << int(cpuBefore.r) << "," << int(cpuBefore.g) << ","
        << int(cpuBefore.b);
    EXPECT_FALSE(differ(pixel(gpu), gpuBefore));
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), behind, "menu-boxes-processor-hovered"));

    // Over to the graphics tile: its box lights up, the processor's fades
    // back to what it was.
    auto [gx, gy] = rootCentre(vc->gpuView());
    client->moveTo(gx, gy);
    client->sync();
    EXPECT_TRUE(waitFor([&] { return differ(pixel(gpu), gpuBefore) && !differ(pixel(cpu), cpuBefore); }));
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

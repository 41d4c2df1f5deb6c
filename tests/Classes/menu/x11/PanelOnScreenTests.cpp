// The menu panel on a real window system: the status item's stand-in
// window opens it under itself with the boxes' window behind it, a click on
// another client's window closes it, a click inside leaves it open, and the
// open panel is captured for a look.
#include "PanelOnScreenTesting.h"

#include "menu/view/CpuView.h"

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

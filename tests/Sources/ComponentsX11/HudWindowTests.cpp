// A heads-up panel over a real window: its background window and panel are
// X windows above the parent at the pop-up menu level, placed and drawn.
#include "Platform/AppKitWindows/WindowSystemTesting.h"

#include <string>
#include <vector>

#include "Support/Drawing/ImageTesting.h"
#include "ZrHud/ZrHud.h"

namespace x11test {
namespace {

class HudWindows : public WindowSystemTest {
protected:
    void TearDown() override {
        if (parent) ZrHud::hideAll(parent);
        ZrHud::config = {};
        WindowSystemTest::TearDown();
    }
    std::shared_ptr<NSWindow> parent;
};

TEST_F(HudWindows, PanelAndBackgroundWindowStackAboveTheParentAtThePopUpLevel) {
    parent = make({{200, 200}, {400, 300}}, NSWindowStyleMaskTitled);
    parent->setBackgroundColor(NSColor::colorWithSRGBRed(0.2, 0.5, 0.3, 1));
    parent->makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(parent)); }));

    ZrHud::config.style = ZrHudStyle::dark;
    int hidden = 0;
    auto hud = ZrHud::showSuccess("Memory freed", parent, std::nullopt, [&hidden] { ++hidden; });
    auto background = hud->parentWindow();
    ASSERT_TRUE(background);
    ASSERT_TRUE(waitFor([&] { return viewable(xid(hud)) && viewable(xid(background)); }));
    settle();

    // Above the parent, the panel above its background window.
    int parentAt = stackIndex(dpy(), xid(parent));
    int backgroundAt = stackIndex(dpy(), xid(background));
    int hudAt = stackIndex(dpy(), xid(hud));
    EXPECT_LT(parentAt, backgroundAt);
    EXPECT_LT(backgroundAt, hudAt);

    // Level 101: menus' window type, not managed by a window manager.
    for (const auto& w : {std::static_pointer_cast<NSWindow>(hud), background}) {
        EXPECT_EQ(w->level(), NSPopUpMenuWindowLevel);
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(dpy(), xid(w), &a));
        EXPECT_TRUE(a.override_redirect);
        EXPECT_EQ(atomList(xid(w), "_NET_WM_WINDOW_TYPE"), (std::vector<std::string>{"_NET_WM_WINDOW_TYPE_POPUP_MENU"}));
    }

    // The background window covers the parent; the panel is centred on it.
    X11Rect p = rootRect(xid(parent)), b = rootRect(xid(background)), h = rootRect(xid(hud));
    EXPECT_EQ(b.x, p.x);
    EXPECT_EQ(b.y, p.y);
    EXPECT_EQ(b.width, p.width);
    EXPECT_EQ(b.height, p.height);
    EXPECT_NEAR(h.x + h.width / 2.0, p.x + p.width / 2.0, 1);
    EXPECT_NEAR(h.y + h.height / 2.0, p.y + p.height / 2.0, 1);
    EXPECT_EQ(h.width, static_cast<long>(hud->frame().size.width));

    // What the server shows of the panel: the white ring of the icon on the
    // dark material.
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), xid(hud), "hud-panel"));
    auto shot = zrtest::captureWindow(client->display(), xid(hud));
    ASSERT_TRUE(shot);
    int whiteRows = 0;
    for (int y = 20; y < 28; ++y) {
        auto px = zrtest::pixelAt(shot, static_cast<int>(h.width / 2), y);
        if (px.r > 220 && px.g > 220 && px.b > 220) ++whiteRows;
    }
    EXPECT_GT(whiteRows, 0);
    auto material = zrtest::pixelAt(shot, 4, static_cast<int>(h.height / 2));
    EXPECT_LT((material.r + material.g + material.b) / 3, 110);

    // Hidden: both windows leave the screen and the completion runs.
    ZrHud::hide(hud);
    EXPECT_EQ(hidden, 1);
    ASSERT_TRUE(waitFor([&] { return !viewable(xid(hud)) && !viewable(xid(background)); }));
    EXPECT_TRUE(parent->childWindows().empty());
    EXPECT_TRUE(viewable(xid(parent)));
}

TEST_F(HudWindows, DraggingAMovablePanelDragsTheParent) {
    ZrHud::config.movable = true;
    parent = make({{200, 200}, {400, 300}}, NSWindowStyleMaskTitled);
    parent->makeKeyAndOrderFront();
    ASSERT_TRUE(waitFor([&] { return viewable(xid(parent)); }));
    auto hud = ZrHud::showText("Drag me", parent);
    ASSERT_TRUE(waitFor([&] { return viewable(xid(hud)); }));
    settle();
    X11Rect before = rootRect(xid(parent));
    X11Rect h = rootRect(xid(hud));

    // A press on the panel and a drag of 30 right and 20 down, in steps.
    int x = static_cast<int>(h.x + h.width / 2), y = static_cast<int>(h.y + h.height / 2);
    client->moveTo(x, y);
    client->press(1);
    client->sync();
    settle();
    for (int i = 1; i <= 5; ++i) {
        client->moveTo(x + 6 * i, y + 4 * i);
        client->sync();
        settle();
    }
    client->release(1);
    client->sync();
    ASSERT_TRUE(waitFor([&] {
        X11Rect now = rootRect(xid(parent));
        return now.x == before.x + 30 && now.y == before.y + 20;
    })) << rootRect(xid(parent)).x << "," << rootRect(xid(parent)).y;
}

}  // namespace
}  // namespace x11test

// The menu panel as a user meets it on a desktop, under each window manager:
// the panel opened from the status item shows its own pixels on the screen
// (not its boxes' window over it), a tile's more button opens the detail
// window, the detail window's own close button closes it, and a click on
// another window closes the panel; a choice in the settings menu, made with
// the mouse, takes effect and leaves the panel open; the window that had
// the keyboard before the panel opened, another program's or the detail
// window, has it again when the panel closes.
#include "PanelOnScreenTesting.h"

#include "AppKit/NSButton.h"
#include "AppKit/NSMenuWindow.h"
#include "Foundation/NSTimer.h"
#include "Support/Drawing/ImageTesting.h"
#include "menu/view/BatteryView.h"
#include "menu/view/CpuView.h"
#include "menu/view/FanView.h"

#include <functional>

namespace {

using zrtest::WindowManager;

class PanelUnderWindowManager : public paneltest::PanelOnScreenTest,
                                public testing::WithParamInterface<WindowManager> {
protected:
    void SetUp() override { startUnder(GetParam()); }

    void openPanel() {
        clickStatusItem();
        ASSERT_TRUE(waitFor([&] { return panelShown() && viewable(xid(manager_->bgWindow())); }));
        settle();
    }

    // The pointer over the open panel's processor tile shows its more
    // button; a click on it opens the detail window.
    void openDetailWindow() {
        X11Rect placed = rootRect(xid(manager_->panel()));
        client->moveTo(static_cast<int>(placed.x + x11Round(118 * x().scale())),
                       static_cast<int>(placed.y + x11Round(175 * x().scale())));
        auto more = manager_->menuVc()->cpuView()->moreBtn();
        ASSERT_TRUE(waitFor([&] { return !more->isHidden(); }));
        auto [mx, my] = rootCentre(more);
        clickAt(mx, my);
        ASSERT_TRUE(waitFor([&] {
            auto wc = manager_->detailWc();
            return wc && wc->window()->isVisible() && viewable(xid(wc->window()));
        }));
    }
    // Of the panel's fully opaque pixels, the share that the screen shows
    // as the panel drew them.
    double panelPixelsOnScreen(int* opaque) {
        auto panel = manager_->panel();
        panel->displayIfNeeded();
        auto own = panel->snapshot();
        auto screen = zrtest::captureWindow(client->display(), client->root());
        if (!own || !screen) return 0;
        X11Rect placed = rootRect(xid(panel));
        int total = 0, same = 0;
        for (int y = 0; y < static_cast<int>(own->height()); y += 2)
            for (int x = 0; x < static_cast<int>(own->width()); x += 2) {
                auto p = zrtest::pixelAt(own, x, y);
                if (p.a != 255) continue;
                ++total;
                auto s = zrtest::pixelAt(screen, static_cast<int>(placed.x) + x, static_cast<int>(placed.y) + y);
                if (std::abs(p.r - s.r) <= 6 && std::abs(p.g - s.g) <= 6 && std::abs(p.b - s.b) <= 6) ++same;
            }
        *opaque = total;
        return total ? static_cast<double>(same) / total : 0;
    }

    // The pop-up menu window on the screen, once it is there.
    static std::shared_ptr<NSMenuWindow> shownMenu() {
        for (auto& w : NSWindow::allWindows())
            if (auto m = std::dynamic_pointer_cast<NSMenuWindow>(w); m && m->isVisible() && viewable(xid(m))) return m;
        return nullptr;
    }
    // The middle of the menu's item `index` on the root window, in pixels.
    static std::pair<int, int> itemCentre(const std::shared_ptr<NSMenuWindow>& m, long index) {
        CGRect r = *m->menuView()->itemRects()[static_cast<std::size_t>(index)];
        CGRect onScreen = m->convertRectToScreen(m->menuView()->convertRectToView(r, nullptr));
        X11Rect px = x().geometry().pixelsFromPoints(onScreen);
        return {static_cast<int>(px.x + px.width / 2), static_cast<int>(px.y + px.height / 2)};
    }
};

TEST_P(PanelUnderWindowManager, ThePanelShowsItselfAndTheDetailWindowOpensAndClosesWithTheMouse) {
    openPanel();
    auto panel = manager_->panel();
    const auto& boxes = manager_->bgWindow();
    // The boxes' window stays right under the panel, both placed by us.
    EXPECT_LT(stackIndex(dpy(), xid(boxes)), stackIndex(dpy(), xid(panel)));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(dpy(), xid(panel), &a));
    EXPECT_TRUE(a.override_redirect);
    // Placed by us, it still takes the keyboard as the key window.
    EXPECT_TRUE(waitFor([&] { return panel->isKeyWindow(); }));
    ASSERT_TRUE(XGetWindowAttributes(dpy(), xid(boxes), &a));
    EXPECT_TRUE(a.override_redirect);

    // What the screen shows where the panel is: the panel's own drawing
    // (a compositor may take a frame or two to show it).
    int opaque = 0;
    double share = 0;
    waitFor([&] { return (share = panelPixelsOnScreen(&opaque)) > 0.97; });
    EXPECT_GT(opaque, 300);
    EXPECT_GT(share, 0.97) << "of " << opaque << " opaque pixels of the panel";
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(),
                                      std::string("panel-under-") + zrtest::windowManagerName(GetParam())));

    // The pointer over the processor tile shows its more button; a click on
    // it opens the detail window.
    ASSERT_NO_FATAL_FAILURE(openDetailWindow());
    auto detail = manager_->detailWc()->window();
    settle();

    // Its own close button, drawn in its title area, closes it.
    auto close = detail->standardWindowButton(NSWindowButton::closeButton);
    ASSERT_TRUE(close) << "the detail window has no close button";
    ASSERT_FALSE(close->isHidden());
    // Where the window manager put the window is known once it said so.
    ASSERT_TRUE(waitFor([&] {
        X11Rect shown = rootRect(xid(detail));
        return shown == x().geometry().pixelsFromPoints(detail->frame());
    }));
    auto [cx, cy] = rootCentre(close);
    clickAt(cx, cy);
    ASSERT_TRUE(waitFor([&] { return !detail->isVisible() && !viewable(xid(detail)); }));

    if (!panelShown()) openPanel();
    clickElsewhereClosesThePanel();
}

TEST_P(PanelUnderWindowManager, ASettingsMenuChoiceMadeWithTheMouseLeavesThePanelOpen) {
    paneltest::RecordingWorkspace workspace;
    openPanel();
    auto panel = manager_->panel();

    // The menu runs its own loop: from there, once it shows, the pointer goes
    // to "Check Update" and clicks it. A menu still up five seconds on is
    // dismissed, so the loop always ends.
    bool panelUpWithMenu = false, clicked = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto timer = NSTimer::timerWithTimeInterval(0.02, true, [&](const std::shared_ptr<NSTimer>& t) {
        auto menu = shownMenu();
        if (!menu) return;
        if (std::chrono::steady_clock::now() > deadline) {
            t->invalidate();
            menu->dismiss();
            return;
        }
        if (clicked) return;
        settle();
        panelUpWithMenu = panelShown();
        ASSERT_EQ(menu->menuView()->itemRects().size(), 4u);
        auto [ix, iy] = itemCentre(menu, 1);
        client->moveTo(ix, iy);
        client->sync();
        settle();
        client->click(1);
        client->sync();
        clicked = true;
    });
    NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
    auto [sx, sy] = rootCentre(manager_->menuVc()->barView()->settingBtn());
    clickAt(sx, sy);
    EXPECT_TRUE(waitFor([&] { return clicked && !shownMenu(); }));
    timer->invalidate();
    EXPECT_TRUE(panelUpWithMenu) << "the panel closed when its settings menu opened";

    // The choice went to the main application; the panel is still up.
    using Commands = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(workspace.commands, (Commands{{"velmoraoffline://app/checkUpdate?", false}}));
    settle();
    EXPECT_EQ(manager_->panel(), panel);
    EXPECT_TRUE(panelShown());
    EXPECT_TRUE(manager_->bgWindow()->isVisible());
}

TEST_P(PanelUnderWindowManager, TheBoxUnderEachHoveredTileLightsUpOnTheScreen) {
    // A mid-grey wallpaper, as a desktop has one (and as compositors read
    // it), behind the see-through boxes.
    Display* other = client->display();
    Pixmap wallpaper = XCreatePixmap(other, client->root(), 8, 8, static_cast<unsigned>(DefaultDepth(other, 0)));
    GC gc = XCreateGC(other, wallpaper, 0, nullptr);
    XSetForeground(other, gc, 0x808080);
    XFillRectangle(other, wallpaper, gc, 0, 0, 8, 8);
    XFreeGC(other, gc);
    XSetWindowBackgroundPixmap(other, client->root(), wallpaper);
    Atom rootPixmap = XInternAtom(other, "_XROOTPMAP_ID", False);
    XChangeProperty(other, client->root(), rootPixmap, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&wallpaper), 1);
    XClearWindow(other, client->root());
    client->sync();
    struct Restore {
        Display* d;
        Pixmap p;
        Atom a;
        ~Restore() {
            XSetWindowBackgroundPixmap(d, DefaultRootWindow(d), None);
            XDeleteProperty(d, DefaultRootWindow(d), a);
            XClearWindow(d, DefaultRootWindow(d));
            XFreePixmap(d, p);
            XSync(d, False);
        }
    } restore{other, wallpaper, rootPixmap};
    ASSERT_NO_FATAL_FAILURE(openPanel());
    auto vc = manager_->menuVc();
    const std::vector<std::pair<std::string, std::shared_ptr<NSView>>> tiles = {
        {"fan", vc->fanView()}, {"battery", vc->batteryView()}, {"processor", vc->cpuView()}};
    std::vector<X11Rect> areas;
    for (const auto& tile : tiles) areas.push_back(tileArea(tile.second));
    // The screen as the user sees it, the pointer still on the item.
    const CGImageRef before = steadyScreen(areas);

    // The pointer onto each tile in turn: its box lights up through it on
    // the screen, and the other tiles show as before.
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        auto [tx, ty] = rootCentre(tiles[i].second);
        client->moveTo(tx, ty);
        client->sync();
        double lit = 0, others = 0;
        EXPECT_TRUE(waitFor([&] {
            auto now = screen();
            lit = changedShare(before, now, areas[i]);
            others = 0;
            for (std::size_t j = 0; j < areas.size(); ++j)
                if (j != i) others = std::max(others, changedShare(before, now, areas[j]));
            return lit > 0.6 && others < 0.05;
        })) << "the " << tiles[i].first << " tile: " << lit << " of it changed on the screen, up to " << others
            << " of another";
        EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(),
                                          "panel-hover-" + tiles[i].first + "-" +
                                              zrtest::windowManagerName(GetParam())));
    }
    EXPECT_TRUE(pointerOffTheTilesRestores(before, areas));
}

TEST_P(PanelUnderWindowManager, ClosingThePanelGivesTheKeyboardBackToTheWindowThatHadIt) {
    // Another application's plain window, which took the keyboard.
    Display* other = client->display();
    XSetWindowAttributes a{};
    a.background_pixel = WhitePixel(other, DefaultScreen(other));
    a.event_mask = KeyPressMask;
    ::Window editor = XCreateWindow(other, client->root(), 60, 420, 360, 200, 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWBackPixel | CWEventMask, &a);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(other, editor, &hints);
    XStoreName(other, editor, "editor");
    XMapWindow(other, editor);
    client->sync();
    ASSERT_TRUE(waitFor([&] { return viewable(editor); }));
    auto focus = [&] {
        ::Window f = None;
        int revert = 0;
        XGetInputFocus(other, &f, &revert);
        return f;
    };
    XSetInputFocus(other, editor, RevertToParent, CurrentTime);
    client->sync();
    ASSERT_TRUE(waitFor([&] { return focus() == editor; })) << "the editor never had the keyboard";

    // The panel opened and closed from the item.
    ASSERT_NO_FATAL_FAILURE(openPanel());
    auto panel = manager_->panel();
    ASSERT_TRUE(waitFor([&] { return panel->isKeyWindow(); }));
    clickStatusItem();
    ASSERT_TRUE(waitFor([&] { return !manager_->panel() && !viewable(xid(panel)); }));

    // The editor has the keyboard again: typed keys reach it.
    EXPECT_TRUE(waitFor([&] { return focus() == editor; })) << "the focus is on 0x" << std::hex << focus();
    XEvent ev;
    while (XCheckTypedWindowEvent(other, editor, KeyPress, &ev)) {
    }
    unsigned code = XKeysymToKeycode(other, XStringToKeysym("a"));
    for (int i = 0; i < 2; ++i) {
        client->keyDown(code);
        client->keyUp(code);
    }
    client->sync();
    int typed = 0;
    EXPECT_TRUE(waitFor([&] {
        while (XCheckTypedWindowEvent(other, editor, KeyPress, &ev)) ++typed;
        return typed == 2;
    })) << typed << " of 2 keys reached the editor";
    XDestroyWindow(other, editor);
    client->sync();
}

TEST_P(PanelUnderWindowManager, ClosingThePanelGivesTheKeyboardBackToTheProgramsDetailWindow) {
    Display* other = client->display();
    auto focus = [&] {
        ::Window f = None;
        int revert = 0;
        XGetInputFocus(other, &f, &revert);
        return f;
    };
    // The window that the window manager tells the desktop is active.
    auto active = [&] {
        ::Window w = None;
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(other, client->root(), XInternAtom(other, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32)
            w = static_cast<::Window>(reinterpret_cast<unsigned long*>(data)[0]);
        if (data) XFree(data);
        return w;
    };
    // The detail window opened from the processor tile's more button.
    ASSERT_NO_FATAL_FAILURE(openPanel());
    ASSERT_NO_FATAL_FAILURE(openDetailWindow());
    auto detail = manager_->detailWc()->window();
    if (panelShown()) {
        clickStatusItem();
        ASSERT_TRUE(waitFor([&] { return !manager_->panel(); }));
    }
    // Off the title area's buttons, which light up under the pointer
    // whatever the window's state.
    client->moveTo(20, zrtest::kXvfbHeight - 20);
    ASSERT_TRUE(waitFor([&] { return focus() == xid(detail) && detail->isKeyWindow(); }))
        << "the detail window never had the keyboard";
    // Its close button as the screen shows it: lit while the window is key,
    // grey otherwise.
    auto close = detail->standardWindowButton(NSWindowButton::closeButton);
    ASSERT_TRUE(close);
    auto drawnActive = [&] {
        auto [cx, cy] = rootCentre(close);
        auto p = zrtest::pixelAt(screen(), cx, cy);
        return std::abs(p.r - 255) < 30 && std::abs(p.g - 95) < 30 && std::abs(p.b - 86) < 30;
    };
    ASSERT_TRUE(waitFor(drawnActive));

    // Another program's window that takes no keyboard (a dock, a pop-up):
    // a click there closes the panel and leaves the focus to be given back.
    ::Window dock = client->makeWindow(40, 500, 200, 120);
    const std::vector<std::pair<std::string, std::function<void()>>> closings = {
        {"item", [&] { clickStatusItem(); }},
        {"window that takes no keyboard", [&] { clickAt(100, 560); }},
    };
    for (const auto& [name, closePanel] : closings) {
        SCOPED_TRACE("the panel closed by a click on the " + name);
        ASSERT_NO_FATAL_FAILURE(openPanel());
        auto panel = manager_->panel();
        ASSERT_TRUE(waitFor([&] { return focus() == xid(panel) && panel->isKeyWindow(); }));
        EXPECT_TRUE(waitFor([&] { return !detail->isKeyWindow() && !drawnActive(); }));
        closePanel();
        ASSERT_TRUE(waitFor([&] { return !manager_->panel() && !viewable(xid(panel)); }));

        EXPECT_TRUE(waitFor([&] { return focus() == xid(detail); })) << "the focus is on 0x" << std::hex << focus();
        if (GetParam() != WindowManager::none) {
            EXPECT_TRUE(waitFor([&] { return active() == xid(detail); }))
                << "the active window is 0x" << std::hex << active();
        }
        EXPECT_TRUE(waitFor([&] { return detail->isKeyWindow() && drawnActive(); }));
        EXPECT_TRUE(zrtest::saveWindowPNG(other, client->root(),
                                          "detail-after-panel-" + name.substr(0, name.find(' ')) + "-" +
                                              zrtest::windowManagerName(GetParam())));
    }
    XDestroyWindow(other, dock);
    client->sync();
}

INSTANTIATE_TEST_SUITE_P(Desktops, PanelUnderWindowManager,
                         testing::Values(WindowManager::none, WindowManager::xfwm4Compositing, WindowManager::xfwm4,
                                         WindowManager::openbox),
                         [](const testing::TestParamInfo<WindowManager>& info) {
                             return std::string(zrtest::windowManagerName(info.param));
                         });

}  // namespace

// The menu panel as a user meets it on a desktop, under each window manager:
// the panel opened from the status item shows its own pixels on the screen
// (not its boxes' window over it), a tile's more button opens the detail
// window, the detail window's own close button closes it, and a click on
// another window closes the panel.
#include "WindowSystemTesting.h"

#include "AppKit/NSButton.h"
#include "AppKit/NSStatusBar.h"
#include "AppManager/AppManager.h"
#include "PanelTestSupport.h"
#include "Support/Drawing/ImageTesting.h"
#include "menu/controller/StatusManager.h"
#include "menu/view/CpuView.h"

namespace {

using zrtest::WindowManager;

class PanelUnderWindowManager : public x11test::WindowSystemTest, public testing::WithParamInterface<WindowManager> {
protected:
    void SetUp() override {
        if (!zrtest::XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed";
        if (!zrtest::windowManagerAvailable(GetParam()))
            GTEST_SKIP() << zrtest::windowManagerName(GetParam()) << " is not installed (scripts/setup.sh installs it)";
        std::string why;
        ASSERT_TRUE(zrtest::useWindowManager(GetParam(), &why)) << why;
        WindowSystemTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        NSBundle::setMainBundlePath(zrtest::binaryDir() + "/bin/Velmora Menu.app");
        // The program's own manager: the tiles' more buttons ask it for
        // the detail window.
        manager_ = AppManager::shared()->status();
        manager_->setupStatusItem();
        ASSERT_TRUE(manager_->statusItem());
        ASSERT_TRUE(waitFor([&] { return manager_->statusItem()->isStandInShown(); }));
        standIn_ = manager_->statusItem()->button()->window();
        ASSERT_TRUE(waitFor([&] { return viewable(xid(standIn_)); }));
        settle();
    }
    void TearDown() override {
        if (manager_) {
            manager_->hideMenuVc();
            if (auto wc = manager_->detailWc()) wc->window()->orderOut();
            if (manager_->statusItem()) NSStatusBar::systemStatusBar()->removeStatusItem(manager_->statusItem());
        }
        manager_.reset();
        NSBundle::setMainBundlePath(std::nullopt);
        if (!IsSkipped()) WindowSystemTest::TearDown();
    }

    void clickAt(long x, long y) {
        client->moveTo(static_cast<int>(x), static_cast<int>(y));
        client->click(1);
        client->sync();
    }
    // The middle of a view on the root window, in pixels.
    std::pair<long, long> rootCentre(const std::shared_ptr<NSView>& view) {
        auto window = view->window();
        CGRect onScreen = window->convertRectToScreen(view->convertRectToView(view->bounds(), nullptr));
        X11Rect px = x().geometry().pixelsFromPoints(onScreen);
        return {px.x + px.width / 2, px.y + px.height / 2};
    }
    void openPanel() {
        X11Rect item = rootRect(xid(standIn_));
        clickAt(item.x + item.width / 2, item.y + item.height / 2);
        ASSERT_TRUE(waitFor([&] { return panelShown() && viewable(xid(manager_->bgWindow())); }));
        settle();
    }
    bool panelShown() {
        return manager_->panel() && manager_->panel()->isVisible() && viewable(xid(manager_->panel()));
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

    zrtest::ScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-panel-wm-test-bus"};
    std::shared_ptr<StatusManager> manager_;
    std::shared_ptr<NSWindow> standIn_;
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
    X11Rect placed = rootRect(xid(panel));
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

    // A click on another application's window closes the panel.
    if (!panelShown()) openPanel();
    ::Window other = client->makeWindow(40, 500, 200, 120);
    client->sync();
    settle();
    clickAt(100, 560);
    ASSERT_TRUE(waitFor([&] { return !manager_->panel(); }));
    settle();
    EXPECT_FALSE(boxes->isVisible());
    XDestroyWindow(client->display(), other);
    client->sync();
}

INSTANTIATE_TEST_SUITE_P(Desktops, PanelUnderWindowManager,
                         testing::Values(WindowManager::none, WindowManager::xfwm4Compositing, WindowManager::xfwm4,
                                         WindowManager::openbox),
                         [](const testing::TestParamInfo<WindowManager>& info) {
                             return std::string(zrtest::windowManagerName(info.param));
                         });

}  // namespace

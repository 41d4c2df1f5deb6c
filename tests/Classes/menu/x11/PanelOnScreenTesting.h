#pragma once
// The menu panel tests' fixture on a real window system: the chosen window
// manager on the test's Xvfb, the program's status manager with its item's
// stand-in window shown (no tray on a bus that does not exist), and the
// user's clicks at root pixels.
#include "WindowSystemTesting.h"

#include "AppKit/NSStatusBar.h"
#include "AppManager/AppManager.h"
#include "PanelTestSupport.h"
#include "QuartzCore/CAAnimationEngine.h"
#include "Support/Drawing/ImageTesting.h"
#include "menu/controller/StatusManager.h"

#include <vector>

namespace paneltest {

class PanelOnScreenTest : public x11test::WindowSystemTest {
protected:
    void startUnder(zrtest::WindowManager wm) {
        setUpUnder(wm);
        if (IsSkipped() || HasFatalFailure()) return;
        NSBundle::setMainBundlePath(zrtest::binaryDir() + "/bin/Velmora Menu.app");
        // The program's own manager: the tiles' more buttons ask it for the
        // detail window.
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
        if (client) WindowSystemTest::TearDown();
    }

    // A click of the user at the root pixel (x, y).
    void clickAt(long x, long y) {
        client->moveTo(static_cast<int>(x), static_cast<int>(y));
        client->click(1);
        client->sync();
    }
    void clickStatusItem() {
        X11Rect item = rootRect(xid(standIn_));
        clickAt(item.x + item.width / 2, item.y + item.height / 2);
    }
    bool panelShown() {
        return manager_->panel() && manager_->panel()->isVisible() && viewable(xid(manager_->panel()));
    }
    // A click on another application's window closes the open panel, its
    // window and its boxes' window with it.
    void clickElsewhereClosesThePanel() {
        auto panel = manager_->panel();
        auto boxes = manager_->bgWindow();
        ::Window other = client->makeWindow(40, 500, 200, 120);
        client->sync();
        settle();
        clickAt(100, 560);
        EXPECT_TRUE(waitFor([&] { return !manager_->panel(); }));
        settle();
        EXPECT_FALSE(viewable(xid(panel)));
        EXPECT_FALSE(boxes->isVisible());
        XDestroyWindow(client->display(), other);
        client->sync();
    }

    // --- the screen as the user sees it (the root window's pixels)
    CGImageRef screen() const { return zrtest::captureWindow(client->display(), client->root()); }
    // A tile's rectangle on the screen in pixels, kept clear of its rounded
    // corners.
    static X11Rect tileArea(const std::shared_ptr<NSView>& tile) {
        auto window = tile->window();
        CGRect onScreen = window->convertRectToScreen(tile->convertRectToView(tile->bounds(), nullptr));
        X11Rect px = x().geometry().pixelsFromPoints(onScreen);
        long inset = x11Round(12 * x().scale());
        return {px.x + inset, px.y + inset, px.width - 2 * inset, px.height - 2 * inset};
    }
    // The share of the rectangle's pixels that two captures show visibly
    // apart (a hovered box lights its tile up by 12 or more).
    static double changedShare(const CGImageRef& a, const CGImageRef& b, X11Rect r) {
        if (!a || !b) return 0;
        long all = 0, changed = 0;
        for (long y = r.y; y < r.y + r.height; y += 2)
            for (long x = r.x; x < r.x + r.width; x += 2) {
                auto p = zrtest::pixelAt(a, static_cast<int>(x), static_cast<int>(y));
                auto q = zrtest::pixelAt(b, static_cast<int>(x), static_cast<int>(y));
                ++all;
                if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) >= 12) ++changed;
            }
        return all ? static_cast<double>(changed) / static_cast<double>(all) : 0;
    }
    // The screen once it holds still: no animation runs any more (the boxes
    // may still be fading from an earlier opening) and two captures in a
    // row agree on every rectangle.
    CGImageRef steadyScreen(const std::vector<X11Rect>& areas) const {
        EXPECT_TRUE(waitFor([] { return !CAAnimationEngine::shared().isTicking(); }));
        CGImageRef last = screen();
        waitFor([&] {
            CGImageRef now = screen();
            bool same = true;
            for (const auto& r : areas) same = same && changedShare(last, now, r) == 0;
            last = now;
            return same;
        });
        return last;
    }

    // The pointer into the gap between the health tile and those under it:
    // every box fades back, and the screen shows the areas as `before`.
    bool pointerOffTheTilesRestores(const CGImageRef& before, const std::vector<X11Rect>& areas) {
        X11Rect placed = rootRect(xid(manager_->panel()));
        client->moveTo(static_cast<int>(placed.x + x11Round(225 * x().scale())),
                       static_cast<int>(placed.y + x11Round(124 * x().scale())));
        client->sync();
        return waitFor([&] {
            auto now = screen();
            for (const auto& r : areas)
                if (changedShare(before, now, r) >= 0.05) return false;
            return true;
        });
    }

    // No tray on a bus that does not exist: the item shows its stand-in.
    zrtest::ScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-panel-test-bus"};
    std::shared_ptr<StatusManager> manager_;
    std::shared_ptr<NSWindow> standIn_;
};

}  // namespace paneltest

#pragma once
// The menu panel tests' fixture on a real window system: the chosen window
// manager on the test's Xvfb, the program's status manager with its item's
// stand-in window shown (no tray on a bus that does not exist), and the
// user's clicks at root pixels.
#include "WindowSystemTesting.h"

#include "AppKit/NSStatusBar.h"
#include "AppManager/AppManager.h"
#include "PanelTestSupport.h"
#include "menu/controller/StatusManager.h"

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

    // No tray on a bus that does not exist: the item shows its stand-in.
    zrtest::ScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-panel-test-bus"};
    std::shared_ptr<StatusManager> manager_;
    std::shared_ptr<NSWindow> standIn_;
};

}  // namespace paneltest

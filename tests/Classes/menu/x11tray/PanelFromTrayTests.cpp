// The status item in xfce4-panel's status tray: the tray shows the item, and
// a click on its icon opens the menu panel under the icon.
#include "WindowSystemTesting.h"

#include "AppKit/NSStatusBar.h"
#include "AppManager/AppManager.h"
#include "PanelTestSupport.h"
#include "Support/Drawing/ImageTesting.h"
#include "menu/controller/StatusManager.h"

namespace {

using zrtest::WindowManager;

class TrayPanel : public x11test::WindowSystemTest {
protected:
    void SetUp() override {
        if (!zrtest::XvfbServer::available() || !zrtest::windowManagerAvailable(WindowManager::xfwm4Compositing))
            GTEST_SKIP() << "Xvfb and xfwm4 are not installed (scripts/setup.sh installs them)";
        std::string why;
        ASSERT_TRUE(zrtest::useWindowManager(WindowManager::xfwm4Compositing, &why)) << why;
        ASSERT_TRUE(zrtest::startDesktopPanel(&why)) << why;
        // The program's session bus is the desktop's, from the start.
        busAddress_ = zrtest::windowManagerBus();
        bus_.emplace("DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str());
        setUpUnder(WindowManager::xfwm4Compositing);  // the same manager: connects only
        if (IsSkipped() || HasFatalFailure()) return;
        NSBundle::setMainBundlePath(zrtest::binaryDir() + "/bin/Velmora Menu.app");
        manager_ = AppManager::shared()->status();
    }
    void TearDown() override {
        if (manager_) {
            manager_->hideMenuVc();
            if (manager_->statusItem()) NSStatusBar::systemStatusBar()->removeStatusItem(manager_->statusItem());
        }
        NSBundle::setMainBundlePath(std::nullopt);
        if (client) WindowSystemTest::TearDown();
    }

    std::string busAddress_;
    std::optional<zrtest::ScopedEnv> bus_;
    std::shared_ptr<StatusManager> manager_;
};

TEST_F(TrayPanel, TheTrayShowsTheItemAndAClickOnItsIconOpensThePanelUnderIt) {
    manager_->setupStatusItem();
    auto item = manager_->statusItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(waitFor([&] { return item->isInTray(); })) << "the tray did not take the item";
    EXPECT_FALSE(item->isStandInShown());
    settle();

    // The panel's strip is the top of the screen down to the work area; the
    // icon is what differs from the strip's own colour at its right end.
    CGRect area = NSScreen::mainScreen()->visibleFrame();
    long strip = zrtest::kXvfbHeight - x11Round(CGRectGetMaxY(area) * x().scale());
    ASSERT_GT(strip, 10);
    long left = -1, right = -1;
    auto iconFound = [&] {
        auto shot = zrtest::captureWindow(client->display(), client->root());
        if (!shot) return false;
        int y = static_cast<int>(strip / 2);
        auto ground = zrtest::pixelAt(shot, zrtest::kXvfbWidth / 2, y);
        left = right = -1;
        for (int x = zrtest::kXvfbWidth - 1; x > zrtest::kXvfbWidth - 300; --x) {
            bool differs = false;
            for (int dy = -6; dy <= 6 && !differs; ++dy) {
                auto p = zrtest::pixelAt(shot, x, y + dy);
                differs = std::abs(p.r - ground.r) + std::abs(p.g - ground.g) + std::abs(p.b - ground.b) > 60;
            }
            if (differs) {
                if (right < 0) right = x;
                left = x;
            }
        }
        return right > 0;
    };
    ASSERT_TRUE(waitFor(iconFound)) << "no icon in the tray's strip";
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(), "tray-item"));
    long iconX = (left + right) / 2;
    client->moveTo(static_cast<int>(iconX), static_cast<int>(strip / 2));
    client->click(1);
    ASSERT_TRUE(waitFor([&] {
        auto panel = manager_->panel();
        return panel && panel->isVisible() && viewable(xid(panel)) && viewable(xid(manager_->bgWindow()));
    })) << "a click on the icon at " << iconX << " opened no panel";
    settle();
    // Under the icon: its top a few points below the tray's strip, the icon
    // over its width (or the panel kept 10 points inside the screen's edge).
    X11Rect placed = rootRect(xid(manager_->panel()));
    EXPECT_GE(placed.y, strip);
    EXPECT_LE(placed.y, strip + x11Round(30 * x().scale()));
    EXPECT_LE(placed.x, iconX + x11Round(12 * x().scale()));
    EXPECT_LE(placed.x + placed.width, zrtest::kXvfbWidth - x11Round(10 * x().scale()));
    EXPECT_GE(placed.x + placed.width, iconX - x11Round(12 * x().scale()));
    EXPECT_TRUE(zrtest::saveWindowPNG(client->display(), client->root(), "tray-panel-open"));
}

}  // namespace

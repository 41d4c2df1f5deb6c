#include <gtest/gtest.h>

#include <filesystem>

#include "AppKit/NSApplication.h"
#include "Dispatch/Clock.h"
#include "PermissionTestSupport.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "ZrPermissionManager/ZrPermissionItem.h"

namespace {

using zrtest::permissionSession;
using Type = ZrPermissionAuthType;

// The monitor on the manual clock. Full disk access stands for a
// permission the user grants and takes back (its probe file comes and
// goes); accessibility is never granted without a display.
class PermissionMonitor : public ::testing::Test {
protected:
    void SetUp() override {
        manager.setAllAuthPassedHandler([this] { ++passed; });
        manager.setSkipHandler([this] { ++skips; });
        manager.setQuitHandler([this] { ++quits; });
    }
    void TearDown() override {
        grant(false);
        zrtest::resetPermissionManager();
        zrtest::pump();
    }
    static void grant(bool on) {
        const std::string probe = permissionSession().home + "/Library/Safari/Bookmarks.plist";
        if (on)
            ASSERT_TRUE(zrtest::writeFile(probe, "x"));
        else
            std::filesystem::remove(probe);
    }
    // Moves time in tenths, so that a timer that fell behind (which fires
    // only once) never does; a microsecond more at the end keeps sums of
    // tenths from falling short of a deadline they name.
    void advance(double seconds) {
        while (seconds > 1e-9) {
            double step = seconds > 0.1 ? 0.1 : seconds;
            clock.advance(step);
            zrtest::pump();
            seconds -= step;
        }
        clock.advance(1e-6);
        zrtest::pump();
    }
    bool guideShown() const { return manager.permissionWC() && manager.permissionWC()->window()->isVisible(); }
    std::vector<std::shared_ptr<ZrPermissionItem>> rows() const {
        std::vector<std::shared_ptr<ZrPermissionItem>> all;
        if (!manager.permissionWC()) return all;
        for (const auto& v : manager.permissionWC()->permissionVc()->box()->contentView()->subviews())
            if (auto item = std::dynamic_pointer_cast<ZrPermissionItem>(v)) all.push_back(item);
        return all;
    }
    static ZrPermissionModels fullDisk() { return {ZrPermissionModel::create(Type::fullDiskAccess, "Reads your files")}; }

    ScopedManualClock clock;
    ZrPermissionManager& manager = *ZrPermissionManager::shared();
    int passed = 0, skips = 0, quits = 0;
};

TEST_F(PermissionMonitor, UntilGrantedStopsOnTheFirstTickWhenAllAreGranted) {
    grant(true);
    manager.startMonitoring({ZrPermissionModel::create(Type::none, ""), fullDisk()[0]}, 0);
    auto timer = manager.monitorTimer();
    ASSERT_TRUE(timer && timer->isValid());
    advance(1.0);
    EXPECT_FALSE(manager.monitorTimer());
    EXPECT_FALSE(timer->isValid());
    advance(2.0);
    EXPECT_FALSE(manager.permissionWC());
    EXPECT_EQ(passed, 0);
}

TEST_F(PermissionMonitor, UntilGrantedShowsTheGuideAndClosesItOnceGranted) {
    auto models = fullDisk();
    manager.startMonitoring(models, 0);
    advance(1.1);
    EXPECT_FALSE(manager.permissionWC());
    advance(0.1);
    ASSERT_TRUE(guideShown());
    auto window = manager.permissionWC()->window();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0]->model(), models[0]);
    EXPECT_FALSE(rows()[0]->authBtn()->isHidden());
    EXPECT_EQ(window->level(), NSFloatingWindowLevel);
    // Ticks refresh the open guide; no second one appears.
    advance(2.0);
    EXPECT_EQ(manager.permissionWC()->window(), window);
    grant(true);
    advance(1.0);
    EXPECT_FALSE(manager.permissionWC());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(manager.monitorTimer());
    EXPECT_EQ(passed, 1);
    advance(3.0);
    EXPECT_EQ(passed, 1);
}

TEST_F(PermissionMonitor, ClosingTheGuideEndsMonitoringWithoutTheHandler) {
    manager.startMonitoring(fullDisk(), 0);
    advance(1.2);
    ASSERT_TRUE(guideShown());
    auto timer = manager.monitorTimer();
    manager.permissionWC()->window()->performClose();
    EXPECT_FALSE(manager.permissionWC());
    EXPECT_FALSE(manager.monitorTimer());
    EXPECT_FALSE(timer->isValid());
    advance(3.0);
    EXPECT_FALSE(manager.permissionWC());
    EXPECT_EQ(passed, 0);
}

TEST_F(PermissionMonitor, SkippingClosesStopsAndRemembers) {
    manager.startMonitoring(fullDisk(), 0);
    advance(1.2);
    ASSERT_TRUE(guideShown());
    auto window = manager.permissionWC()->window();
    auto& skip = *manager.permissionWC()->permissionVc()->skipBtn();
    skip.sendActionTo(skip.action(), skip.target());
    EXPECT_TRUE(manager.isSkipped());
    EXPECT_EQ(skips, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(manager.permissionWC());
    EXPECT_FALSE(manager.monitorTimer());
    advance(2.0);
    EXPECT_FALSE(manager.permissionWC());
}

TEST_F(PermissionMonitor, QuittingCallsTheHandlerThenTerminates) {
    int terminations = 0;
    NSApplication::setTerminationHandler([&] {
        EXPECT_EQ(quits, 1);
        ++terminations;
    });
    manager.startMonitoring(fullDisk(), 0);
    advance(1.2);
    ASSERT_TRUE(guideShown());
    auto& quit = *manager.permissionWC()->permissionVc()->quitBtn();
    quit.sendActionTo(quit.action(), quit.target());
    EXPECT_EQ(terminations, 1);
    // Without a handler of the manager's, the guide still terminates.
    manager.setQuitHandler(nullptr);
    manager.permissionWC()->permissionVc()->quitApp();
    EXPECT_EQ(terminations, 2);
    NSApplication::setTerminationHandler(nullptr);
}

TEST_F(PermissionMonitor, PeriodicShowsAfterTheIntervalAndTheDelayAndOnlyOnce) {
    manager.startMonitoring(fullDisk(), 3);
    advance(3.1);
    EXPECT_FALSE(manager.permissionWC());
    EXPECT_EQ(manager.second(), 0);
    advance(0.1);
    ASSERT_TRUE(guideShown());
    auto controller = manager.permissionWC();
    // Closing a periodic guide keeps it as the guide: no other one comes.
    controller->window()->performClose();
    EXPECT_EQ(manager.permissionWC(), controller);
    advance(6.0);
    EXPECT_EQ(manager.permissionWC(), controller);
    EXPECT_FALSE(controller->window()->isVisible());
    // Granted: the next round closes it and tells the client; the timer runs on.
    grant(true);
    advance(3.0);
    EXPECT_FALSE(manager.permissionWC());
    EXPECT_EQ(passed, 1);
    ASSERT_TRUE(manager.monitorTimer());
    EXPECT_TRUE(manager.monitorTimer()->isValid());
    // Taken back: the guide returns on the next round.
    grant(false);
    advance(3.2);
    EXPECT_TRUE(guideShown());
}

TEST_F(PermissionMonitor, PeriodicRefreshesAnOpenGuideBetweenRounds) {
    manager.startMonitoring(fullDisk(), 3);
    advance(3.2);
    ASSERT_TRUE(guideShown());
    // The guide's own refresh sees the grant before the round comes.
    grant(true);
    advance(1.0);
    EXPECT_FALSE(manager.permissionWC());
    EXPECT_EQ(passed, 1);
    EXPECT_TRUE(manager.monitorTimer() && manager.monitorTimer()->isValid());
}

TEST_F(PermissionMonitor, TheTickCountCarriesOverAndReachingTheIntervalIsEnough) {
    struct Case {
        long before, interval;
        double shownAfter;
    };
    // Kept count 2 of 3: one tick to go. Kept count 5 above a new interval
    // of 2: the first tick reaches it.
    for (const Case& c : {Case{2, 3, 1.2}, Case{5, 2, 1.2}, Case{0, 2, 2.2}}) {
        zrtest::resetPermissionManager();
        manager.setSecond(c.before);
        manager.startMonitoring(fullDisk(), c.interval);
        EXPECT_EQ(manager.second(), c.before);
        advance(c.shownAfter - 0.1);
        EXPECT_FALSE(manager.permissionWC()) << c.before << "/" << c.interval;
        advance(0.1);
        EXPECT_TRUE(guideShown()) << c.before << "/" << c.interval;
    }
}

TEST_F(PermissionMonitor, ADelayedGuideOfAReplacedOrStoppedTimerShowsNothing) {
    manager.startMonitoring(fullDisk(), 0);
    advance(1.0);
    // The display is due 0.2 s after this tick; a new start replaces the timer.
    manager.startMonitoring(fullDisk(), 0);
    advance(0.2);
    EXPECT_FALSE(manager.permissionWC());
    // The new timer's own tick shows it.
    advance(1.0);
    EXPECT_TRUE(guideShown());

    zrtest::resetPermissionManager();
    manager.startMonitoring(fullDisk(), 0);
    advance(1.0);
    manager.monitorTimer()->invalidate();
    advance(0.2);
    EXPECT_FALSE(manager.permissionWC());
}

TEST_F(PermissionMonitor, ADelayedGuideFindingAllGrantedStopsTheTimerInstead) {
    manager.startMonitoring(fullDisk(), 0);
    advance(1.0);
    grant(true);
    advance(0.2);
    EXPECT_FALSE(manager.permissionWC());
    EXPECT_FALSE(manager.monitorTimer());
    EXPECT_EQ(passed, 0);
}

TEST_F(PermissionMonitor, TheGuideTimerShowsAtOnceAndLeavesTheWatchedListAlone) {
    auto watched = fullDisk();
    manager.setAuthTypes(watched);
    manager.setSecond(2);
    manager.showGuide({ZrPermissionModel::create(Type::accessibility, ""), ZrPermissionModel::create(Type::none, "")});
    advance(0.9);
    EXPECT_FALSE(manager.permissionWC());
    advance(0.1);
    ASSERT_TRUE(guideShown());
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(manager.authTypes(), watched);
    EXPECT_EQ(manager.second(), 2);
    // No permission at all counts as granted in the guide too.
    EXPECT_EQ(rows()[1]->checkBtn()->state(), NSControlStateValueOn);
    EXPECT_TRUE(rows()[1]->authBtn()->isHidden());
    EXPECT_EQ(rows()[0]->checkBtn()->state(), NSControlStateValueOff);
    advance(3.0);
    EXPECT_TRUE(guideShown());
    // Closing it stops the guide timer.
    manager.permissionWC()->window()->performClose();
    EXPECT_FALSE(manager.monitorTimer());
}

TEST_F(PermissionMonitor, TheGuideTimerClosesOnceEveryRowIsGranted) {
    manager.showGuide({ZrPermissionModel::create(Type::none, ""), fullDisk()[0]});
    advance(1.0);
    ASSERT_TRUE(guideShown());
    advance(1.0);
    EXPECT_TRUE(guideShown());
    grant(true);
    advance(1.0);
    EXPECT_FALSE(manager.permissionWC());
    EXPECT_FALSE(manager.monitorTimer());
    EXPECT_EQ(passed, 1);
}

TEST_F(PermissionMonitor, AcrossVersionsScreenCaptureIsMissingOnlyFrom10_15On) {
    for (const char* version : {"10.14.6", "15.4", "26.0"}) {
        zrtest::resetPermissionManager();
        manager.setAllAuthPassedHandler([this] { ++passed; });
        zrtest::ScopedMacOSVersion emulated(version);
        const bool older = std::string(version) == "10.14.6";
        manager.startMonitoring({ZrPermissionModel::create(Type::screenCapture, "")}, 0);
        advance(1.2);
        EXPECT_EQ(manager.permissionWC() != nullptr, !older) << version;
        EXPECT_EQ(manager.monitorTimer() != nullptr, !older) << version;
    }
}

}  // namespace

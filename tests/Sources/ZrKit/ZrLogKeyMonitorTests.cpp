/*
 * Drives the logger's hot keys with made-up key events under a manual clock, so the thirty seconds
 * pass without waiting. Monitors are installed on the shared logger, events are run through them
 * directly, and the two global switches show the effect. After the clock is moved the main run
 * loop has to be drained, since the removal of the monitors is seen only then.
 */
#include <gtest/gtest.h>

#include "AppKit/NSEvent.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "ZrKit/ZrLog.h"

namespace {

constexpr NSEventModifierFlags kAllFour = NSEventModifierFlagShift | NSEventModifierFlagControl |
                                          NSEventModifierFlagOption | NSEventModifierFlagCommand;

std::shared_ptr<NSEvent> key(std::uint16_t code, NSEventModifierFlags flags, NSEventType type = NSEventType::keyDown) {
    return NSEvent::keyEvent(type, {0, 0}, flags, 0, nullptr, "", "", false, code);
}

// Runs what the main run loop has due now.
void drainMain() {
    // The limit is the present moment, so a pass handles what is due and does not wait for more.
    for (int i = 0; i < 3; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
}

class ZrLogKeyMonitor : public ::testing::Test {
protected:
    void SetUp() override {
        Zr_LOG_RELEASE = false;
        Zr_LOG_MORE = false;
    }
    // The logger is shared between tests. Sixty seconds carry a monitor left installed past its
    // thirty, so the next test starts without one.
    void TearDown() override {
        clock.advance(60);
        drainMain();
        Zr_LOG_RELEASE = false;
        Zr_LOG_MORE = false;
    }
    ScopedManualClock clock;
};

TEST_F(ZrLogKeyMonitor, TheHotKeysFlipTheSwitchesForThirtySeconds) {
    auto logger = ZrLogger::shared();
    logger->addKeyMonitor();
    ASSERT_TRUE(logger->localMonitor());
    ASSERT_TRUE(logger->globalMonitor());

    // The local monitor hands the event on unchanged.
    auto press = key(35, kAllFour | NSEventModifierFlagCapsLock);
    // Caps lock is held as well and does not spoil the match.
    EXPECT_EQ(NSEvent::runLocalMonitors(press), press);
    EXPECT_TRUE(Zr_LOG_RELEASE);
    // The global monitor acts on the same switch, so this second press turns it off again.
    NSEvent::runGlobalMonitors(key(35, kAllFour));
    EXPECT_FALSE(Zr_LOG_RELEASE);
    // A flagsChanged event counts like a key down; key 46 flips the other switch.
    NSEvent::runLocalMonitors(key(46, kAllFour, NSEventType::flagsChanged));
    EXPECT_TRUE(Zr_LOG_MORE);
    // Three of the four, another key, or a key up do nothing.
    NSEvent::runLocalMonitors(key(35, kAllFour & ~NSEventModifierFlagShift));
    NSEvent::runLocalMonitors(key(36, kAllFour));
    NSEvent::runLocalMonitors(key(35, kAllFour, NSEventType::keyUp));
    EXPECT_FALSE(Zr_LOG_RELEASE);

    clock.advance(29.9);
    drainMain();
    EXPECT_TRUE(logger->localMonitor());
    // 29.9 + 0.2 = 30.1 seconds, just past the end.
    clock.advance(0.2);
    drainMain();
    EXPECT_FALSE(logger->localMonitor());
    EXPECT_FALSE(logger->globalMonitor());
    NSEvent::runLocalMonitors(key(35, kAllFour));
    NSEvent::runGlobalMonitors(key(35, kAllFour));
    EXPECT_FALSE(Zr_LOG_RELEASE);
}

TEST_F(ZrLogKeyMonitor, ASecondCallInstallsNothingNewAndTheFirstEndStillCounts) {
    auto logger = ZrLogger::shared();
    logger->addKeyMonitor();
    auto local = logger->localMonitor();
    clock.advance(10);
    drainMain();
    logger->addKeyMonitor();
    EXPECT_EQ(logger->localMonitor(), local);
    // This is 30.5 seconds after the first call but only 20.5 after the second, so the monitors
    // would still be there if the second call had restarted the time.
    clock.advance(20.5);
    drainMain();
    EXPECT_FALSE(logger->localMonitor());
    NSEvent::runLocalMonitors(key(35, kAllFour));
    EXPECT_FALSE(Zr_LOG_RELEASE);
}

}  // namespace

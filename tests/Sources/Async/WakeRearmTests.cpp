/*
 * Follows what a wake notification does to a timer made by Async::timer: two seconds later its
 * fire date is set anew, one interval ahead for a repeating timer and at once for a one-shot
 * timer. The manual clock stands still between steps, so fire dates can be compared exactly.
 * Advancing it also serves the run loop, which is where both the firings and the delayed step
 * after a wake take place.
 */
#include <gtest/gtest.h>

#include <memory>

#include "AppKit/NSWorkspace.h"
#include "Async/Async.h"
#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "Support/RunLoopWait.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using zrtest::sliceNow;

std::shared_ptr<NSNotificationCenter> workspaceCenter() {
    return NSWorkspace::sharedWorkspace()->notificationCenter();
}

void postWake() {
    workspaceCenter()->postNotificationName(NSWorkspaceDidWakeNotification, Any(NSWorkspace::sharedWorkspace()));
}

// Timers do not retain their target and end once it is gone, so the fixture holds it for the whole
// test. The handler captures the fixture, so a timer must not fire after its test.
class WakeRearmTests : public ::testing::Test {
protected:
    ScopedManualClock clock;
    std::shared_ptr<NSObject> target = std::make_shared<NSObject>();
    int calls = 0;
    Async::TimerHandler counting() {
        return [this](const std::shared_ptr<NSTimer>&) { ++calls; };
    }
    // Moves the clock and serves the main run loop (timers and main queue).
    void advance(double seconds) {
        clock.advance(seconds);
        sliceNow();
    }
};

TEST_F(WakeRearmTests, TwoSecondsAfterAWakeTheNextFiringIsOneIntervalAway) {
    auto timer = Async::timer(2.0, target, Any(), true, counting());
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    advance(0.5);
    postWake();
    advance(1.5);  // the regular firing at 2.0
    EXPECT_EQ(calls, 1);
    advance(0.4);
    // The clock is at 2.4 and the old grid's next firing at 4.0, hence 1.6. At 2.5 the step after
    // the wake moves that firing to 4.5.
    EXPECT_EQ(timer->fireDate(), NSDate::dateWithTimeIntervalSinceNow(1.6));  // still on the old grid
    advance(0.1);  // 2.0 s after the wake
    EXPECT_EQ(timer->fireDate(), NSDate::dateWithTimeIntervalSinceNow(2.0));
    advance(1.5);  // 4.0: the old grid's firing no longer happens
    EXPECT_EQ(calls, 1);
    advance(0.5);  // 4.5, about 4 s after the wake
    EXPECT_EQ(calls, 2);
    CaptureStdout();
    timer->invalidate();
    EXPECT_EQ(GetCapturedStdout(), "timer deinit\n");
}

TEST_F(WakeRearmTests, APendingOneShotTimerBecomesDueAtOnce) {
    auto timer = Async::timer(100.0, target, Any(), false, counting());
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    postWake();
    advance(1.0);
    EXPECT_EQ(calls, 0);
    CaptureStdout();
    advance(1.0);
    // The advance runs the step that makes the timer due; another pass with the clock unmoved lets
    // it fire if the first one did not get to it.
    sliceNow();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(GetCapturedStdout(), "timer deinit\n");
}

TEST_F(WakeRearmTests, TheWakeRegistrationEndsWithTheTimer) {
    std::size_t before = workspaceCenter()->registrationCount();
    auto timer = Async::timer(2.0, target, Any(), true, counting());
    // The registration is made with the timer, before any run loop has it.
    EXPECT_EQ(workspaceCenter()->registrationCount(), before + 1);
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    postWake();
    CaptureStdout();
    timer->invalidate();
    EXPECT_EQ(GetCapturedStdout(), "timer deinit\n");
    EXPECT_EQ(workspaceCenter()->registrationCount(), before);
    // The step scheduled by the wake finds nothing to do.
    advance(2.0);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(calls, 0);
}

TEST_F(WakeRearmTests, OtherWorkspaceNotificationsLeaveTheTimerAlone) {
    auto timer = Async::timer(10.0, target, Any(), true, counting());
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    workspaceCenter()->postNotificationName(NSWorkspaceWillSleepNotification, Any(NSWorkspace::sharedWorkspace()));
    advance(3.0);
    // A wake would have set the date to 12.0 at 2.0 s, leaving 9 s here; 7 s shows that the first
    // date, 10.0, stands.
    EXPECT_EQ(timer->fireDate(), NSDate::dateWithTimeIntervalSinceNow(7.0));
    CaptureStdout();
    timer->invalidate();
    GetCapturedStdout();
}

}  // namespace

/*
 * Drives NSTimer through the main run loop: a test makes a timer, adds it in a mode, steps the
 * manual clock and calls sliceNow, which fires what has come due. Time moves only when the test
 * moves it, so fire dates can be compared exactly. Ownership is watched through weak pointers: the
 * run loop holds a timer, and the timer its target, until invalidation. The actions refer to
 * locals of the test, so repeating timers on the loop are invalidated before the test returns.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Dispatch/Clock.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"

namespace {

// Runs one main run-loop slice in `mode` that handles only what is due now.
void sliceNow(const NSRunLoopMode& mode = NSDefaultRunLoopMode) {
    NSRunLoop::mainRunLoop()->runModeBeforeDate(mode, NSDate::now());
}

// The action keeps a reference to `count`, not a copy, so the counter must live until the timer
// can no longer fire.
NSTimer::Action counting(int& count) {
    return [&count](const std::shared_ptr<NSTimer>&) { ++count; };
}

TEST(NSTimerTests, RetainsItsTargetUntilInvalidated) {
    ScopedManualClock clock;
    auto target = std::make_shared<NSObject>();
    std::weak_ptr<NSObject> weakTarget = target;
    int fired = 0;
    auto timer = NSTimer::timerWithTimeInterval(1.0, target, counting(fired), Any(), true);
    // From here the timer holds the only strong reference to the target.
    target.reset();
    EXPECT_FALSE(weakTarget.expired());
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    clock.advance(1.0);
    sliceNow();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(weakTarget.expired());
    timer->invalidate();
    // `timer` itself is still alive, so the target was let go by invalidate and not by the timer's
    // destruction.
    EXPECT_TRUE(weakTarget.expired());
    EXPECT_FALSE(timer->isValid());
    clock.advance(5.0);
    sliceNow();
    EXPECT_EQ(fired, 1);
}

TEST(NSTimerTests, RunLoopRetainsTheTimerUntilInvalidated) {
    ScopedManualClock clock;
    std::weak_ptr<NSTimer> weakTimer;
    int fired = 0;
    {
        auto timer = NSTimer::timerWithTimeInterval(1.0, true, counting(fired));
        weakTimer = timer;
        NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
    }
    // The local pointer is gone, so the run loop alone keeps the timer. This is an ASSERT because
    // the pointer locked below is used without a check.
    ASSERT_FALSE(weakTimer.expired());
    clock.advance(1.0);
    sliceNow();
    EXPECT_EQ(fired, 1);
    // Invalidated from another thread: the run loop lets go at once.
    std::thread([timer = weakTimer.lock()] { timer->invalidate(); }).join();
    // The thread's own pointer ended with it and no slice has run since, so the loop gave up the
    // timer during invalidate.
    EXPECT_TRUE(weakTimer.expired());
}

TEST(NSTimerTests, RepeatingTimerCoalescesMissedFirings) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = NSTimer::timerWithTimeInterval(2.0, true, counting(fired));
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    NSDate start = NSDate::now();
    EXPECT_EQ(timer->fireDate(), start.dateByAddingTimeInterval(2.0));
    // Due times 2, 4, 6, 8 and 10 have all come by now, yet the timer fires once. The second slice
    // shows that the rest are not made up later, and the next date is 12.
    clock.advance(10.0);  // five intervals
    sliceNow();
    sliceNow();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timer->fireDate(), NSDate::now().dateByAddingTimeInterval(2.0));
    EXPECT_TRUE(timer->isValid());
    // Half-way into an interval: the next firing stays on the grid.
    clock.advance(3.0);
    sliceNow();
    EXPECT_EQ(fired, 2);
    // The clock is at 13 and the firing due at 12 has just run. The next is 14, counted from the
    // start in steps of 2, and not 15, which would be 2 after the late firing.
    EXPECT_EQ(timer->fireDate(), start.dateByAddingTimeInterval(14.0));
    timer->invalidate();
}

TEST(NSTimerTests, OneShotReportsNoIntervalAndInvalidatesAfterFiring) {
    ScopedManualClock clock;
    int fired = 0;
    std::weak_ptr<NSTimer> weakTimer;
    {
        auto timer = NSTimer::timerWithTimeInterval(1.5, false, counting(fired));
        // A one-shot reports 0 although it was made with 1.5; the 1.5 shows only in when it fires.
        EXPECT_EQ(timer->timeInterval(), 0.0);
        weakTimer = timer;
        NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    }
    clock.advance(1.0);
    sliceNow();
    EXPECT_EQ(fired, 0);
    clock.advance(0.5);
    sliceNow();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weakTimer.expired());  // invalidated, so the run loop let go
    clock.advance(10.0);
    sliceNow();
    EXPECT_EQ(fired, 1);
}

TEST(NSTimerTests, TimeIntervalOfRepeatingTimers) {
    struct Case {
        double asked;
        double reported;
    };
    // Zero and negative intervals are raised to 0.0001, so a repeating timer has a step above
    // zero. The null action does not matter, as these timers are neither added nor fired.
    for (const auto& c : {Case{2.0, 2.0}, Case{0.0, 0.0001}, Case{-3.0, 0.0001}}) {
        auto timer = NSTimer::timerWithTimeInterval(c.asked, true, nullptr);
        EXPECT_DOUBLE_EQ(timer->timeInterval(), c.reported) << c.asked;
    }
}

TEST(NSTimerTests, SetFireDateMovesTheNextFiring) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = NSTimer::timerWithTimeInterval(10.0, true, counting(fired));
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    // Brings the first firing forward from 10 to 1. The one after it is then due at 11, which is
    // 10 from the moved date.
    timer->setFireDate(NSDate::dateWithTimeIntervalSinceNow(1.0));
    clock.advance(1.0);
    sliceNow();
    EXPECT_EQ(fired, 1);
    // The next firing follows the interval from the moved date.
    EXPECT_EQ(timer->fireDate(), NSDate::dateWithTimeIntervalSinceNow(10.0));
    // A pending one-shot moved to now + its (zero) interval is due at once.
    int oneShotFired = 0;
    auto oneShot = NSTimer::timerWithTimeInterval(100.0, false, counting(oneShotFired));
    NSRunLoop::mainRunLoop()->addTimer(oneShot, NSDefaultRunLoopMode);
    oneShot->setFireDate(NSDate::dateWithTimeIntervalSinceNow(oneShot->timeInterval()));
    sliceNow();
    EXPECT_EQ(oneShotFired, 1);
    timer->invalidate();
}

TEST(NSTimerTests, FireDateSetByTheActionIsKept) {
    ScopedManualClock clock;
    int fired = 0;
    // The action runs at 1.0 and sets the date to 8.0. The normal repeat would give 2.0, and it
    // must not overwrite what the action chose.
    auto timer = NSTimer::timerWithTimeInterval(1.0, true, [&](const std::shared_ptr<NSTimer>& t) {
        ++fired;
        t->setFireDate(NSDate::dateWithTimeIntervalSinceNow(7.0));
    });
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    clock.advance(1.0);
    sliceNow();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timer->fireDate(), NSDate::dateWithTimeIntervalSinceNow(7.0));
    timer->invalidate();
}

TEST(NSTimerTests, FireRunsNowWithoutChangingTheSchedule) {
    ScopedManualClock clock;
    int fired = 0;
    auto repeating = NSTimer::timerWithTimeInterval(5.0, true, counting(fired));
    NSDate planned = repeating->fireDate();
    // The timer is on no run loop: fire calls the action directly, and for a repeating timer
    // leaves the date and validity alone.
    repeating->fire();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(repeating->fireDate(), planned);
    EXPECT_TRUE(repeating->isValid());

    auto oneShot = NSTimer::timerWithTimeInterval(5.0, false, counting(fired));
    // Firing a one-shot by hand uses it up, just as a firing from the run loop does.
    oneShot->fire();
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(oneShot->isValid());
    oneShot->fire();  // invalid: nothing happens
    repeating->invalidate();
    repeating->fire();
    EXPECT_EQ(fired, 2);
}

TEST(NSTimerTests, CarriesItsUserInfoAndPassesItselfToTheAction) {
    ScopedManualClock clock;
    std::shared_ptr<NSTimer> seen;
    auto timer = NSTimer::timerWithTimeInterval(
        1.0, nullptr, [&](const std::shared_ptr<NSTimer>& t) { seen = t; }, Any("payload"), false);
    // ASSERT stops the test here, since the next line dereferences the pointer.
    ASSERT_NE(timer->userInfo().asString(), nullptr);
    EXPECT_EQ(*timer->userInfo().asString(), "payload");
    EXPECT_TRUE(NSTimer::timerWithTimeInterval(1.0, true, nullptr)->userInfo().isNull());
    timer->fire();
    EXPECT_EQ(seen, timer);
}

TEST(NSTimerTests, ScheduledTimerGoesOnTheCurrentRunLoopInTheDefaultMode) {
    ScopedManualClock clock;
    int fired = 0;
    // No addTimer is needed: the timer goes on the calling thread's loop, which here is the main
    // one that sliceNow runs.
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, false, counting(fired));
    clock.advance(1.0);
    // The timer is due but not in this mode, so it stays pending and fires in the default-mode
    // slice that follows.
    sliceNow(NSEventTrackingRunLoopMode);
    EXPECT_EQ(fired, 0);
    sliceNow(NSDefaultRunLoopMode);
    EXPECT_EQ(fired, 1);
}

TEST(NSTimerTests, ATimerInSeveralModesFiresOncePerDueTime) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = NSTimer::timerWithTimeInterval(1.0, true, counting(fired));
    auto loop = NSRunLoop::mainRunLoop();
    loop->addTimer(timer, NSDefaultRunLoopMode);
    loop->addTimer(timer, NSRunLoopCommonModes);
    // The default mode now reaches the timer by three additions, two direct and one through the
    // common modes, yet one due time gives one firing.
    loop->addTimer(timer, NSDefaultRunLoopMode);
    clock.advance(1.0);
    sliceNow();
    EXPECT_EQ(fired, 1);
    timer->invalidate();
}

TEST(NSTimerTests, AWallClockStepDoesNotMoveTheSchedule) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = NSTimer::timerWithTimeInterval(2.0, true, counting(fired));
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    NSDate before = timer->fireDate();
    // If the schedule followed wall time, this step back would delay the firing by an hour, and
    // the step forward further down would set it off early. It counts elapsed time instead, so
    // only the two advances of 2.0 fire it.
    clock.clock().stepWallTime(-3600.0);
    // The fire date is reported in the new wall time, still 2 s away.
    EXPECT_EQ(timer->fireDate(), before.dateByAddingTimeInterval(-3600.0));
    clock.advance(2.0);
    sliceNow();
    EXPECT_EQ(fired, 1);
    clock.clock().stepWallTime(+3600.0);
    sliceNow();
    EXPECT_EQ(fired, 1);  // a forward step is no elapsed time either
    clock.advance(2.0);
    sliceNow();
    EXPECT_EQ(fired, 2);
    timer->invalidate();
}

}  // namespace

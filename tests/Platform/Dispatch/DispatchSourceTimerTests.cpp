/*
 * Drives dispatch timers on the main queue with a manual clock, so that firings can be counted
 * exactly. A timer is created suspended, is given a handler and a schedule, and starts with
 * resume. Its firings arrive as main queue blocks, which is why each step moves the clock and then
 * serves the run loop once. A running timer keeps itself alive until it is cancelled.
 */
#include <gtest/gtest.h>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchSourceTimer.h"
#include "Platform/Dispatch/MainLoopHelpers.h"

namespace {

// Moves the clock, then serves what that made due on the main queue.
void advanceAndServe(ScopedManualClock& clock, double seconds) {
    clock.advance(seconds);
    NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
}

TEST(DispatchSourceTimerTests, RepeatsOnItsGridAndMergesMissedFirings) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = DispatchSourceTimer::create(DispatchQueue::main());
    timer->setEventHandler([&] { ++fired; });
    timer->schedule(1.0, 2.0);
    advanceAndServe(clock, 5.0);
    EXPECT_EQ(fired, 0);  // made suspended
    // The times count from this call, at clock 5, so firings are due at 6, 8, 10 and so on. The
    // step from 8 to 18 passes 10, 12, 14, 16 and 18 and yields one firing. The next is due at 20,
    // so 19 stays quiet.
    timer->schedule(1.0, 2.0);
    timer->resume();
    advanceAndServe(clock, 0.5);
    EXPECT_EQ(fired, 0);
    advanceAndServe(clock, 0.5);
    EXPECT_EQ(fired, 1);
    advanceAndServe(clock, 2.0);
    EXPECT_EQ(fired, 2);
    advanceAndServe(clock, 10.0);  // five intervals late: one firing
    EXPECT_EQ(fired, 3);
    advanceAndServe(clock, 1.0);  // the grid continues at +2 from the missed ones
    EXPECT_EQ(fired, 3);
    advanceAndServe(clock, 1.0);
    EXPECT_EQ(fired, 4);
    // Without this the running timer would outlive the test, and its handler refers to the local
    // fired.
    timer->cancel();
}

TEST(DispatchSourceTimerTests, OneShotFiresOnce) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = DispatchSourceTimer::create(DispatchQueue::main());
    timer->setEventHandler([&] { ++fired; });
    // No interval is given, so the later step of 10 seconds must add nothing.
    timer->schedule(1.0);
    timer->resume();
    advanceAndServe(clock, 1.0);
    advanceAndServe(clock, 10.0);
    EXPECT_EQ(fired, 1);
    timer->cancel();
}

TEST(DispatchSourceTimerTests, SuspendedFiringIsDeliveredOnResume) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = DispatchSourceTimer::create(DispatchQueue::main());
    timer->setEventHandler([&] { ++fired; });
    timer->schedule(1.0, 1.0);
    timer->resume();
    timer->suspend();
    // Passes the firings due at 1, 2 and 3 while suspended. They come out as one on resume, and
    // the grid goes on unshifted: the last step reaches 4.0 and brings the second.
    advanceAndServe(clock, 3.5);
    EXPECT_EQ(fired, 0);
    timer->resume();
    EXPECT_EQ(fired, 0);  // queued, not run inside resume
    advanceAndServe(clock, 0);
    EXPECT_EQ(fired, 1);
    advanceAndServe(clock, 0.5);
    EXPECT_EQ(fired, 2);
    timer->cancel();
}

TEST(DispatchSourceTimerTests, SuspendAndResumeKeepOneFiringPerInterval) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = DispatchSourceTimer::create(DispatchQueue::main());
    timer->setEventHandler([&] { ++fired; });
    timer->schedule(1.0, 1.0);
    timer->resume();
    // Pairs of suspend and resume with nothing due must not arm the timer more than once, or the
    // loop below would count several firings per interval.
    for (int cycle = 0; cycle < 3; ++cycle) {
        timer->suspend();
        timer->resume();
    }
    for (int interval = 1; interval <= 4; ++interval) {
        advanceAndServe(clock, 1.0);
        EXPECT_EQ(fired, interval);
    }
    timer->suspend();
    // The clock goes to 5 and 6 in two served steps, so the merging has to hold across separate
    // passes too. After the resume the next firing is due at 7.
    advanceAndServe(clock, 1.0);
    advanceAndServe(clock, 1.0);
    EXPECT_EQ(fired, 4);  // a suspended timer fires nothing
    timer->resume();
    advanceAndServe(clock, 0);
    EXPECT_EQ(fired, 5);  // the two missed firings, merged
    advanceAndServe(clock, 1.0);
    EXPECT_EQ(fired, 6);
    timer->cancel();
}

TEST(DispatchSourceTimerTests, CancelStopsFiringRunsTheCancelHandlerAndLetsGo) {
    ScopedManualClock clock;
    int fired = 0;
    bool cancelled = false;
    std::weak_ptr<DispatchSourceTimer> weak;
    {
        auto timer = DispatchSourceTimer::create(DispatchQueue::main());
        weak = timer;
        timer->setEventHandler([&] { ++fired; });
        timer->setCancelHandler([&] { cancelled = true; });
        timer->schedule(1.0, 1.0);
        timer->resume();
    }
    advanceAndServe(clock, 1.0);
    EXPECT_EQ(fired, 1);
    ASSERT_FALSE(weak.expired());  // a running source keeps itself
    // The temporary from lock() is gone at the end of the statement, so it doesn't keep the timer
    // alive.
    weak.lock()->cancel();
    // isCancelled is true at once, but the timer must still exist here: the cancel handler comes
    // through the queue, and the last reference has gone once the next pass is served.
    EXPECT_TRUE(weak.lock()->isCancelled());
    advanceAndServe(clock, 5.0);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(weak.expired());
}

}  // namespace

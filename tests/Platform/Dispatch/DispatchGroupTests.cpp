/*
 * Covers the counting and waiting of dispatch groups and semaphores, with work on worker threads
 * and notifications on the main queue. The timed tests install a manual clock first, so their
 * timeouts follow the clock and not real time. Main queue blocks don't run by themselves: the test
 * thread has to drain the queue or serve the run loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchGroup.h"
#include "Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainLoopHelpers.h"

namespace {

using zrtest::serveMainUntil;

TEST(DispatchGroupTests, WaitReturnsOnceEveryBlockRan) {
    auto group = DispatchGroup::create();
    // Atomic because the blocks run on worker threads, spread over two global queues.
    std::atomic<int> done{0};
    for (int i = 0; i < 50; ++i) {
        auto qos = i % 2 ? DispatchQoS::utility : DispatchQoS::userInitiated;
        group->async(DispatchQueue::global(qos), [&] { ++done; });
    }
    EXPECT_EQ(group->wait(), DispatchTimeoutResult::success);
    EXPECT_EQ(done.load(), 50);
}

TEST(DispatchGroupTests, NotifyRunsOnItsQueueAfterTheLastLeave) {
    auto group = DispatchGroup::create();
    group->enter();
    group->enter();
    bool notified = false;
    group->notify(DispatchQueue::main(), [&] { notified = true; });
    group->leave();
    // One enter is still open, so the drain must find no notification.
    DispatchQueue::drainMainQueue();
    EXPECT_FALSE(notified);
    // The last leave comes from another thread. The plain bool is still fine, as the block that
    // sets it runs on the main thread.
    std::thread([&] { group->leave(); }).join();
    EXPECT_FALSE(notified);  // queued, not run inside leave
    serveMainUntil([&] { return notified; });
    // An empty group notifies at once (through the queue).
    bool again = false;
    group->notify(DispatchQueue::main(), [&] { again = true; });
    EXPECT_FALSE(again);
    serveMainUntil([&] { return again; });
}

TEST(DispatchGroupTests, WaitTimesOutOnTheManualClock) {
    ScopedManualClock clock;
    auto group = DispatchGroup::create();
    group->enter();
    EXPECT_EQ(group->wait(0), DispatchTimeoutResult::timedOut);
    {
        // wait blocks this thread, so the pump has to move the clock meanwhile; without it the 10
        // seconds would never pass.
        zrtest::ClockPump pump(clock.clock(), 0.5);
        EXPECT_EQ(group->wait(10.0), DispatchTimeoutResult::timedOut);
    }
    // The two timed-out waits must not have changed the count, so one leave is enough to empty the
    // group.
    group->leave();
    EXPECT_EQ(group->wait(0), DispatchTimeoutResult::success);
}

TEST(DispatchGroupTests, WaitWithTimeoutSucceedsWhenTheGroupEmptiesFirst) {
    ScopedManualClock clock;
    auto group = DispatchGroup::create();
    group->enter();
    // The leave may come before or during the wait, and both orders must end in success.
    std::thread leaver([&] { group->leave(); });
    // The clock never moves: only the leave can end this wait.
    EXPECT_EQ(group->wait(1.0), DispatchTimeoutResult::success);
    leaver.join();
}

TEST(DispatchSemaphoreTests, CountsSignalsAndWaits) {
    DispatchSemaphore semaphore(2);
    EXPECT_EQ(semaphore.wait(0), DispatchTimeoutResult::success);
    EXPECT_EQ(semaphore.wait(0), DispatchTimeoutResult::success);
    // Both units are taken, so a zero wait fails at once. It must leave no debt behind, or the
    // signal below would pay that off and the last wait would fail.
    EXPECT_EQ(semaphore.wait(0), DispatchTimeoutResult::timedOut);
    EXPECT_FALSE(semaphore.signal());  // nobody waiting
    EXPECT_EQ(semaphore.wait(0), DispatchTimeoutResult::success);
}

TEST(DispatchSemaphoreTests, SignalFromAnotherThreadWakesTheWaiter) {
    DispatchSemaphore semaphore(0);
    std::atomic<int> woken{0};
    std::thread waiter([&] {
        if (semaphore.wait() == DispatchTimeoutResult::success) ++woken;
    });
    // The signal may arrive before the waiter waits; the count then keeps it, so the wake-up isn't
    // lost.
    semaphore.signal();
    waiter.join();
    EXPECT_EQ(woken.load(), 1);
}

TEST(DispatchSemaphoreTests, TimedWaitRunsOnTheManualClockAndGivesBackItsClaim) {
    ScopedManualClock clock;
    DispatchSemaphore semaphore(0);
    {
        zrtest::ClockPump pump(clock.clock(), 0.5);
        EXPECT_EQ(semaphore.wait(5.0), DispatchTimeoutResult::timedOut);
    }
    // The timed-out wait left the count as it was: one signal, one success.
    semaphore.signal();
    EXPECT_EQ(semaphore.wait(0), DispatchTimeoutResult::success);
    EXPECT_EQ(semaphore.wait(0), DispatchTimeoutResult::timedOut);
}

}  // namespace

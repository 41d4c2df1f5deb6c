/*
 * Exercises a work item's life cycle: cancelling before and during a run, completion notifications
 * and waits with a timeout. Semaphores keep the test thread and the queue threads in step.
 * Notifications go to the main queue, so a test has to serve the main run loop before it can see
 * them. Timed cases install a manual clock first, so delays pass by advancing it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchGroup.h"
#include "Dispatch/DispatchQueue.h"
#include "Dispatch/DispatchWorkItem.h"
#include "Platform/Dispatch/MainLoopHelpers.h"

namespace {

using zrtest::serveMainUntil;

struct CancelCase {
    std::string name;
    std::function<void(const std::shared_ptr<DispatchWorkItem>&)> schedule;
};

TEST(DispatchWorkItemTests, CancelledBeforeItStartsNeverRuns) {
    ScopedManualClock clock;
    auto serial = DispatchQueue::create("test.items");
    const std::vector<CancelCase> cases = {
        {"main async", [](const auto& item) { DispatchQueue::main()->async(item); }},
        {"main asyncAfter", [](const auto& item) { DispatchQueue::main()->asyncAfter(1.0, item); }},
        {"main asyncAfter 0", [](const auto& item) { DispatchQueue::main()->asyncAfter(0, item); }},
        {"serial async", [&](const auto& item) { serial->async(item); }},
        {"global async", [](const auto& item) { DispatchQueue::global()->async(item); }},
    };
    for (const auto& c : cases) {
        std::atomic<bool> ran{false};
        std::atomic<bool> notified{false};
        // The serial queue is held up so that the item is queued, not running,
        // when it is cancelled; global work has nothing to hold it, so it is
        // cancelled before being scheduled at all.
        DispatchSemaphore gate(0);
        serial->async([&] { gate.wait(); });
        auto item = DispatchWorkItem::create([&] { ran = true; });
        // A cancelled item must still count as done: the serving below succeeds only once this
        // notification has arrived.
        item->notify(DispatchQueue::main(), [&] { notified = true; });
        if (c.name == "global async") item->cancel();
        c.schedule(item);
        item->cancel();
        EXPECT_TRUE(item->isCancelled()) << c.name;
        gate.signal();
        // Two seconds carry the clock past the 1.0 second delay of the asyncAfter case, so that
        // item has come due before the check that it did not run.
        clock.advance(2.0);
        serveMainUntil([&] { return notified.load(); });
        item->wait();
        serial->sync([] {});  // the gate block is done with `gate`
        EXPECT_FALSE(ran.load()) << c.name;
    }
}

TEST(DispatchWorkItemTests, PerformRunsOnceNotifiesAndReleasesWaiters) {
    int runs = 0;
    bool notified = false;
    auto item = DispatchWorkItem::create([&] { ++runs; });
    item->notify(DispatchQueue::main(), [&] { notified = true; });
    DispatchQueue::main()->async(item);
    // From the main thread async only queues the item; it cannot run until the loop is served.
    EXPECT_EQ(runs, 0);
    serveMainUntil([&] { return notified; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(item->wait(0), DispatchTimeoutResult::success);
    // A notification asked for after the item is done goes out at once.
    bool late = false;
    item->notify(DispatchQueue::main(), [&] { late = true; });
    serveMainUntil([&] { return late; });
}

TEST(DispatchWorkItemTests, WaitWithTimeoutRunsOnTheProcessClock) {
    ScopedManualClock clock;
    auto item = DispatchWorkItem::create([] {});
    EXPECT_EQ(item->wait(0), DispatchTimeoutResult::timedOut);
    {
        // Twelve steps of 0.25 cover the 3.0 second timeout. The inner scope stops the pump before
        // the item is scheduled.
        zrtest::ClockPump pump(clock.clock(), 0.25);
        EXPECT_EQ(item->wait(3.0), DispatchTimeoutResult::timedOut);
    }
    DispatchQueue::global()->async(item);
    item->wait();
    EXPECT_EQ(item->wait(0), DispatchTimeoutResult::success);
}

TEST(DispatchWorkItemTests, CancellingARunningItemLetsItFinish) {
    DispatchSemaphore started(0), proceed(0);
    std::atomic<bool> finished{false};
    auto item = DispatchWorkItem::create([&] {
        started.signal();
        proceed.wait();
        finished = true;
    });
    DispatchQueue::global()->async(item);
    // Without this wait the cancel could reach the item while it is still queued, and the body
    // would never run.
    started.wait();
    item->cancel();
    proceed.signal();
    item->wait();
    EXPECT_TRUE(finished.load());
}

}  // namespace

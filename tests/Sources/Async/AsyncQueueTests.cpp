/*
 * Checks how Async hands blocks to the main queue and to the global queues, at once or after a
 * delay. Delays run on a manual clock that the test moves itself, and blocks queued on the main
 * queue wait until the test serves the main run loop. The blocks capture locals by reference, so a
 * test has to see them run, or cancel them, before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Async/Async.h"
#include "Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoopHelpers.h"

namespace {

using zrtest::serveMainUntil;

// The limit date is the present, so the loop handles what is already due and returns instead of
// waiting for more.
void serveMainSliceNow() { NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now()); }

TEST(AsyncQueueTests, AfterZeroRunsOnALaterTurnOfTheMainQueue) {
    ScopedManualClock clock;
    bool ran = false;
    bool onMain = false;
    Async::after(0, [&] {
        ran = true;
        onMain = DispatchQueue::main()->isCurrent();
    });
    // A delay of zero still queues the block; it does not run inside the call.
    EXPECT_FALSE(ran);
    serveMainSliceNow();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onMain);
}

TEST(AsyncQueueTests, AfterWaitsForTheDelayAndCanBeCancelled) {
    ScopedManualClock clock;
    std::vector<std::string> ran;
    Async::after(1.5, [&] { ran.push_back("kept"); });
    auto cancelled = Async::after(1.0, [&] { ran.push_back("cancelled"); });
    auto cancelledAtOnce = Async::after(0, [&] { ran.push_back("cancelled at once"); });
    cancelled->cancel();
    cancelledAtOnce->cancel();
    // 1.4 s lies past both cancelled delays (0 and 1.0) and short of 1.5, so an empty list shows
    // that cancelling worked and that the kept block still waits.
    clock.advance(1.4);
    serveMainSliceNow();
    EXPECT_TRUE(ran.empty());
    clock.advance(0.1);
    serveMainSliceNow();
    EXPECT_EQ(ran, std::vector<std::string>{"kept"});
}

TEST(AsyncQueueTests, MainQueuesTheBlockAndReturnsTheMainQueue) {
    bool ran = false;
    auto queue = Async::main([&] { ran = true; });
    EXPECT_EQ(queue, DispatchQueue::main());
    EXPECT_FALSE(ran);
    serveMainUntil([&] { return ran; });
}

TEST(AsyncQueueTests, GlobalRunsOnTheQueueOfTheClass) {
    std::atomic<bool> done{false};
    std::string label;
    bool onMainThread = true;
    auto queue = Async::global(DispatchQoS::utility, [&] {
        label = DispatchQueue::currentLabel();
        onMainThread = IsMainThread();
        // Wakes the main run loop so that the test sees the result.
        DispatchQueue::main()->async([&] { done = true; });
    });
    EXPECT_EQ(queue, DispatchQueue::global(DispatchQoS::utility));
    // label and onMainThread are not atomic. They are written before the block queues the one that
    // sets done, so they may be read only after this wait.
    serveMainUntil([&] { return done.load(); });
    EXPECT_EQ(label, DispatchQueue::global(DispatchQoS::utility)->label());
    EXPECT_FALSE(onMainThread);
}

TEST(AsyncQueueTests, GlobalWithMainRunsTheMainBlockAfterTheBlockOnTheMainThread) {
    std::vector<std::string> steps;  // the block finishes before the main block is queued
    bool blockOnMain = true, mainOnMain = false;
    bool finished = false;
    Async::global(
        DispatchQoS::background,
        [&] {
            blockOnMain = IsMainThread();
            steps.push_back(DispatchQueue::currentLabel());
        },
        [&] {
            mainOnMain = IsMainThread();
            steps.push_back("main");
            finished = true;
        });
    serveMainUntil([&] { return finished; });
    EXPECT_FALSE(blockOnMain);
    EXPECT_TRUE(mainOnMain);
    EXPECT_EQ(steps, (std::vector<std::string>{DispatchQueue::global(DispatchQoS::background)->label(), "main"}));
}

}  // namespace

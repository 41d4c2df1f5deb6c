/*
 * Checks order, threads and timing of the main, global and serial queues. Main queue blocks run
 * when the test thread serves its run loop or drains the queue, while the other queues use workers
 * that need a semaphore, a group or a sync to wait for. Delayed blocks follow the process clock,
 * which a ScopedManualClock puts under the test's control. The death tests run in child processes,
 * since their calls either don't return or end the process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchGroup.h"
#include "Dispatch/DispatchQueue.h"
#include "Dispatch/DispatchTimers.h"
#include "Platform/Dispatch/MainLoopHelpers.h"

namespace {

using zrtest::serveMainUntil;

// Passing the present time as the limit makes this one pass that runs what is due and doesn't wait
// for more.
void serveMainSliceNow() { NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now()); }

TEST(DispatchQueueTests, MainThreadIsTheProcessThread) {
    EXPECT_TRUE(IsMainThread());
    bool other = true;
    // join makes the write to the plain bool visible before it is read.
    std::thread([&] { other = IsMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(DispatchQueueTests, AsyncAfterZeroNeverRunsInsideTheCall) {
    ScopedManualClock clock;
    // A delay of zero or less is due at once, but the block still goes through the queue, so a
    // caller can finish its own work first.
    for (double delay : {0.0, -1.0}) {
        bool ran = false;
        DispatchQueue::main()->asyncAfter(delay, [&] { ran = true; });
        EXPECT_FALSE(ran) << delay;
        serveMainSliceNow();
        EXPECT_TRUE(ran) << delay;
    }
}

TEST(DispatchQueueTests, AsyncAfterWaitsForTheProcessClock) {
    ScopedManualClock clock;
    std::vector<int> order;
    // Scheduled in the order 2, 1, 11 but expected as 1, 11, 2: the due time decides, and equal
    // times keep the order of the calls.
    DispatchQueue::main()->asyncAfter(2.0, [&] { order.push_back(2); });
    DispatchQueue::main()->asyncAfter(1.0, [&] { order.push_back(1); });
    DispatchQueue::main()->asyncAfter(1.0, [&] { order.push_back(11); });
    serveMainSliceNow();
    EXPECT_TRUE(order.empty());
    // One millisecond short of the deadline nothing may run; the next step reaches it.
    clock.advance(0.999);
    serveMainSliceNow();
    EXPECT_TRUE(order.empty());
    clock.advance(0.001);
    serveMainSliceNow();
    EXPECT_EQ(order, (std::vector<int>{1, 11}));
    clock.advance(1.0);
    serveMainSliceNow();
    EXPECT_EQ(order, (std::vector<int>{1, 11, 2}));
}

TEST(DispatchQueueTests, ABlockForADeadlineRunsAtThatTimeHoweverLateItIsScheduled) {
    ScopedManualClock clock;
    std::vector<int> order;
    // Taken before the clock moves, so both deadlines are absolute. At start + 1.5 the one for
    // start + 1 has already passed and runs on the next pass, while the one for start + 2 needs
    // just 0.5 more. A delay counted from the scheduling call would make it late.
    const double start = Clock::current().monotonic();
    // Planned for start + 2, but only scheduled once the clock is at start + 1.5.
    clock.advance(1.5);
    DispatchTimers::shared().scheduleAt(start + 2, DispatchQueue::main(), [&] { order.push_back(2); });
    DispatchTimers::shared().scheduleAt(start + 1, DispatchQueue::main(), [&] { order.push_back(1); });
    EXPECT_TRUE(order.empty());
    serveMainSliceNow();
    EXPECT_EQ(order, std::vector<int>{1});
    clock.advance(0.5);
    serveMainSliceNow();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(DispatchQueueTests, AsyncAfterOnAGlobalQueueRunsOnceTheClockReachesIt) {
    ScopedManualClock clock;
    DispatchSemaphore done(0);
    std::atomic<bool> ran{false};
    DispatchQueue::global(DispatchQoS::utility)->asyncAfter(5.0, [&] {
        ran = true;
        done.signal();
    });
    clock.advance(4.0);
    EXPECT_EQ(done.wait(0), DispatchTimeoutResult::timedOut);
    EXPECT_FALSE(ran.load());
    clock.advance(1.0);
    // The clock only makes the block due. A worker still has to pick it up in real time, so this
    // wait has no limit, and it also keeps the captured locals alive until the block has
    // signalled.
    EXPECT_EQ(done.wait(), DispatchTimeoutResult::success);
}

TEST(DispatchQueueTests, MainQueueRunsBlocksInOrderOnTheMainThread) {
    std::vector<int> order;
    std::atomic<int> offMain{0};
    for (int i = 0; i < 5; ++i) {
        // i is captured by value, as the loop is over before the blocks run. order needs no lock
        // because all of them run on the main thread, which offMain verifies.
        DispatchQueue::main()->async([&, i] {
            if (!IsMainThread()) ++offMain;
            order.push_back(i);
        });
    }
    serveMainUntil([&] { return order.size() == 5; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(offMain.load(), 0);
}

TEST(DispatchQueueTests, BlocksAddedByAMainBlockRunOnALaterDrain) {
    std::vector<int> order;
    DispatchQueue::main()->async([&] {
        order.push_back(1);
        DispatchQueue::main()->async([&] { order.push_back(3); });
    });
    DispatchQueue::main()->async([&] { order.push_back(2); });
    // A drain runs the blocks that were queued when it began and returns how many those were. The
    // block added meanwhile stays for the next drain, so a block that queues itself again can't
    // hold a drain forever.
    EXPECT_EQ(DispatchQueue::drainMainQueue(), 2);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(DispatchQueue::drainMainQueue(), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// The main thread is the one that serves this queue. Waiting for its turn would block it for good,
// so sync runs the block directly.
TEST(DispatchQueueTests, SyncOntoMainFromTheMainThreadRunsAtOnce) {
    bool ran = false;
    DispatchQueue::main()->sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(DispatchQueueTests, SyncOntoMainFromAWorkerWaitsForTheMainRunLoop) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    DispatchQueue::global()->async([&] {
        // The worker stays blocked here until the main thread serves the queue, so returned can't
        // become true before the block has run.
        DispatchQueue::main()->sync([&] { ranOnMain = IsMainThread(); });
        returned = true;
        DispatchQueue::main()->async([] {});  // wakes the serving loop below
    });
    serveMainUntil([&] { return returned.load(); });
    EXPECT_TRUE(ranOnMain.load());
}

TEST(DispatchQueueTests, SerialQueueRunsOneBlockAtATimeInOrder) {
    auto queue = DispatchQueue::create("test.serial", DispatchQoS::utility);
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<int> overlap{0};
    constexpr int kCount = 500;
    for (int i = 0; i < kCount; ++i) {
        auto block = [&, i] {
            // fetch_add gives the count before the addition, so anything but 0 means that another
            // block is still inside. order has no lock on purpose: the queue itself has to keep
            // the blocks apart.
            if (inside.fetch_add(1) != 0) ++overlap;
            order.push_back(i);
            inside.fetch_sub(1);
        };
        // Syncs from other threads mixed in must keep the order too.
        if (i % 50 == 0) {
            // Ten of the 500 blocks go in this way (0, 50, 100 and so on). The join makes sure
            // that such a block has run before the next one is queued, so the expected order stays
            // fixed.
            std::thread([&] { queue->sync(block); }).join();
        } else {
            queue->async(block);
        }
    }
    // An empty sync serves as a barrier: it returns once the blocks queued before it have run,
    // after which order can be read here.
    queue->sync([] {});
    ASSERT_EQ(order.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(overlap.load(), 0);
}

TEST(DispatchQueueTests, SerialSyncWaitsForEarlierBlocks) {
    auto queue = DispatchQueue::create("test.serial.sync");
    DispatchSemaphore gate(0);
    std::vector<int> order;
    queue->async([&] {
        // Holds the first block until the opener signals, which gives the sync below a chance to
        // overtake it. Whichever thread is faster, the result must be 1, 2.
        gate.wait();
        order.push_back(1);
    });
    std::thread opener([&] { gate.signal(); });
    queue->sync([&] { order.push_back(2); });
    opener.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(DispatchQueueTests, GlobalQueueRunsBlocksInParallel) {
    // Each block waits for the other: only parallel execution lets both end.
    DispatchSemaphore first(0), second(0);
    auto group = DispatchGroup::create();
    DispatchTimeoutResult a{}, b{};
    group->async(DispatchQueue::global(), [&] {
        second.signal();
        // The limit turns a lack of parallel workers into a failed expectation instead of a test
        // that hangs.
        a = first.wait(30);
    });
    group->async(DispatchQueue::global(), [&] {
        first.signal();
        b = second.wait(30);
    });
    group->wait();
    EXPECT_EQ(a, DispatchTimeoutResult::success);
    EXPECT_EQ(b, DispatchTimeoutResult::success);
}

TEST(DispatchQueueTests, CurrentQueueAndLabel) {
    EXPECT_TRUE(DispatchQueue::main()->isCurrent());
    EXPECT_EQ(DispatchQueue::currentLabel(), DispatchQueue::main()->label());
    EXPECT_TRUE(DispatchQueue::main()->isMain());

    auto serial = DispatchQueue::create("BatteryHistoryStore", DispatchQoS::utility);
    EXPECT_EQ(serial->label(), "BatteryHistoryStore");
    EXPECT_EQ(serial->qos(), DispatchQoS::utility);
    EXPECT_FALSE(serial->isCurrent());
    // Starts as true, so a false at the end proves that the block ran and saw another queue.
    bool inSerial = false, mainInSerial = true;
    std::string labelInSerial, labelInGlobal;
    serial->sync([&] {
        inSerial = serial->isCurrent();
        labelInSerial = DispatchQueue::currentLabel();
    });
    auto global = DispatchQueue::global(DispatchQoS::background);
    serial->async([&] { mainInSerial = DispatchQueue::main()->isCurrent(); });
    serial->sync([] {});
    // A global queue runs blocks in parallel, so an empty sync wouldn't wait for the one before it
    // as it does on the serial queue; the semaphore does.
    DispatchSemaphore labelled(0);
    global->async([&] {
        labelInGlobal = DispatchQueue::currentLabel();
        labelled.signal();
    });
    labelled.wait();
    EXPECT_TRUE(inSerial);
    EXPECT_EQ(labelInSerial, "BatteryHistoryStore");
    EXPECT_FALSE(mainInSerial);
    EXPECT_EQ(labelInGlobal, global->label());
    EXPECT_NE(DispatchQueue::global(DispatchQoS::utility)->label(), global->label());
    // Compares the pointers: a global queue is one shared object per QoS.
    EXPECT_EQ(DispatchQueue::global(DispatchQoS::utility), DispatchQueue::global(DispatchQoS::utility));
}

TEST(DispatchQueueTests, QueueStaysAliveUntilItsBlocksRan) {
    DispatchSemaphore done(0);
    std::weak_ptr<DispatchQueue> weak;
    {
        auto queue = DispatchQueue::create("test.transient");
        weak = queue;
        // The queue's last outside reference goes at the end of this scope, perhaps before the
        // block has started, and the block must run all the same.
        queue->async([&] { done.signal(); });
    }
    EXPECT_EQ(done.wait(), DispatchTimeoutResult::success);
}

TEST(DispatchQueueDeathTests, DispatchMainServesTheMainQueueForGood) {
    // The threadsafe style starts the test binary anew for the child, because a plain fork would
    // carry over just the calling thread and not the workers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DispatchQueue::global()->async([] { DispatchQueue::main()->async([] { std::exit(7); }); });
            DispatchQueue::dispatchMain();
        },
        testing::ExitedWithCode(7), "");
}

// The inner sync would wait for the outer block, which can't end before the inner sync returns.
// The queue has to notice this and end the process with a message, which EXPECT_DEATH looks for in
// the error output.
TEST(DispatchQueueDeathTests, SerialSyncOntoItselfEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto queue = DispatchQueue::create("test.self");
            queue->sync([&] { queue->sync([] {}); });
        },
        "would deadlock");
}

}  // namespace

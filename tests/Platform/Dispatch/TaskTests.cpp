/*
 * Runs tasks on the global queues and the main queue and checks cancellation, sleeping,
 * priorities, hops to the main thread and the passing on of values. Bodies report through captured
 * locals, so a test waits for the task, or serves the main loop until its callback has run, before
 * it reads them or returns. Semaphores fix the order between the test thread and a body where a
 * cancel or a result must fall at a given point.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchSemaphore.h"
#include "Dispatch/Task.h"
#include "Platform/Dispatch/MainLoopHelpers.h"

namespace {

using zrtest::serveMainUntil;

TEST(TaskTests, CancellationIsSeenByTheRunningBody) {
    DispatchSemaphore started(0), proceed(0);
    // Both flags start at the opposite of the expected value, so a body that stored nothing would
    // fail the test.
    std::atomic<bool> before{true}, after{false};
    auto task = Task::detached(TaskPriority::medium, [&] {
        before = Task::isCancelled();
        started.signal();
        proceed.wait();
        after = Task::isCancelled();
    });
    started.wait();
    EXPECT_FALSE(task->isCancelled());
    task->cancel();
    EXPECT_TRUE(task->isCancelled());
    proceed.signal();
    task->wait();
    EXPECT_TRUE(task->isFinished());
    EXPECT_FALSE(before.load());
    EXPECT_TRUE(after.load());
    EXPECT_FALSE(Task::isCancelled());  // no task on the test thread
    EXPECT_EQ(Task::current(), nullptr);
}

TEST(TaskTests, CancelWakesASleepingTask) {
    ScopedManualClock clock;
    DispatchSemaphore sleeping(0);
    // -1 means the body stored nothing, 0 that the sleep was cut short and 1 that it ran its full
    // time.
    std::atomic<int> result{-1};
    auto task = Task::detached(TaskPriority::low, [&] {
        sleeping.signal();
        result = Task::sleep(1000.0) ? 1 : 0;
    });
    sleeping.wait();
    task->cancel();  // the clock never moves: only the cancel ends the sleep
    task->wait();
    EXPECT_EQ(result.load(), 0);
}

TEST(TaskTests, SleepEndsWhenTheManualClockReachesIt) {
    ScopedManualClock clock;
    std::atomic<int> result{-1};
    auto task = Task::detached(TaskPriority::utility, [&] { result = Task::sleep(3.0) ? 1 : 0; });
    {
        // Six steps of 0.5 cover the 3.0 seconds. The pump has to outlive the wait, since nothing
        // else moves this clock.
        zrtest::ClockPump pump(clock.clock(), 0.5);
        task->wait();
    }
    EXPECT_EQ(result.load(), 1);
}

TEST(TaskTests, PriorityPicksTheGlobalQueueClass) {
    // Six priorities share four queue classes: low falls in with utility, and high with
    // userInitiated.
    const std::vector<std::pair<TaskPriority, DispatchQoS>> table = {
        {TaskPriority::background, DispatchQoS::background}, {TaskPriority::utility, DispatchQoS::utility},
        {TaskPriority::low, DispatchQoS::utility},           {TaskPriority::medium, DispatchQoS::default_},
        {TaskPriority::userInitiated, DispatchQoS::userInitiated},
        {TaskPriority::high, DispatchQoS::userInitiated},
    };
    for (const auto& [priority, qos] : table) {
        EXPECT_EQ(Task::qosForPriority(priority), qos);
        // Plain variables are enough here, because wait() returns only after the body has written
        // them.
        std::string label;
        std::shared_ptr<TaskHandle> seen;
        auto task = Task::detached(priority, [&] {
            label = DispatchQueue::currentLabel();
            seen = Task::current();
        });
        task->wait();
        EXPECT_EQ(task->priority(), priority);
        EXPECT_EQ(label, DispatchQueue::global(qos)->label());
        EXPECT_EQ(seen, task);
    }
}

TEST(TaskTests, RunOnMainHopsToTheMainThreadAndWaits) {
    std::atomic<bool> onMain{false}, sameTask{false}, cancelledInside{false}, afterHop{false};
    auto task = Task::detached(TaskPriority::userInitiated, [&] {
        auto self = Task::current();
        // The task cancels itself before the hop, so that the block on the main thread can show
        // that it sees the same task and its cancelled state.
        self->cancel();
        Task::runOnMain([&] {
            onMain = IsMainThread();
            sameTask = Task::current() == self;
            cancelledInside = Task::isCancelled();
        });
        afterHop = onMain.load();  // the hop has finished when runOnMain returns
    });
    bool finished = false;
    task->whenFinished([&] { finished = true; }, true);
    // Calling task->wait() here instead would deadlock: the body waits for the main thread, which
    // would be waiting for the body.
    serveMainUntil([&] { return finished; });
    EXPECT_TRUE(onMain.load());
    EXPECT_TRUE(sameTask.load());
    EXPECT_TRUE(cancelledInside.load());
    EXPECT_TRUE(afterHop.load());
}

TEST(TaskTests, RunOnMainOnTheMainThreadRunsAtOnce) {
    bool ran = false;
    // The block has to run inline: queuing it and waiting would leave the main thread waiting for
    // itself.
    Task::runOnMain([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(TaskTests, OnMainRunsOnALaterTurnOfTheMainQueue) {
    bool ran = false, onMainThread = false;
    auto task = Task::onMain([&] {
        ran = true;
        onMainThread = IsMainThread();
    });
    EXPECT_FALSE(ran);
    serveMainUntil([&] { return task->isFinished(); });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(onMainThread);
}

TEST(TaskTests, AwaitingAnotherTasksValue) {
    DispatchSemaphore release(0);
    auto producer = Task::detachedValue<int>(TaskPriority::utility, [&] {
        release.wait();
        return 41;
    });
    // The consumer blocks in producer.value() until the gate opens, then turns 41 into 42; -1
    // would mark a missing value.
    auto consumer = Task::detachedValue<int>(TaskPriority::userInitiated, [producer] {
        auto value = producer.value();
        return value ? *value + 1 : -1;
    });
    std::optional<int> delivered;
    bool deliveredOnMain = false;
    // Registered while the producer is still held at the gate, so the callback is stored and
    // delivered later, on the main thread.
    consumer.whenValue(
        [&](std::optional<int> value) {
            delivered = value;
            deliveredOnMain = IsMainThread();
        },
        true);
    EXPECT_FALSE(consumer.handle->isFinished());
    release.signal();
    serveMainUntil([&] { return delivered.has_value(); });
    EXPECT_EQ(*delivered, 42);
    EXPECT_TRUE(deliveredOnMain);
    EXPECT_EQ(consumer.value(), 42);
}

TEST(TaskTests, WhenFinishedAfterTheEndRunsAtOnce) {
    auto task = Task::detached(TaskPriority::background, [] {});
    task->wait();
    bool ran = false;
    // Without the second argument the callback runs inside this call, so `ran` can be read
    // straight after it.
    task->whenFinished([&] { ran = true; });
    EXPECT_TRUE(ran);
}

}  // namespace

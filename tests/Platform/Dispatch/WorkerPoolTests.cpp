#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchGroup.h"
#include "Dispatch/DispatchQueue.h"
#include "Dispatch/DispatchSemaphore.h"
#include "Dispatch/WorkerPool.h"
#include "Platform/Dispatch/MainLoopHelpers.h"

namespace {

// How long a wait may take before the test counts it as a stall (real
// time: a bound on a failing run, never reached by a passing one).
constexpr double kStallSeconds = 60;

TEST(WorkerPoolTests, WorkersBlockedInWaitsDoNotStallNewWork) {
    // More blocks wait than the pool runs at once; only a block queued after
    // them can open the gate.
    const std::size_t waiters = WorkerPool::shared().maxThreads() + 4;
    auto gate = std::make_shared<DispatchSemaphore>(0);
    auto opened = [gate, waiters] {
        for (std::size_t i = 0; i < waiters; ++i) gate->signal();
    };
    auto group = DispatchGroup::create();
    auto queue = DispatchQueue::global();
    for (std::size_t i = 0; i < waiters; ++i) group->async(queue, [gate] { gate->wait(); });
    queue->async(opened);
    bool finished = group->wait(kStallSeconds) == DispatchTimeoutResult::success;
    if (!finished) opened();  // free the stalled workers before failing
    EXPECT_TRUE(finished);
}

TEST(WorkerPoolTests, WorkersWaitingForTheMainQueueDoNotStallNewWork) {
    const std::size_t waiters = WorkerPool::shared().maxThreads() + 4;
    auto group = DispatchGroup::create();
    auto queue = DispatchQueue::global();
    for (std::size_t i = 0; i < waiters; ++i) group->async(queue, [] { DispatchQueue::main()->sync([] {}); });
    // The main thread serves nothing until this block has run.
    DispatchSemaphore ran(0);
    queue->async([&ran] { ran.signal(); });
    bool started = ran.wait(kStallSeconds) == DispatchTimeoutResult::success;
    std::atomic<bool> done{false};
    group->notify(DispatchQueue::main(), [&done] { done = true; });
    zrtest::serveMainUntil([&] { return done.load(); });
    if (!started) ran.wait();
    EXPECT_TRUE(started);
}

TEST(WorkerPoolTests, IdleWorkersEndAfterAWhile) {
    ScopedManualClock clock;
    // A burst that needs eight workers at once.
    constexpr int kBurst = 8;
    auto gate = std::make_shared<DispatchSemaphore>(0);
    std::atomic<int> waiting{0};
    auto group = DispatchGroup::create();
    for (int i = 0; i < kBurst; ++i) {
        group->async(DispatchQueue::global(), [gate, &waiting] {
            ++waiting;
            gate->wait();
        });
    }
    while (waiting < kBurst) std::this_thread::yield();
    for (int i = 0; i < kBurst; ++i) gate->signal();
    group->wait();
    EXPECT_GE(WorkerPool::shared().threadCount(), static_cast<std::size_t>(kBurst));
    clock.advance(WorkerPool::kIdleSeconds / 2);
    EXPECT_GE(WorkerPool::shared().threadCount(), static_cast<std::size_t>(kBurst));  // not idle long enough
    // Each advance wakes the idle workers; they end once they see their
    // idle time up (bounded, in case they never do).
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStallSeconds);
    while (WorkerPool::shared().threadCount() > 0 && std::chrono::steady_clock::now() < giveUp) {
        clock.advance(WorkerPool::kIdleSeconds);
        std::this_thread::yield();
    }
    EXPECT_EQ(WorkerPool::shared().threadCount(), 0u);
}

}  // namespace

// Operation queues: one-at-a-time order, cancellation before and during a
// run, waiting, and the queue's settings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/NSOperationQueue.h"

namespace {

TEST(NSOperationQueue, OneAtATimeRunsEveryOperationInTheOrderAdded) {
    auto queue = NSOperationQueue::create();
    queue->setName("test.serial");
    queue->setQualityOfService(NSQualityOfService::userInitiated);
    queue->setMaxConcurrentOperationCount(1);
    EXPECT_EQ(queue->name(), "test.serial");
    EXPECT_EQ(queue->qualityOfService(), NSQualityOfService::userInitiated);
    EXPECT_EQ(static_cast<long>(NSQualityOfService::userInitiated), 25);
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 1);

    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0}, most{0};
    for (int i = 0; i < 20; ++i)
        queue->addOperationWithBlock([&, i] {
            int now = ++running;
            most = std::max(most.load(), now);
            std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --running;
        });
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue->operationCount(), 0u);
    EXPECT_EQ(most.load(), 1);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(order, expected);
}

TEST(NSOperationQueue, CancelledOperationsFinishWithoutRunningAndRunningOnesSeeTheMark) {
    auto queue = NSOperationQueue::create();
    queue->setMaxConcurrentOperationCount(1);
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false, release = false, sawCancel = false;
    auto blocker = NSBlockOperation::create();
    std::weak_ptr<NSBlockOperation> weak = blocker;
    blocker->addExecutionBlock([&] {
        std::unique_lock lock(mutex);
        started = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        auto self = weak.lock();
        sawCancel = self && self->isCancelled();
    });
    std::atomic<bool> laterRan{false};
    auto later = NSBlockOperation::blockOperationWithBlock([&] { laterRan = true; });
    queue->addOperation(blocker);
    queue->addOperation(later);
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return started; });
    }
    EXPECT_TRUE(blocker->isExecuting());
    later->cancel();
    blocker->cancel();
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(laterRan);
    EXPECT_TRUE(later->isFinished());
    EXPECT_TRUE(blocker->isFinished());
    // A finished operation is not run again.
    queue->addOperation(later);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(laterRan);
}

TEST(NSOperationQueue, OperationsOutliveTheirQueueAndCancelAllMarksEveryOne) {
    std::atomic<int> ran{0};
    std::mutex mutex;
    std::condition_variable cv;
    {
        auto queue = NSOperationQueue::create();
        queue->setMaxConcurrentOperationCount(0);  // counts as one
        for (int i = 0; i < 5; ++i)
            queue->addOperationWithBlock([&] {
                std::lock_guard lock(mutex);
                ++ran;
                cv.notify_all();
            });
    }
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return ran == 5; }));
    }

    auto queue = NSOperationQueue::create();
    queue->setMaxConcurrentOperationCount(1);
    std::atomic<bool> go{false};
    queue->addOperationWithBlock([&] {
        while (!go) std::this_thread::yield();
    });
    auto waiting = NSBlockOperation::blockOperationWithBlock([&] { ++ran; });
    queue->addOperation(waiting);
    queue->cancelAllOperations();
    go = true;
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_EQ(ran.load(), 5);
}

}  // namespace

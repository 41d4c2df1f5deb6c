/*
 * Collects blocks from other threads in a FIFO and runs them on the main thread. enqueue() appends
 * and calls the wake handler; drain() then takes blocks off one by one, driven by a run loop or by
 * park(). A sync from another thread travels through the same FIFO and blocks its caller until it
 * has run. mutex_ guards the deque and both handlers and is not held while a block or handler
 * runs.
 */
#include "Dispatch/MainQueue.h"

#include <cstdio>
#include <cstdlib>

#include "Dispatch/BlockingRegion.h"
#include "Dispatch/ClockWait.h"
#include "Dispatch/DispatchContext.h"

std::shared_ptr<MainQueue> MainQueue::shared() {
    // Never destroyed: blocks may still be queued from other threads while
    // the process exits.
    static auto* queue = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
    return *queue;
}

MainQueue::MainQueue() : DispatchQueue("main-thread", DispatchQoS::userInteractive) {}

void MainQueue::enqueue(Block block) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
        // Copied under the lock and called after it, so the handler can use this queue, for
        // example hasWork(), without deadlocking.
        wake = wake_;
    }
    changed_.notify_all();
    if (wake) wake();
}

bool MainQueue::popFront(Block& block) {
    std::lock_guard lock(mutex_);
    if (blocks_.empty()) return false;
    block = std::move(blocks_.front());
    blocks_.pop_front();
    return true;
}

int MainQueue::drain() {
    std::size_t waiting;
    {
        std::lock_guard lock(mutex_);
        // Bounds the pass: with 3 blocks waiting, one added by the first of them is left for the
        // next drain, so self-requeueing blocks cannot hold the loop.
        waiting = blocks_.size();
    }
    // One block at a time from the shared FIFO, so that a block which spins a
    // nested run loop keeps the order of the blocks behind it.
    int ran = 0;
    for (std::size_t i = 0; i < waiting; ++i) {
        Block block;
        // A nested drain may already have taken some of the counted blocks.
        if (!popFront(block)) break;
        dispatch_context::QueueScope scope(this);
        block();
        ++ran;
    }
    return ran;
}

bool MainQueue::hasWork() const {
    std::lock_guard lock(mutex_);
    return !blocks_.empty();
}

void MainQueue::setWakeHandler(std::function<void()> wake) {
    {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }
    changed_.notify_all();
}

void MainQueue::setRunner(std::function<void()> runner) {
    {
        std::lock_guard lock(mutex_);
        runner_ = std::move(runner);
    }
    changed_.notify_all();
}

void MainQueue::runSync(const Block& block) {
    // On the main thread the block runs at once, ahead of blocks still queued; waiting for the
    // FIFO here would deadlock.
    if (IsMainThread()) {
        dispatch_context::QueueScope scope(this);
        block();
        return;
    }
    struct Done {
        std::shared_ptr<WaitPoint> point = WaitPoint::create();
        bool finished = false;
    };
    auto done = std::make_shared<Done>();
    // The block can be captured by reference because the caller stays until it has finished. Done
    // is shared, so its mutex outlives the caller's return while this side is still unlocking.
    enqueue([done, &block] {
        block();
        std::lock_guard lock(done->point->mutex);
        done->finished = true;
        done->point->condition.notify_all();
    });
    BlockingRegion blocking;
    std::unique_lock lock(done->point->mutex);
    done->point->condition.wait(lock, [&] { return done->finished; });
}

void MainQueue::park() {
    if (!IsMainThread()) {
        std::fputs("dispatchMain called off the main thread\n", stderr);
        std::abort();
    }
    for (;;) {
        std::function<void()> runner;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return runner_ || !blocks_.empty(); });
            runner = runner_;
        }
        // An installed runner takes precedence over draining, and is called again whenever it
        // returns.
        if (runner) {
            runner();
        } else {
            // No run loop exists, so the main queue is all there is to serve.
            drain();
        }
    }
}

/*
 * Serializes blocks by passing around one ownership flag, owned_, instead of tying up a thread.
 * Whoever sets it, a drain on the worker pool or a caller of sync, is the only one to run blocks
 * until the flag is cleared or handed on. Async blocks and waiting sync callers share one FIFO,
 * which keeps their order. The concurrent queue has no such state and passes its blocks straight
 * to the pool.
 */
#include "Dispatch/SerialQueue.h"

#include <cstdio>
#include <cstdlib>

#include "Dispatch/BlockingRegion.h"
#include "Dispatch/DispatchContext.h"
#include "Dispatch/WorkerPool.h"

namespace {
// Blocks run per turn on a worker before the queue yields it to other work.
constexpr int kBatch = 64;
}  // namespace

SerialQueue::SerialQueue(std::string label, DispatchQoS qos) : DispatchQueue(std::move(label), qos) {}

void SerialQueue::enqueue(Block block) {
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        entries_.emplace_back(std::move(block));
        // Only the change from free to owned submits a drain, so two drains cannot overlap.
        if (!owned_) {
            owned_ = true;
            start = true;
        }
    }
    if (start) scheduleDrain();
}

void SerialQueue::scheduleDrain() {
    // The captured pointer keeps the queue alive until the drain has run.
    auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
    WorkerPool::shared().submit(qos(), [self] { self->drain(); });
}

void SerialQueue::drain() {
    for (int ran = 0; ran < kBatch; ++ran) {
        Entry entry;
        {
            std::lock_guard lock(mutex_);
            if (entries_.empty()) {
                // Cleared under the lock that found the FIFO empty, so a block added next sees a
                // free queue and starts a new drain.
                owned_ = false;
                return;
            }
            entry = std::move(entries_.front());
            entries_.pop_front();
        }
        if (auto* turn = std::get_if<std::shared_ptr<SyncTurn>>(&entry)) {
            // Ownership passes to the waiting caller, which releases it.
            auto& point = (*turn)->point;
            std::lock_guard lock(point->mutex);
            (*turn)->granted = true;
            point->condition.notify_all();
            return;
        }
        dispatch_context::QueueScope scope(this);
        std::get<Block>(entry)();
    }
    // Still owned here: 100 queued blocks run as a turn of 64 and, after other pool work has had a
    // chance, one of 36.
    scheduleDrain();
}

void SerialQueue::release() {
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        if (entries_.empty()) {
            owned_ = false;
        } else {
            // owned_ stays set and passes to the new drain, so no newcomer can overtake the
            // waiting entries.
            more = true;
        }
    }
    if (more) scheduleDrain();
}

void SerialQueue::runSync(const Block& block) {
    if (dispatch_context::contains(this)) {
        std::fprintf(stderr, "sync onto serial queue \"%s\" from its own block would deadlock\n", label().c_str());
        std::abort();
    }
    std::shared_ptr<SyncTurn> turn;
    {
        std::lock_guard lock(mutex_);
        // A free queue is taken directly, without a pool hop; otherwise the caller lines up behind
        // the earlier entries.
        if (!owned_) {
            owned_ = true;
        } else {
            turn = std::make_shared<SyncTurn>();
            entries_.emplace_back(turn);
        }
    }
    if (turn) {
        BlockingRegion blocking;
        std::unique_lock lock(turn->point->mutex);
        turn->point->condition.wait(lock, [&] { return turn->granted; });
    }
    {
        dispatch_context::QueueScope scope(this);
        block();
    }
    release();
}

ConcurrentQueue::ConcurrentQueue(std::string label, DispatchQoS qos) : DispatchQueue(std::move(label), qos) {}

void ConcurrentQueue::enqueue(Block block) {
    auto self = shared_from_this();
    WorkerPool::shared().submit(qos(), [self, block = std::move(block)] {
        dispatch_context::QueueScope scope(self.get());
        block();
    });
}

void ConcurrentQueue::runSync(const Block& block) {
    // Needs no turn, so it runs directly on the calling thread.
    dispatch_context::QueueScope scope(this);
    block();
}

#pragma once
// A labelled serial queue: one block at a time, in the order they came, on
// the worker pool. A sync runs on the caller's thread once the queue has
// handed it ownership, so a waiting caller never holds a worker.

#include <deque>
#include <memory>
#include <mutex>
#include <variant>

#include "Dispatch/ClockWait.h"
#include "Dispatch/DispatchQueue.h"

class SerialQueue final : public DispatchQueue {
public:
    SerialQueue(std::string label, DispatchQoS qos);

protected:
    void enqueue(Block block) override;
    void runSync(const Block& block) override;

private:
    // A caller of sync waiting for its turn.
    struct SyncTurn {
        std::shared_ptr<WaitPoint> point = WaitPoint::create();
        bool granted = false;
    };
    using Entry = std::variant<Block, std::shared_ptr<SyncTurn>>;

    void scheduleDrain();
    void drain();
    // Gives up ownership after a sync, or hands it to the pool when blocks
    // are waiting.
    void release();

    std::mutex mutex_;
    std::deque<Entry> entries_;
    bool owned_ = false;
};

// A labelled concurrent queue (the global queues are of this kind): blocks
// run in parallel on the worker pool.
class ConcurrentQueue final : public DispatchQueue {
public:
    ConcurrentQueue(std::string label, DispatchQoS qos);

protected:
    void enqueue(Block block) override;
    void runSync(const Block& block) override;
};

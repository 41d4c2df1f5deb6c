#pragma once
// The one timer thread behind asyncAfter: it hands each block to its queue
// when the process clock reaches the block's deadline. When a manual clock is
// advanced, due blocks are handed over before `advance` returns.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Clock;
class DispatchQueue;

class DispatchTimers {
public:
    static DispatchTimers& shared();

    void schedule(double seconds, std::shared_ptr<DispatchQueue> queue, std::function<void()> block);
    // At `deadline` on the current clock's monotonic scale (at once when
    // it has passed): unlike a delay, it does not move later when the
    // caller is held up before it schedules.
    void scheduleAt(double deadline, std::shared_ptr<DispatchQueue> queue, std::function<void()> block);

private:
    struct Entry {
        const Clock* clock;
        double deadline;
        std::uint64_t sequence;
        std::shared_ptr<DispatchQueue> queue;
        std::function<void()> block;
    };
    DispatchTimers();
    void threadLoop();
    // Queues every due block; returns the seconds to the next deadline (< 0
    // when there is none).
    double fireDue();
    void rebase(const Clock& clock);

    // Held for a whole firing pass, so that a pass on the advancing thread
    // returns only after a concurrent pass has queued what it took.
    std::mutex firingMutex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;  // a heap, earliest deadline on top
    std::uint64_t nextSequence_ = 0;
    std::uint64_t generation_ = 0;
};

/*
 * Keeps pending blocks in a heap of clock deadlines and hands each to its queue when due; no block
 * runs here. Scheduling adds an entry and wakes the timer thread, which fires what is due and then
 * sleeps until the next deadline or a change of generation_. The clock listener runs the same
 * firing pass on the thread that calls it. Where both locks are needed, firingMutex_ is taken
 * before mutex_.
 */
#include "Dispatch/DispatchTimers.h"

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <thread>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"

namespace {
// Heap order: the earliest deadline (then the earliest scheduled) on top.
struct Later {
    template <class E>
    bool operator()(const E& a, const E& b) const {
        // The standard heap functions keep the largest element in front, so "later" has to compare
        // as less. With equal deadlines, sequence 3 comes out before sequence 4.
        if (a.deadline != b.deadline) return a.deadline > b.deadline;
        return a.sequence > b.sequence;
    }
};
}  // namespace

DispatchTimers& DispatchTimers::shared() {
    // Not deleted, because the detached thread and the clock listener keep using `this`.
    static DispatchTimers* timers = new DispatchTimers();
    return *timers;
}

DispatchTimers::DispatchTimers() {
    Clock::addListener([this] {
        // Fires first, so due blocks are queued before the listener returns; the new generation
        // then makes the thread work out its wait again.
        fireDue();
        {
            std::lock_guard lock(mutex_);
            ++generation_;
        }
        changed_.notify_all();
    });
    std::thread([this] { threadLoop(); }).detach();
}

void DispatchTimers::schedule(double seconds, std::shared_ptr<DispatchQueue> queue, std::function<void()> block) {
    scheduleAt(Clock::current().monotonic() + seconds, std::move(queue), std::move(block));
}

void DispatchTimers::scheduleAt(double deadline, std::shared_ptr<DispatchQueue> queue, std::function<void()> block) {
    Clock& clock = Clock::current();
    bool due;
    {
        std::lock_guard lock(mutex_);
        // A deadline equal to the present time counts as due and bypasses the heap.
        due = deadline <= clock.monotonic();
        if (!due) {
            entries_.push_back(Entry{&clock, deadline, nextSequence_++, std::move(queue), std::move(block)});
            std::push_heap(entries_.begin(), entries_.end(), Later{});
            ++generation_;
        }
    }
    if (due) {
        queue->async(std::move(block));
        return;
    }
    changed_.notify_all();
}

// The caller holds mutex_. With deadline 12 on an old clock standing at 9, 3 seconds are left, so
// a new clock at 100 gives 103.
void DispatchTimers::rebase(const Clock& clock) {
    // Deadlines set on a clock that has since been replaced keep the time
    // they had left on it (a retired clock no longer moves).
    bool changed = false;
    for (auto& entry : entries_) {
        if (entry.clock == &clock) continue;
        double left = entry.deadline - entry.clock->monotonic();
        entry.clock = &clock;
        entry.deadline = clock.monotonic() + left;
        changed = true;
    }
    if (changed) std::make_heap(entries_.begin(), entries_.end(), Later{});
}

double DispatchTimers::fireDue() {
    std::lock_guard firing(firingMutex_);
    std::vector<Entry> due;
    double next = -1;
    {
        std::lock_guard lock(mutex_);
        Clock& clock = Clock::current();
        rebase(clock);
        double now = clock.monotonic();
        while (!entries_.empty() && entries_.front().deadline <= now) {
            std::pop_heap(entries_.begin(), entries_.end(), Later{});
            due.push_back(std::move(entries_.back()));
            entries_.pop_back();
        }
        if (!entries_.empty()) next = entries_.front().deadline - now;
    }
    // Queued in deadline order after mutex_ is released, but still under firingMutex_.
    for (auto& entry : due) entry.queue->async(std::move(entry.block));
    return next;
}

void DispatchTimers::threadLoop() {
    pthread_setname_np(pthread_self(), "zr.timers");
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard lock(mutex_);
            // Read before the pass, so an entry added during it makes the wait below return at
            // once instead of being missed.
            seen = generation_;
        }
        double next = fireDue();
        std::unique_lock lock(mutex_);
        auto changed = [&] { return generation_ != seen; };
        if (next < 0 || Clock::current().isManual()) {
            // A manual clock moves only through advance, whose listener queues
            // what became due; this thread just waits for new entries.
            changed_.wait(lock, changed);
        } else {
            changed_.wait_for(lock, std::chrono::duration<double>(next), changed);
        }
    }
}

/*
 * Counts outstanding work and, when the count falls to zero, wakes waiters and queues the stored
 * notifications. The count and notifications are guarded by the mutex of the WaitPoint, which wait
 * also blocks on.
 */
#include "Dispatch/DispatchGroup.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Dispatch/ClockWait.h"

// Shared with the blocks that async queues, so they can still leave after the DispatchGroup itself
// is gone.
struct DispatchGroup::State {
    std::shared_ptr<WaitPoint> point = WaitPoint::create();
    long count = 0;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, DispatchQueue::Block>> notifications;

    void leave() {
        decltype(notifications) ready;
        {
            std::lock_guard lock(point->mutex);
            if (count == 0) {
                std::fputs("DispatchGroup: leave without a matching enter\n", stderr);
                std::abort();
            }
            if (--count > 0) return;
            ready.swap(notifications);
            point->condition.notify_all();
        }
        // Queued after unlocking, so no queue code runs while the group's mutex is held.
        for (auto& [queue, block] : ready) queue->async(std::move(block));
    }
};

std::shared_ptr<DispatchGroup> DispatchGroup::create() { return std::make_shared<DispatchGroup>(); }

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

DispatchGroup::~DispatchGroup() = default;

void DispatchGroup::enter() {
    std::lock_guard lock(state_->point->mutex);
    ++state_->count;
}

void DispatchGroup::leave() { state_->leave(); }

void DispatchGroup::async(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block) {
    if (!queue || !block) return;
    // Entered before queuing: otherwise a wait right after async could see a count of 0 and return
    // before the block had run.
    enter();
    queue->async([state = state_, block = std::move(block)] {
        block();
        state->leave();
    });
}

DispatchTimeoutResult DispatchGroup::wait(double seconds) {
    std::unique_lock lock(state_->point->mutex);
    bool empty = waitOnClock(state_->point, lock, seconds, [this] { return state_->count == 0; });
    return empty ? DispatchTimeoutResult::success : DispatchTimeoutResult::timedOut;
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Block block) {
    if (!queue || !block) return;
    {
        std::lock_guard lock(state_->point->mutex);
        // Checking and storing under one lock keeps the last leave from slipping in between, which
        // would strand the block in the list.
        if (state_->count > 0) {
            state_->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

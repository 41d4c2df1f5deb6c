/*
 * Runs a block at most once per perform() and lets other threads wait for it or be notified
 * through a queue. The flags and the pending notifications are guarded by the wait point's mutex,
 * whose condition wakes waiters on completion and on cancellation. The block and the notifications
 * are started outside that lock.
 */
#include "Dispatch/DispatchWorkItem.h"

#include <utility>
#include <vector>

#include "Dispatch/ClockWait.h"
#include "Dispatch/DispatchQueue.h"

struct DispatchWorkItem::State {
    std::shared_ptr<WaitPoint> point = WaitPoint::create();
    bool running = false;
    bool done = false;
    std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> notifications;
};

DispatchWorkItem::DispatchWorkItem(std::function<void()> block)
    : block_(std::move(block)), state_(std::make_shared<State>()) {}

void DispatchWorkItem::perform() {
    bool run = false;
    {
        std::lock_guard lock(state_->point->mutex);
        // Checked and marked running under one lock, so a concurrent cancel() either stops the
        // block or finds it already running.
        if (!cancelled_.load()) {
            state_->running = true;
            run = true;
        }
    }
    if (run && block_) block_();
    decltype(state_->notifications) notifications;
    {
        std::lock_guard lock(state_->point->mutex);
        state_->running = false;
        state_->done = true;
        // Taken in the same step that sets done, so a notify() coming later queues its block
        // itself.
        notifications.swap(state_->notifications);
        state_->point->condition.notify_all();
    }
    for (auto& [queue, block] : notifications) queue->async(std::move(block));
}

void DispatchWorkItem::cancel() {
    std::lock_guard lock(state_->point->mutex);
    cancelled_.store(true);
    state_->point->condition.notify_all();
}

void DispatchWorkItem::wait() { wait(-1); }

DispatchTimeoutResult DispatchWorkItem::wait(double seconds) {
    std::unique_lock lock(state_->point->mutex);
    bool finished = waitOnClock(state_->point, lock, seconds, [this] {
        // A cancelled item ends the wait even if perform() has not been called yet.
        return state_->done || (cancelled_.load() && !state_->running);
    });
    return finished ? DispatchTimeoutResult::success : DispatchTimeoutResult::timedOut;
}

void DispatchWorkItem::notify(const std::shared_ptr<DispatchQueue>& queue, std::function<void()> block) {
    if (!queue || !block) return;
    {
        std::lock_guard lock(state_->point->mutex);
        if (!state_->done) {
            state_->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

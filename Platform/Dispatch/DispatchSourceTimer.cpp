#include "Dispatch/DispatchSourceTimer.h"

#include <cmath>
#include <mutex>

#include "Dispatch/ClockWait.h"
#include "Dispatch/DispatchTimers.h"

struct DispatchSourceTimer::State {
    std::mutex mutex;
    DispatchQueue::Block handler;
    DispatchQueue::Block cancelHandler;
    bool scheduled = false;
    ClockDeadline deadline;
    double interval = 0;
    double leeway = 0;
    int suspendCount = 1;
    bool cancelled = false;
    // Bumped by every schedule, resume and cancel, so that a firing armed
    // before is stale and does nothing: only the latest arming delivers.
    unsigned long generation = 0;
};

std::shared_ptr<DispatchSourceTimer> DispatchSourceTimer::create(std::shared_ptr<DispatchQueue> queue) {
    return std::make_shared<DispatchSourceTimer>(std::move(queue));
}

DispatchSourceTimer::DispatchSourceTimer(std::shared_ptr<DispatchQueue> queue)
    : queue_(queue ? std::move(queue) : DispatchQueue::global()), state_(std::make_unique<State>()) {}

DispatchSourceTimer::~DispatchSourceTimer() = default;

void DispatchSourceTimer::schedule(double deadline, double interval, double leeway) {
    std::unique_lock lock(state_->mutex);
    if (state_->cancelled) return;
    state_->deadline = ClockDeadline(deadline > 0 ? deadline : 0);
    state_->interval = interval > 0 ? interval : 0;
    state_->leeway = leeway > 0 ? leeway : 0;
    state_->scheduled = true;
    ++state_->generation;
    if (state_->suspendCount == 0) arm(lock);
}

void DispatchSourceTimer::arm(std::unique_lock<std::mutex>& lock) {
    double delay = state_->deadline.secondsLeft();
    unsigned long generation = state_->generation;
    lock.unlock();
    // The pending firing keeps the source alive, as a resumed source is kept
    // by the system until cancelled.
    auto self = shared_from_this();
    DispatchTimers::shared().schedule(delay, queue_, [self, generation] { self->deliver(generation); });
    lock.lock();
}

void DispatchSourceTimer::deliver(unsigned long generation) {
    DispatchQueue::Block handler;
    {
        std::unique_lock lock(state_->mutex);
        // A firing that comes due while suspended waits for resume, which
        // arms again from the same deadline.
        if (state_->cancelled || generation != state_->generation || state_->suspendCount > 0) return;
        handler = state_->handler;
        if (state_->interval > 0) {
            // The next firing stays on the interval grid; firings missed
            // meanwhile are merged into this one.
            ClockDeadline& deadline = state_->deadline;
            double late = -deadline.secondsLeft();
            double steps = late < state_->interval ? 1 : std::floor(late / state_->interval) + 1;
            deadline.moveBy(steps * state_->interval);
            while (deadline.secondsLeft() <= 0) deadline.moveBy(state_->interval);
            arm(lock);
        } else {
            state_->scheduled = false;
        }
    }
    if (handler) handler();
}

void DispatchSourceTimer::setEventHandler(DispatchQueue::Block handler) {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) state_->handler = std::move(handler);
}

void DispatchSourceTimer::setCancelHandler(DispatchQueue::Block handler) {
    std::lock_guard lock(state_->mutex);
    if (!state_->cancelled) state_->cancelHandler = std::move(handler);
}

void DispatchSourceTimer::resume() {
    std::unique_lock lock(state_->mutex);
    if (state_->suspendCount == 0 || --state_->suspendCount > 0 || state_->cancelled) return;
    if (!state_->scheduled) return;
    // Firings armed before the suspension may still be pending; they go
    // stale here, so the source fires once per interval however often it
    // was suspended. A deadline that passed meanwhile fires at once, all the
    // missed firings merged into one.
    ++state_->generation;
    arm(lock);
}

void DispatchSourceTimer::suspend() {
    std::lock_guard lock(state_->mutex);
    ++state_->suspendCount;
}

void DispatchSourceTimer::cancel() {
    DispatchQueue::Block handler;
    DispatchQueue::Block cancelHandler;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->cancelled = true;
        ++state_->generation;
        handler.swap(state_->handler);
        cancelHandler.swap(state_->cancelHandler);
    }
    if (cancelHandler) queue_->async(std::move(cancelHandler));
}

bool DispatchSourceTimer::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

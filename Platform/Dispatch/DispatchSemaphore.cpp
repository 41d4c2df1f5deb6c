/*
 * Keeps the available units in value under the WaitPoint's mutex: signal adds one and wakes a
 * waiter if there is one, wait takes one.
 */
#include "Dispatch/DispatchSemaphore.h"

#include "Dispatch/ClockWait.h"

struct DispatchSemaphore::State {
    std::shared_ptr<WaitPoint> point = WaitPoint::create();
    long value = 0;
    long waiters = 0;
};

DispatchSemaphore::DispatchSemaphore(long value) : state_(std::make_shared<State>()) { state_->value = value; }

DispatchSemaphore::~DispatchSemaphore() = default;

bool DispatchSemaphore::signal() {
    std::lock_guard lock(state_->point->mutex);
    ++state_->value;
    if (state_->waiters == 0) return false;
    state_->point->condition.notify_one();
    return true;
}

DispatchTimeoutResult DispatchSemaphore::wait(double seconds) {
    std::unique_lock lock(state_->point->mutex);
    ++state_->waiters;
    bool got = waitOnClock(state_->point, lock, seconds, [this] { return state_->value > 0; });
    --state_->waiters;
    if (!got) return DispatchTimeoutResult::timedOut;
    // waitOnClock returns with the lock held, so no other thread can take the unit between the
    // check and this decrement.
    --state_->value;
    return DispatchTimeoutResult::success;
}

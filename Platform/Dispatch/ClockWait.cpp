/*
 * Breaks a timed wait into single blocking steps on the process clock. waitOnClock registers a
 * ClockWakeRegistration, makes a ClockDeadline and calls waitStep until its predicate holds or the
 * deadline has passed.
 */
#include "Dispatch/ClockWait.h"

#include <chrono>

#include "Dispatch/Clock.h"

namespace clockwait_detail {

ClockWakeRegistration::ClockWakeRegistration(const std::shared_ptr<WaitPoint>& point) {
    std::weak_ptr<WaitPoint> weak = point;
    token_ = Clock::addListener([weak] {
        if (auto strong = weak.lock()) {
            // Taking the mutex orders this wake-up after the waiter's check.
            std::lock_guard guard(strong->mutex);
            strong->condition.notify_all();
        }
    });
}

ClockWakeRegistration::~ClockWakeRegistration() { Clock::removeListener(token_); }

bool waitStep(ClockDeadline& deadline, WaitPoint& point, std::unique_lock<std::mutex>& lock) {
    double left = deadline.secondsLeft();
    if (left <= 0) return false;
    if (Clock::current().isManual()) {
        // Real time says nothing about a manual clock, so only a notification ends this wait; the
        // caller then checks again.
        point.condition.wait(lock);
    } else {
        point.condition.wait_for(lock, std::chrono::duration<double>(left));
    }
    return true;
}

}  // namespace clockwait_detail

ClockDeadline::ClockDeadline(double secondsFromNow) {
    Clock& clock = Clock::current();
    clock_ = &clock;
    deadline_ = clock.monotonic() + secondsFromNow;
}

void ClockDeadline::follow() {
    Clock& clock = Clock::current();
    if (&clock == clock_) return;
    // A retired clock stays alive and no longer moves.
    double left = deadline_ - static_cast<const Clock*>(clock_)->monotonic();
    clock_ = &clock;
    // With a deadline of 1010 and the old clock at 1004, 6 seconds are left; a new clock reading
    // 50 gets the deadline 56.
    deadline_ = clock.monotonic() + left;
}

double ClockDeadline::secondsLeft() {
    follow();
    return deadline_ - static_cast<const Clock*>(clock_)->monotonic();
}

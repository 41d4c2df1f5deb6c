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

Deadline::Deadline(double seconds) {
    Clock& clock = Clock::current();
    clock_ = &clock;
    deadline_ = clock.monotonic() + seconds;
}

bool Deadline::waitStep(WaitPoint& point, std::unique_lock<std::mutex>& lock) {
    Clock& clock = Clock::current();
    if (&clock != clock_) {
        // The clock was replaced mid-wait: keep the time that was left on the
        // old one (a retired clock stays alive and no longer moves).
        double left = deadline_ - static_cast<const Clock*>(clock_)->monotonic();
        clock_ = &clock;
        deadline_ = clock.monotonic() + left;
    }
    double left = deadline_ - clock.monotonic();
    if (left <= 0) return false;
    if (clock.isManual()) {
        point.condition.wait(lock);
    } else {
        point.condition.wait_for(lock, std::chrono::duration<double>(left));
    }
    return true;
}

}  // namespace clockwait_detail

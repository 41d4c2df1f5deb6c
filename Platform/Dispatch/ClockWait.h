#pragma once
// Timed waits on the process clock: a condition that also wakes when a manual
// clock is advanced, so that waits with a timeout never sleep in tests.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "Dispatch/BlockingRegion.h"

// The mutex and condition of one waitable thing. Shared, so that a clock
// listener can outlive the waiter without touching freed memory.
struct WaitPoint {
    std::mutex mutex;
    std::condition_variable condition;
    static std::shared_ptr<WaitPoint> create() { return std::make_shared<WaitPoint>(); }
};

// Waits, with `lock` held on `point->mutex`, until `ready()` holds or
// `seconds` have passed on the process clock (`seconds` < 0 waits for ever).
// Returns whether `ready()` held in the end. On a manual clock the wait has no
// real timeout: it re-checks whenever the clock moves.
template <class Ready>
bool waitOnClock(const std::shared_ptr<WaitPoint>& point, std::unique_lock<std::mutex>& lock, double seconds,
                 Ready ready);

// A point on the process clock's monotonic scale, some seconds from when it
// was made. When the process clock is replaced, the time that was left on
// the old one is kept.
class ClockDeadline {
public:
    explicit ClockDeadline(double secondsFromNow = 0);
    // Seconds until the deadline on the current clock (negative once passed).
    double secondsLeft();
    void moveBy(double seconds) { deadline_ += seconds; }

private:
    void follow();
    const void* clock_;
    double deadline_;
};

namespace clockwait_detail {
// Wakes `point` whenever the process clock moves or is replaced.
class ClockWakeRegistration {
public:
    explicit ClockWakeRegistration(const std::shared_ptr<WaitPoint>& point);
    ~ClockWakeRegistration();
    ClockWakeRegistration(const ClockWakeRegistration&) = delete;
    ClockWakeRegistration& operator=(const ClockWakeRegistration&) = delete;

private:
    int token_;
};

// Blocks until woken or `deadline`; returns false when it had passed.
bool waitStep(ClockDeadline& deadline, WaitPoint& point, std::unique_lock<std::mutex>& lock);
}  // namespace clockwait_detail

template <class Ready>
bool waitOnClock(const std::shared_ptr<WaitPoint>& point, std::unique_lock<std::mutex>& lock, double seconds,
                 Ready ready) {
    if (ready()) return true;
    BlockingRegion blocking;
    if (seconds < 0) {
        point->condition.wait(lock, ready);
        return true;
    }
    clockwait_detail::ClockWakeRegistration wake(point);
    ClockDeadline deadline(seconds);
    while (!ready()) {
        if (!clockwait_detail::waitStep(deadline, *point, lock)) return ready();
    }
    return true;
}

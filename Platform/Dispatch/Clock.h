#pragma once
// The one clock behind timers, delays and dates; tests swap in a ManualClock.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale; only differences are meaningful.
    virtual double monotonic() const = 0;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual double wallTime() const = 0;
    // True when time only moves when a test says so: waiters must then not
    // sleep for real but wait for `advance` (or another wake-up).
    virtual bool isManual() const { return false; }

    // Called (on the advancing thread) every time a manual clock moves or a
    // clock is installed, so that sleeping run loops and timer threads
    // re-check their deadlines. Listeners belong to the process, not to one
    // clock, so they survive a test swapping clocks. A listener may still be
    // called once while it is being removed: capture state weakly.
    using Listener = std::function<void()>;
    static int addListener(Listener listener);
    static void removeListener(int token);

    static Clock& current();
    // Installs `clock` as the process clock (nullptr restores the system clock).
    static void install(std::shared_ptr<Clock> clock);

protected:
    static void notifyListeners();
};

class SystemClock final : public Clock {
public:
    double monotonic() const override;
    double wallTime() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double wallStart = 1.8e9);
    double monotonic() const override;
    double wallTime() const override;
    bool isManual() const override { return true; }
    // Moves time forward by `seconds` (never backwards) and wakes waiters.
    void advance(double seconds);
    // Steps only the wall time, either way, as a clock adjustment does;
    // monotonic time does not move.
    void stepWallTime(double seconds);

private:
    mutable std::mutex mutex_;
    double elapsed_ = 0;
    double wallStart_;
};

// Installs a fresh ManualClock for the lifetime of a test scope.
class ScopedManualClock {
public:
    ScopedManualClock();
    ~ScopedManualClock();
    ManualClock& clock() { return *clock_; }
    void advance(double seconds) { clock_->advance(seconds); }

private:
    std::shared_ptr<ManualClock> clock_;
};

/*
 * Supplies the process-wide clock, the listeners told when time jumps, and a manual clock that
 * moves only on request. The current clock and the listener list share one state object but have
 * separate mutexes. install, advance and stepWallTime each change their data under a lock, release
 * it and then call notifyListeners, so a listener can read the new time without deadlock.
 */
#include "Dispatch/Clock.h"

#include <atomic>
#include <ctime>

namespace {
// Never destroyed: worker and timer threads read the clock and call the
// listeners while the process exits.
struct ClockState {
    std::mutex clockMutex;
    std::shared_ptr<Clock> clock;
    // A replaced clock stays alive: waiters may still hold a reference.
    std::vector<std::shared_ptr<Clock>> retired;
    std::mutex listenersMutex;
    std::vector<std::pair<int, Clock::Listener>> listeners;
    int nextToken = 1;
};

ClockState& state() {
    static ClockState* state = new ClockState();
    return *state;
}

double readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
}  // namespace

int Clock::addListener(Listener listener) {
    ClockState& s = state();
    std::lock_guard lock(s.listenersMutex);
    int token = s.nextToken++;
    s.listeners.emplace_back(token, std::move(listener));
    return token;
}

void Clock::removeListener(int token) {
    ClockState& s = state();
    std::lock_guard lock(s.listenersMutex);
    std::erase_if(s.listeners, [token](const auto& entry) { return entry.first == token; });
}

// Calls a copy of the list with the mutex released, so a listener may itself add or remove
// listeners. One removed after the copy was taken is still called in this round.
void Clock::notifyListeners() {
    ClockState& s = state();
    std::vector<Listener> copy;
    {
        std::lock_guard lock(s.listenersMutex);
        for (auto& entry : s.listeners) copy.push_back(entry.second);
    }
    for (auto& listener : copy) listener();
}

Clock& Clock::current() {
    ClockState& s = state();
    std::lock_guard lock(s.clockMutex);
    if (!s.clock) s.clock = std::make_shared<SystemClock>();
    // The reference outlives the lock because install moves a replaced clock to retired instead of
    // dropping it.
    return *s.clock;
}

void Clock::install(std::shared_ptr<Clock> clock) {
    {
        ClockState& s = state();
        std::lock_guard lock(s.clockMutex);
        if (s.clock) s.retired.push_back(s.clock);
        s.clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
    }
    // Told outside the clock lock: listeners call Clock::current().
    notifyListeners();
}

double SystemClock::monotonic() const { return readClock(CLOCK_MONOTONIC); }
double SystemClock::wallTime() const { return readClock(CLOCK_REALTIME); }

ManualClock::ManualClock(double wallStart) : wallStart_(wallStart) {}

double ManualClock::monotonic() const {
    std::lock_guard lock(mutex_);
    // The scale starts at 1000, so a fresh clock after advance(2.5) reads 1002.5.
    return 1000.0 + elapsed_;
}

double ManualClock::wallTime() const {
    std::lock_guard lock(mutex_);
    return wallStart_ + elapsed_;
}

void ManualClock::advance(double seconds) {
    {
        std::lock_guard lock(mutex_);
        // Zero, negative and NaN amounts leave the time as it is, yet listeners are still told.
        if (seconds > 0) elapsed_ += seconds;
    }
    notifyListeners();
}

void ManualClock::stepWallTime(double seconds) {
    {
        std::lock_guard lock(mutex_);
        wallStart_ += seconds;
    }
    notifyListeners();
}

ScopedManualClock::ScopedManualClock() : clock_(std::make_shared<ManualClock>()) {
    Clock::install(clock_);
}

// Puts a new system clock in place, whichever clock was installed before the scope.
ScopedManualClock::~ScopedManualClock() { Clock::install(nullptr); }

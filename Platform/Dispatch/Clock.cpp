#include "Dispatch/Clock.h"

#include <atomic>
#include <ctime>

namespace {
std::mutex gClockMutex;
std::shared_ptr<Clock> gClock;
std::mutex gListenersMutex;
std::vector<std::pair<int, Clock::Listener>> gListeners;
int gNextToken = 1;

double readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
}  // namespace

int Clock::addListener(Listener listener) {
    std::lock_guard lock(gListenersMutex);
    int token = gNextToken++;
    gListeners.emplace_back(token, std::move(listener));
    return token;
}

void Clock::removeListener(int token) {
    std::lock_guard lock(gListenersMutex);
    std::erase_if(gListeners, [token](const auto& entry) { return entry.first == token; });
}

void Clock::notifyListeners() {
    std::vector<Listener> copy;
    {
        std::lock_guard lock(gListenersMutex);
        for (auto& entry : gListeners) copy.push_back(entry.second);
    }
    for (auto& listener : copy) listener();
}

Clock& Clock::current() {
    std::lock_guard lock(gClockMutex);
    if (!gClock) gClock = std::make_shared<SystemClock>();
    return *gClock;
}

void Clock::install(std::shared_ptr<Clock> clock) {
    {
        std::lock_guard lock(gClockMutex);
        // The replaced clock stays alive: waiters may still hold a reference.
        static std::vector<std::shared_ptr<Clock>> retired;
        if (gClock) retired.push_back(gClock);
        gClock = clock ? std::move(clock) : std::make_shared<SystemClock>();
    }
    // Told outside the clock lock: listeners call Clock::current().
    notifyListeners();
}

double SystemClock::monotonic() const { return readClock(CLOCK_MONOTONIC); }
double SystemClock::wallTime() const { return readClock(CLOCK_REALTIME); }

ManualClock::ManualClock(double wallStart) : wallStart_(wallStart) {}

double ManualClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return 1000.0 + elapsed_;
}

double ManualClock::wallTime() const {
    std::lock_guard lock(mutex_);
    return wallStart_ + elapsed_;
}

void ManualClock::advance(double seconds) {
    {
        std::lock_guard lock(mutex_);
        if (seconds > 0) elapsed_ += seconds;
    }
    notifyListeners();
}

ScopedManualClock::ScopedManualClock() : clock_(std::make_shared<ManualClock>()) {
    Clock::install(clock_);
}

ScopedManualClock::~ScopedManualClock() { Clock::install(nullptr); }

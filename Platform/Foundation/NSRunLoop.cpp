#include "Foundation/NSRunLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "Dispatch/Clock.h"
#include "Dispatch/ClockWait.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSTimer.h"

const NSRunLoopMode NSDefaultRunLoopMode = "kCFRunLoopDefaultMode";
const NSRunLoopMode NSRunLoopCommonModes = "kCFRunLoopCommonModes";
const NSRunLoopMode NSEventTrackingRunLoopMode = "NSEventTrackingRunLoopMode";
const NSRunLoopMode NSModalPanelRunLoopMode = "NSModalPanelRunLoopMode";

namespace {
pid_t currentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The descriptor a waiting slice polls besides its sources; other threads,
// the main queue and the clock write to it to wake the slice.
struct Waker {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> wakeRequested{false};

    ~Waker() {
        if (fd >= 0) close(fd);
    }
    void signal() const {
        std::uint64_t one = 1;
        // A full counter (never in practice) still leaves the descriptor
        // readable, which is all a wake-up needs.
        [[maybe_unused]] ssize_t written = write(fd, &one, sizeof one);
    }
    void drain() const {
        std::uint64_t value;
        [[maybe_unused]] ssize_t got = read(fd, &value, sizeof value);
    }
};

struct Source {
    int token;
    int fd;
    short events;
    NSRunLoopMode mode;
    // Held for each call of the handler, so that removal from another thread
    // can wait for a call in progress; `removed` and `handler` change under it.
    // Recursive: a handler that spins a nested slice may be called again.
    std::recursive_mutex callMutex;
    bool removed = false;
    NSRunLoop::FileDescriptorHandler handler;

    // Calls the handler unless the source was removed; true when it ran.
    bool call(short revents) {
        std::lock_guard lock(callMutex);
        if (removed) return false;
        handler(fd, revents);
        return true;
    }
};

bool modeMatches(const NSRunLoopMode& itemMode, const NSRunLoopMode& runningMode) {
    return itemMode == runningMode || (itemMode == NSRunLoopCommonModes && NSRunLoop::isCommonMode(runningMode));
}
}  // namespace

struct NSRunLoop::Impl {
    mutable std::mutex mutex;
    pid_t owner = currentThreadId();
    bool isMain = false;
    std::shared_ptr<Waker> waker = std::make_shared<Waker>();
    int clockToken = 0;
    std::map<NSRunLoopMode, std::vector<std::shared_ptr<NSTimer>>> timers;
    std::map<int, std::shared_ptr<Source>> sources;
    int nextToken = 1;
    std::vector<NSRunLoopMode> modeStack;

    std::vector<std::shared_ptr<NSTimer>> timersFor(const NSRunLoopMode& mode) const {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<NSTimer>> result;
        for (const auto& [itemMode, list] : timers) {
            if (!modeMatches(itemMode, mode)) continue;
            for (const auto& timer : list) {
                if (std::find(result.begin(), result.end(), timer) == result.end()) result.push_back(timer);
            }
        }
        return result;
    }

    std::vector<std::shared_ptr<Source>> sourcesFor(const NSRunLoopMode& mode) const {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Source>> result;
        for (const auto& [token, source] : sources) {
            if (modeMatches(source->mode, mode)) result.push_back(source);
        }
        return result;
    }

    std::shared_ptr<Source> takeSource(int token) {
        std::lock_guard lock(mutex);
        auto it = sources.find(token);
        if (it == sources.end()) return nullptr;
        auto source = std::move(it->second);
        sources.erase(it);
        return source;
    }

    // Fires the due timers, earliest first; true when one fired.
    static bool fireDueTimers(const std::vector<std::shared_ptr<NSTimer>>& timers) {
        // Each timer's lateness is read once: another thread may move its
        // date meanwhile, and a sort must see a stable order.
        std::vector<std::pair<double, std::shared_ptr<NSTimer>>> due;
        for (const auto& timer : timers) {
            double left;
            if (timer->secondsUntilFire(left) && left <= 0) due.emplace_back(left, timer);
        }
        std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        bool fired = false;
        for (const auto& entry : due) fired = entry.second->fireIfDue() || fired;
        return fired;
    }
};

namespace {
// Milliseconds poll may sleep for `left` seconds: 0 when the deadline has
// passed, -1 on a manual clock (its listener wakes the loop when it moves).
int pollTimeout(double left) {
    if (!(left > 0)) return 0;
    if (Clock::current().isManual()) return -1;
    double ms = std::ceil(left * 1000.0);
    return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

class ModeScope {
public:
    ModeScope(std::mutex& mutex, std::vector<NSRunLoopMode>& stack, const NSRunLoopMode& mode)
        : mutex_(mutex), stack_(stack) {
        std::lock_guard lock(mutex_);
        stack_.push_back(mode);
    }
    ~ModeScope() {
        std::lock_guard lock(mutex_);
        stack_.pop_back();
    }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;

private:
    std::mutex& mutex_;
    std::vector<NSRunLoopMode>& stack_;
};
}  // namespace

NSRunLoop::NSRunLoop() : impl_(std::make_unique<Impl>()) {
    std::weak_ptr<Waker> weak = impl_->waker;
    impl_->clockToken = Clock::addListener([weak] {
        if (auto waker = weak.lock()) waker->signal();
    });
}

NSRunLoop::~NSRunLoop() { Clock::removeListener(impl_->clockToken); }

bool NSRunLoop::isCommonMode(const NSRunLoopMode& mode) {
    return mode == NSDefaultRunLoopMode || mode == NSEventTrackingRunLoopMode || mode == NSModalPanelRunLoopMode;
}

std::shared_ptr<NSRunLoop> NSRunLoop::mainRunLoop() {
    // Made once and kept for the life of the process.
    static auto* main = [] {
        auto loop = std::make_shared<NSRunLoop>();
        loop->impl_->owner = getpid();
        loop->impl_->isMain = true;
        std::shared_ptr<Waker> waker = loop->impl_->waker;
        DispatchQueue::setMainQueueWakeHandler([waker] { waker->signal(); });
        DispatchQueue::setMainLoopRunner([] {
            auto runLoop = NSRunLoop::mainRunLoop();
            for (;;) runLoop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture());
        });
        return new std::shared_ptr<NSRunLoop>(std::move(loop));
    }();
    return *main;
}

std::shared_ptr<NSRunLoop> NSRunLoop::currentRunLoop() {
    if (IsMainThread()) return mainRunLoop();
    thread_local std::shared_ptr<NSRunLoop> loop;
    if (!loop) loop = std::make_shared<NSRunLoop>();
    return loop;
}

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer, const NSRunLoopMode& mode) {
    if (!timer || mode.empty()) return;
    {
        std::lock_guard lock(impl_->mutex);
        auto& list = impl_->timers[mode];
        if (std::find(list.begin(), list.end(), timer) != list.end()) return;
        list.push_back(timer);
    }
    // An invalidation racing with this call either finds this run loop in
    // the timer's list or makes attach fail; both leave the timer out.
    if (!timer->attach(self<NSRunLoop>())) {
        removeTimer(timer.get());
        return;
    }
    replan();
}

void NSRunLoop::removeTimer(const NSTimer* timer) {
    std::vector<std::shared_ptr<NSTimer>> removed;  // released outside the lock
    {
        std::lock_guard lock(impl_->mutex);
        for (auto it = impl_->timers.begin(); it != impl_->timers.end();) {
            auto& list = it->second;
            for (auto entry = list.begin(); entry != list.end();) {
                if (entry->get() == timer) {
                    removed.push_back(std::move(*entry));
                    entry = list.erase(entry);
                } else {
                    ++entry;
                }
            }
            it = list.empty() ? impl_->timers.erase(it) : std::next(it);
        }
    }
    replan();
}

int NSRunLoop::addFileDescriptor(int fd, short events, FileDescriptorHandler handler, const NSRunLoopMode& mode) {
    if (fd < 0 || !handler || mode.empty()) return 0;
    int token;
    {
        std::lock_guard lock(impl_->mutex);
        token = impl_->nextToken++;
        auto source = std::make_shared<Source>();
        source->token = token;
        source->fd = fd;
        source->events = events;
        source->handler = std::move(handler);
        source->mode = mode;
        impl_->sources.emplace(token, std::move(source));
    }
    replan();
    return token;
}

void NSRunLoop::removeFileDescriptor(int token) {
    auto source = impl_->takeSource(token);
    if (!source) return;
    FileDescriptorHandler released;  // its captures go after the lock
    {
        // On another thread this waits for a call in progress. On the run
        // loop's own thread a call in progress is the caller itself (or one
        // further up its stack), and the lock is not needed: no other call
        // can start on this thread meanwhile.
        std::unique_lock lock(source->callMutex, std::defer_lock);
        if (currentThreadId() != impl_->owner) lock.lock();
        source->removed = true;
        if (lock.owns_lock()) released = std::move(source->handler);
    }
    replan();
}

NSRunLoop::SliceResult NSRunLoop::runSlice(const NSRunLoopMode& mode, ClockDeadline& limit) {
    Impl& d = *impl_;
    if (currentThreadId() != d.owner) return SliceResult::finished;
    if (mode.empty() || mode == NSRunLoopCommonModes) return SliceResult::finished;
    ModeScope scope(d.mutex, d.modeStack, mode);
    const bool servesMainQueue = d.isMain && isCommonMode(mode);

    for (;;) {
        auto timers = d.timersFor(mode);
        auto sources = d.sourcesFor(mode);
        if (!servesMainQueue && timers.empty() && sources.empty()) return SliceResult::finished;

        bool handled = false;
        if (servesMainQueue && DispatchQueue::drainMainQueue() > 0) handled = true;
        if (Impl::fireDueTimers(timers)) handled = true;

        std::vector<pollfd> fds;
        fds.push_back(pollfd{d.waker->fd, POLLIN, 0});
        for (const auto& source : sources) fds.push_back(pollfd{source->fd, source->events, 0});

        int timeout = 0;
        if (!handled && !(servesMainQueue && DispatchQueue::mainQueueHasWork())) {
            double left = limit.secondsLeft();
            for (const auto& timer : d.timersFor(mode)) {
                double untilFire;
                if (timer->secondsUntilFire(untilFire) && untilFire < left) left = untilFire;
            }
            timeout = pollTimeout(left);
        }
        int ready = poll(fds.data(), fds.size(), timeout);
        if (ready < 0) ready = 0;  // EINTR: just look again
        if (fds[0].revents) d.waker->drain();
        for (std::size_t i = 1; ready > 0 && i < fds.size(); ++i) {
            const auto& source = sources[i - 1];
            if (!fds[i].revents || !source->call(fds[i].revents)) continue;
            handled = true;
            if (fds[i].revents & POLLNVAL) removeFileDescriptor(source->token);
        }
        // Read before the last firing pass: a timer due by the time the limit
        // is seen to pass fires in this slice, not never.
        const bool limitReached = limit.secondsLeft() <= 0;
        if (servesMainQueue && DispatchQueue::drainMainQueue() > 0) handled = true;
        if (Impl::fireDueTimers(d.timersFor(mode))) handled = true;

        if (d.waker->stopRequested.exchange(false)) return SliceResult::stopped;
        if (limitReached) return SliceResult::timedOut;
        if (handled) return SliceResult::handled;
        if (d.waker->wakeRequested.exchange(false)) return SliceResult::handled;
    }
}

bool NSRunLoop::runModeBeforeDate(const NSRunLoopMode& mode, const NSDate& limitDate) {
    ClockDeadline limit(limitDate.timeIntervalSinceNow());
    return runSlice(mode, limit) != SliceResult::finished;
}

void NSRunLoop::runUntilDate(const NSDate& limitDate) {
    ClockDeadline limit(limitDate.timeIntervalSinceNow());
    // Only a slice ends the run at the limit: it fires what is due by then.
    while (runSlice(NSDefaultRunLoopMode, limit) == SliceResult::handled) {
    }
}

void NSRunLoop::run() { runUntilDate(NSDate::distantFuture()); }

void NSRunLoop::stop() {
    impl_->waker->stopRequested.store(true);
    impl_->waker->signal();
}

void NSRunLoop::wakeUp() {
    impl_->waker->wakeRequested.store(true);
    impl_->waker->signal();
}

void NSRunLoop::replan() { impl_->waker->signal(); }

NSRunLoopMode NSRunLoop::currentMode() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->modeStack.empty() ? NSRunLoopMode() : impl_->modeStack.back();
}

/*
 * Implements a timer as a deadline plus an action, driven by the run loops it is added to. Run
 * loops ask how long is left, then call fireIfDue, which claims the firing, runs the action and
 * either moves the deadline or invalidates the timer. All mutable state sits in one State behind
 * one mutex, and that mutex is released before actions, run loop calls and the final release of
 * the target, because those may call back into the timer. Validity ends once and does not return,
 * so late calls on a stopped timer do little or nothing.
 */
#include "Foundation/NSTimer.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "Dispatch/ClockWait.h"
#include "Foundation/NSRunLoop.h"

namespace {
// The platform's floor for a repeating timer's interval.
constexpr double kMinimumInterval = 0.0001;
}  // namespace

struct NSTimer::State {
    mutable std::mutex mutex;
    double interval = 0;
    bool repeats = false;
    double tolerance = 0;
    // Mutable: reading it follows a replacement of the process clock.
    mutable ClockDeadline fireDeadline;
    // Bumped by setFireDate, so that a firing does not override a date that
    // its own action set.
    unsigned long fireDateGeneration = 0;
    bool valid = true;
    // True while fireIfDue runs the action. It keeps a second run loop, or a nested one inside the
    // action, from firing the same deadline again.
    bool firing = false;
    std::shared_ptr<NSObject> target;
    Action action;
    // Weak, so a timer does not keep its run loops alive; users of the list skip those already
    // gone.
    std::vector<std::weak_ptr<NSRunLoop>> runLoops;
};

NSTimer::NSTimer(double interval, bool repeats, Any userInfo)
    : state_(std::make_shared<State>()), userInfo_(std::move(userInfo)) {
    // Written as a negation so that NaN is replaced too. A zero interval would leave the catch-up
    // arithmetic in fireIfDue dividing by zero and its loop without progress.
    if (repeats && !(interval > 0)) interval = kMinimumInterval;
    state_->interval = interval;
    state_->repeats = repeats;
    state_->fireDeadline = ClockDeadline(interval > 0 ? interval : 0);
}

NSTimer::~NSTimer() = default;

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(double interval, std::shared_ptr<NSObject> target,
                                                        Action action, Any userInfo, bool repeats) {
    auto timer = std::make_shared<NSTimer>(interval, repeats, std::move(userInfo));
    timer->setAction(std::move(target), std::move(action));
    return timer;
}

std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(double interval, bool repeats, Action block) {
    auto timer = std::make_shared<NSTimer>(interval, repeats, Any());
    timer->setAction(nullptr, std::move(block));
    return timer;
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double interval, bool repeats, Action block) {
    auto timer = timerWithTimeInterval(interval, repeats, std::move(block));
    NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double interval, std::shared_ptr<NSObject> target,
                                                                 Action action, Any userInfo, bool repeats) {
    auto timer = timerWithTimeInterval(interval, std::move(target), std::move(action), std::move(userInfo), repeats);
    NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

void NSTimer::setAction(std::shared_ptr<NSObject> target, Action action) {
    std::lock_guard lock(state_->mutex);
    state_->target = std::move(target);
    state_->action = std::move(action);
}

void NSTimer::fire() {
    std::shared_ptr<NSObject> target;
    Action action;
    bool repeats;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->valid) return;
        // Copies keep the target and action alive through the call even if the action invalidates
        // the timer.
        target = state_->target;
        action = state_->action;
        repeats = state_->repeats;
    }
    if (action) action(std::static_pointer_cast<NSTimer>(shared_from_this()));
    if (!repeats) invalidate();
}

bool NSTimer::fireIfDue() {
    std::shared_ptr<NSObject> target;
    Action action;
    unsigned long generation;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->valid || state_->firing || state_->fireDeadline.secondsLeft() > 0) return false;
        state_->firing = true;
        target = state_->target;
        action = state_->action;
        // Remembered so that the planning step below can tell whether setFireDate ran during the
        // action.
        generation = state_->fireDateGeneration;
    }
    auto self = std::static_pointer_cast<NSTimer>(shared_from_this());
    if (action) action(self);
    bool invalidateNow = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->firing = false;
        if (!state_->repeats) {
            // False when the action already invalidated the timer. The call itself waits until the
            // lock is released, since invalidate takes the same mutex.
            invalidateNow = state_->valid;
        } else if (state_->valid && state_->fireDateGeneration == generation) {
            // Firings missed while the run loop was busy are skipped: the
            // next one is the first multiple of the interval after now.
            double interval = state_->interval;
            ClockDeadline& deadline = state_->fireDeadline;
            double late = -deadline.secondsLeft();
            // With an interval of 1 s and 2.5 s late, floor gives 2, so 3 steps leave 0.5 s to go.
            // At 0.3 s late, a single step leaves 0.7 s. The loop after it covers rounding and
            // time that passed meanwhile.
            double steps = late < interval ? 1 : std::floor(late / interval) + 1;
            deadline.moveBy(interval * steps);
            while (deadline.secondsLeft() <= 0) deadline.moveBy(interval);
        }
    }
    // The captured target and action go before a one-shot releases its own.
    action = nullptr;
    target.reset();
    if (invalidateNow) invalidate();
    return true;
}

void NSTimer::invalidate() {
    std::shared_ptr<NSObject> target;
    Action action;
    std::vector<std::weak_ptr<NSRunLoop>> runLoops;
    {
        std::lock_guard lock(state_->mutex);
        // Of several concurrent callers only the first gets past this, so the cleanup happens
        // once.
        if (!state_->valid) return;
        state_->valid = false;
        target.swap(state_->target);
        action.swap(state_->action);
        runLoops.swap(state_->runLoops);
    }
    for (auto& weak : runLoops) {
        if (auto runLoop = weak.lock()) runLoop->removeTimer(this);
    }
    // Released last and outside every lock: the target's destructor may do
    // anything, including touching this timer.
    action = nullptr;
    target.reset();
}

bool NSTimer::isValid() const {
    std::lock_guard lock(state_->mutex);
    return state_->valid;
}

NSDate NSTimer::fireDate() const {
    std::lock_guard lock(state_->mutex);
    // Derived from the time left at the moment of the call, not from a stored date.
    return NSDate::now().dateByAddingTimeInterval(state_->fireDeadline.secondsLeft());
}

void NSTimer::setFireDate(const NSDate& date) {
    {
        std::lock_guard lock(state_->mutex);
        state_->fireDeadline = ClockDeadline(date.timeIntervalSinceNow());
        ++state_->fireDateGeneration;
        if (!state_->valid) return;
    }
    // Outside the block above because wakeRunLoops locks the same mutex.
    wakeRunLoops();
}

double NSTimer::timeInterval() const {
    std::lock_guard lock(state_->mutex);
    return state_->repeats ? state_->interval : 0;
}

double NSTimer::tolerance() const {
    std::lock_guard lock(state_->mutex);
    return state_->tolerance;
}

void NSTimer::setTolerance(double tolerance) {
    std::lock_guard lock(state_->mutex);
    state_->tolerance = tolerance > 0 ? tolerance : 0;
}

// The validity check and the insertion share one lock, so a concurrent invalidate either finds the
// run loop in the list or makes this return false. A run loop is recorded once, however often the
// timer is added to it.
bool NSTimer::attach(const std::shared_ptr<NSRunLoop>& runLoop) {
    std::lock_guard lock(state_->mutex);
    if (!state_->valid) return false;
    for (auto& weak : state_->runLoops) {
        if (weak.lock() == runLoop) return true;
    }
    state_->runLoops.push_back(runLoop);
    return true;
}

bool NSTimer::secondsUntilFire(double& seconds) const {
    std::lock_guard lock(state_->mutex);
    // During a firing the old deadline is still in the past; reporting it would make the timer
    // look due again.
    if (!state_->valid || state_->firing) return false;
    seconds = state_->fireDeadline.secondsLeft();
    return true;
}

void NSTimer::wakeRunLoops() const {
    std::vector<std::shared_ptr<NSRunLoop>> runLoops;
    {
        std::lock_guard lock(state_->mutex);
        for (auto& weak : state_->runLoops) {
            if (auto runLoop = weak.lock()) runLoops.push_back(std::move(runLoop));
        }
    }
    // Called on strong copies without the lock, so replanning is free to query this timer.
    for (auto& runLoop : runLoops) runLoop->replan();
}

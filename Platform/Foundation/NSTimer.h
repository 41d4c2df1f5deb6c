#pragma once
// Timers with the platform's semantics: a timer retains its target (or
// block) until invalidated; a repeating timer that fell behind fires once and
// its next fire date is the next multiple of its interval after now (missed
// firings are skipped); a one-shot timer reports a time interval of 0 and
// invalidates itself after firing. A timer may be scheduled in several run
// loops and modes; each due firing happens once, on whichever of those run
// loops gets to it first. Fire dates are kept on the process clock's
// monotonic scale, so a step of the wall clock does not stall a timer.

#include <functional>
#include <memory>

#include "Foundation/Any.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"

class NSRunLoop;

class NSTimer : public NSObject {
public:
    using Action = std::function<void(const std::shared_ptr<NSTimer>&)>;

    // timerWithTimeInterval:target:selector:userInfo:repeats: — `action` is
    // the selector bound to the target; the timer holds `target` strongly
    // until it is invalidated. Not scheduled on any run loop.
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, std::shared_ptr<NSObject> target,
                                                          Action action, Any userInfo, bool repeats);
    // timerWithTimeInterval:repeats:block: — holds the block until invalidated.
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, bool repeats, Action block);
    // scheduledTimerWithTimeInterval:… — as above, also added to the current
    // run loop in the default mode.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval, bool repeats, Action block);
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval, std::shared_ptr<NSObject> target,
                                                                   Action action, Any userInfo, bool repeats);

    std::string className() const override { return "NSTimer"; }

    // Fires now on the calling thread without changing the schedule; a
    // one-shot timer then invalidates itself. Does nothing once invalid.
    void fire();
    // Stops the timer for good, from any thread: it leaves every run loop and
    // releases its target and block.
    void invalidate();
    bool isValid() const;
    NSDate fireDate() const;
    // Moves the next firing; the run loops holding the timer re-plan at once.
    void setFireDate(const NSDate& date);
    // 0 for a timer that does not repeat. A repeating timer asked for an
    // interval of 0 or less gets 0.1 ms, as on the platform.
    double timeInterval() const;
    const Any& userInfo() const { return userInfo_; }
    double tolerance() const;
    void setTolerance(double tolerance);

    // A valid timer firing `interval` seconds from now, with no action yet
    // (the factories above attach one).
    NSTimer(double interval, bool repeats, Any userInfo);
    ~NSTimer() override;

private:
    friend class NSRunLoop;
    struct State;

    void setAction(std::shared_ptr<NSObject> target, Action action);
    // Called by a run loop: fires when due, then plans the next firing or
    // invalidates a one-shot. True when it fired.
    bool fireIfDue();
    // Run-loop bookkeeping: false when the timer was already invalid.
    bool attach(const std::shared_ptr<NSRunLoop>& runLoop);
    // Seconds until a valid timer is due (negative when overdue); false when
    // invalid or firing.
    bool secondsUntilFire(double& seconds) const;
    void wakeRunLoops() const;

    std::shared_ptr<State> state_;
    const Any userInfo_;
};

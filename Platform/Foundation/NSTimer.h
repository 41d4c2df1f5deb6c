#pragma once
// Timers with the platform's semantics: a timer retains its target (or
// block) until invalidated; a repeating timer that fell behind fires once and
// skips the missed firings; a one-shot timer reports a time interval of 0.

#include <functional>
#include <memory>

#include "Foundation/Any.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"

class NSTimer : public NSObject {
public:
    using Action = std::function<void(const std::shared_ptr<NSTimer>&)>;

    // timerWithTimeInterval:target:selector:userInfo:repeats: — `action` is
    // the selector bound to the target; the timer holds `target` strongly
    // until it is invalidated.
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, std::shared_ptr<NSObject> target,
                                                          Action action, Any userInfo, bool repeats);
    // timerWithTimeInterval:repeats:block:
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, bool repeats, Action block);
    // scheduledTimerWithTimeInterval:repeats:block: — also added to the
    // current run loop in the default mode.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval, bool repeats, Action block);

    std::string className() const override { return "NSTimer"; }

    void fire();
    void invalidate();
    bool isValid() const;
    NSDate fireDate() const;
    void setFireDate(const NSDate& date);
    // 0 for a timer that does not repeat.
    double timeInterval() const;
    const Any& userInfo() const { return userInfo_; }
    double tolerance() const { return tolerance_; }
    void setTolerance(double tolerance) { tolerance_ = tolerance; }

    NSTimer(double interval, bool repeats, Any userInfo);
    ~NSTimer() override;

private:
    friend class NSRunLoop;
    struct State;
    std::shared_ptr<State> state_;
    Any userInfo_;
    double tolerance_ = 0;
};

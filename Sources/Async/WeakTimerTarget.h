#pragma once
// The target of the timers made by Async::timer: it holds the caller's
// object weakly, ends its timer on the first firing after that object has
// gone, and moves the timer's next firing one interval ahead after the
// machine wakes from sleep.

#include <functional>
#include <memory>

#include "Foundation/NSObject.h"
#include "Foundation/NSTimer.h"

class WeakTimerTarget : public NSObject {
public:
    using Handler = std::function<void(const std::shared_ptr<NSTimer>&)>;

    // A new target, already registered for the wake notification.
    static std::shared_ptr<WeakTimerTarget> create();
    ~WeakTimerTarget() override;
    std::string className() const override { return "WeakTimerTarget"; }

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void setTimer(std::shared_ptr<NSTimer> timer) { timer_ = std::move(timer); }
    void setTarget(const std::shared_ptr<NSObject>& target) { target_ = target; }
    const std::shared_ptr<NSTimer>& timer() const { return timer_; }

    // The timer's action.
    virtual void fire();

    WeakTimerTarget() = default;

private:
    void observeWake();
    void rearmAfterWake();

    Handler handler_;
    std::shared_ptr<NSTimer> timer_;
    std::weak_ptr<NSObject> target_;
    std::shared_ptr<NSObject> observer_;
};

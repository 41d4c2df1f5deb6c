#include "Async/WeakTimerTarget.h"

#include <cstdio>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSDate.h"

namespace {
// How long after a wake the timer is re-armed: the machine's clocks and
// services settle first.
constexpr double kWakeSettleSeconds = 2.0;
}  // namespace

std::shared_ptr<WeakTimerTarget> WeakTimerTarget::create() {
    auto target = std::make_shared<WeakTimerTarget>();
    target->observeWake();
    return target;
}

WeakTimerTarget::~WeakTimerTarget() {
    // WAKE: remove observer_
    std::puts("timer deinit");
    std::fflush(stdout);
}

void WeakTimerTarget::fire() {
    if (!target_.lock()) {
        // Invalidating releases this object from the timer; stay alive
        // until the end of the call.
        auto keep = self();
        if (auto timer = std::move(timer_)) timer->invalidate();
        return;
    }
    // The handler does not get the target: callers that need it capture it
    // weakly themselves.
    auto handler = handler_;
    if (handler) handler(timer_);
}

void WeakTimerTarget::observeWake() {
    // WAKE
}

void WeakTimerTarget::rearmAfterWake() {
    if (!timer_) return;
    timer_->setFireDate(NSDate::dateWithTimeIntervalSinceNow(timer_->timeInterval()));
}

#include "Async/WeakTimerTarget.h"

#include <cstdio>

#include "AppKit/NSWorkspace.h"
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
    if (observer_) NSWorkspace::sharedWorkspace()->notificationCenter()->removeObserver(observer_.get());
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
    // Runs on the posting thread and only schedules work on the main queue;
    // neither the registration nor the scheduled step keeps this object.
    std::weak_ptr<WeakTimerTarget> weak = weakSelf<WeakTimerTarget>();
    observer_ = NSWorkspace::sharedWorkspace()->notificationCenter()->addObserverForName(
        NSWorkspaceDidWakeNotification, Any(), nullptr, [weak](const NSNotificationPtr&) {
            DispatchQueue::main()->asyncAfter(kWakeSettleSeconds, [weak] {
                if (auto target = weak.lock()) target->rearmAfterWake();
            });
        });
}

// Whatever the schedule was before the sleep, the next firing is one full
// interval from now; a pending one-shot timer (interval 0) is due at once.
void WeakTimerTarget::rearmAfterWake() {
    if (!timer_) return;
    timer_->setFireDate(NSDate::dateWithTimeIntervalSinceNow(timer_->timeInterval()));
}

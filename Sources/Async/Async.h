#pragma once
// Work on the main and global queues, delays, debounced and throttled
// actions, and timers that never keep their target object alive.

#include <functional>
#include <memory>

#include "Dispatch/DispatchQueue.h"
#include "Dispatch/DispatchWorkItem.h"
#include "Foundation/Any.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSTimer.h"

struct Async {
    using Block = std::function<void()>;
    using TimerHandler = std::function<void(const std::shared_ptr<NSTimer>&)>;

    Async() = delete;

    // Runs the block on the main queue `delay` seconds from now, never inside
    // the call; cancelling the returned item first keeps it from running.
    static std::shared_ptr<DispatchWorkItem> after(double delay, Block block);
    // Queues the block on the main queue; returns that queue.
    static std::shared_ptr<DispatchQueue> main(Block block);
    // Queues the block on the global queue of the class; returns that queue.
    static std::shared_ptr<DispatchQueue> global(DispatchQoS qos, Block block);
    // Runs the block on the global queue of the class, then queues `main`
    // on the main queue.
    static void global(DispatchQoS qos, Block block, Block main);

    // A timer whose target is a private WeakTimerTarget: it holds `target`
    // weakly, calls `handler` on each firing while the target lives, and
    // invalidates the timer on the first firing after it has gone. A null
    // `userInfo` gives a timer without user info. The timer is not added to
    // any run loop.
    static std::shared_ptr<NSTimer> timer(double interval, const std::shared_ptr<NSObject>& target, Any userInfo,
                                          bool repeats, TimerHandler handler);

    // Trailing debounce: the action runs on the main queue once per burst of
    // calls, `interval` seconds after the last one. Call from the main thread.
    static Block debounceAction(double interval, Block action);
    // Leading throttle: the first call of a burst runs the action at once on
    // the calling thread; the burst ends after `interval` seconds without a
    // call. Call from the main thread.
    static Block onceAction(double interval, Block action);
};

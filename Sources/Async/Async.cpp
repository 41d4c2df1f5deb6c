/*
 * Thin helpers over the dispatch queues, plus a timer built from a timer and a weak target that
 * refer to each other. Each queue helper moves its block into the queue and hands back what the
 * caller may need next.
 */
#include "Async/Async.h"

#include <utility>

#include "Async/WeakTimerTarget.h"

std::shared_ptr<DispatchWorkItem> Async::after(double delay, Block block) {
    // The item returned is the one queued, so cancelling it reaches the pending work.
    auto item = DispatchWorkItem::create(std::move(block));
    DispatchQueue::main()->asyncAfter(delay, item);
    return item;
}

std::shared_ptr<DispatchQueue> Async::main(Block block) {
    auto queue = DispatchQueue::main();
    queue->async(std::move(block));
    return queue;
}

std::shared_ptr<DispatchQueue> Async::global(DispatchQoS qos, Block block) {
    auto queue = DispatchQueue::global(qos);
    queue->async(std::move(block));
    return queue;
}

void Async::global(DispatchQoS qos, Block block, Block main) {
    DispatchQueue::global(qos)->async([block = std::move(block), main = std::move(main)]() mutable {
        // An empty block is skipped, yet the main step is still queued. The lambda is mutable so
        // that it can move that step out.
        if (block) block();
        DispatchQueue::main()->async(std::move(main));
    });
}

std::shared_ptr<NSTimer> Async::timer(double interval, const std::shared_ptr<NSObject>& target, Any userInfo,
                                      bool repeats, TimerHandler handler) {
    auto weakTarget = WeakTimerTarget::create();
    weakTarget->setHandler(std::move(handler));
    weakTarget->setTarget(target);
    // The timer owns the WeakTimerTarget; its action only refers to it, so
    // that invalidating the timer is what ends the pair.
    std::weak_ptr<WeakTimerTarget> served = weakTarget;
    auto timer = NSTimer::timerWithTimeInterval(
        interval, weakTarget,
        [served](const std::shared_ptr<NSTimer>&) {
            if (auto owner = served.lock()) owner->fire();
        },
        std::move(userInfo), repeats);
    // The timer needs its target at creation, so the target learns its timer only now.
    // WeakTimerTarget::fire invalidates through this reference.
    weakTarget->setTimer(timer);
    return timer;
}

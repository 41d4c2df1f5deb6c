/*
 * Keeps a list of weakly held clients and one repeating timer that exists only while the list has
 * entries. add() starts the timer, each tick() advances the clients and drops those that are done
 * or gone, and the timer stops once the list is empty.
 */
#include "QuartzCore/CAAnimationEngine.h"

#include <algorithm>

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "QuartzCore/CAAnimation.h"

CAAnimationEngine& CAAnimationEngine::shared() {
    static CAAnimationEngine engine;
    return engine;
}

void CAAnimationEngine::add(const std::shared_ptr<CAAnimationClient>& client) {
    // A client already listed is not added twice, which would advance it twice per tick.
    for (const auto& w : clients_)
        if (w.lock() == client) return ensureTimer();
    clients_.push_back(client);
    ensureTimer();
}

void CAAnimationEngine::remove(const CAAnimationClient* client) {
    // Expired entries are swept out too, so dead clients cannot keep the timer alive.
    std::erase_if(clients_, [client](const std::weak_ptr<CAAnimationClient>& w) {
        auto c = w.lock();
        return !c || c.get() == client;
    });
    if (clients_.empty()) stopTimer();
}

bool CAAnimationEngine::isTicking() const { return timer_ != nullptr; }

void CAAnimationEngine::setFrameRate(double fps) {
    frameRate_ = fps > 0 ? fps : 60;
    // The interval is fixed when the timer is made, so a new rate needs a new timer.
    if (timer_) {
        stopTimer();
        ensureTimer();
    }
}

void CAAnimationEngine::ensureTimer() {
    if (timer_) return;
    timer_ = NSTimer::timerWithTimeInterval(1.0 / frameRate_, true, [this](const std::shared_ptr<NSTimer>&) { tick(); });
    NSRunLoop::mainRunLoop()->addTimer(timer_, NSRunLoopCommonModes);
}

void CAAnimationEngine::stopTimer() {
    if (!timer_) return;
    timer_->invalidate();
    timer_ = nullptr;
}

void CAAnimationEngine::tick() {
    double now = CACurrentMediaTime();
    // Clients may add clients while they advance: work on a copy.
    auto clients = clients_;
    std::vector<std::shared_ptr<CAAnimationClient>> done;
    for (const auto& w : clients) {
        auto c = w.lock();
        if (c && !c->advanceAnimations(now)) done.push_back(c);
    }
    // Filters the live list rather than assigning the copy back, which would lose clients added
    // during this tick.
    std::erase_if(clients_, [&](const std::weak_ptr<CAAnimationClient>& w) {
        auto c = w.lock();
        return !c || std::find(done.begin(), done.end(), c) != done.end();
    });
    if (clients_.empty()) stopTimer();
}

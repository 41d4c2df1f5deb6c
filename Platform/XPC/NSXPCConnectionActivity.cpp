// The limits of accepted connections: a peer that never passes its check,
// or that holds a connection open doing nothing (which includes leaving
// what was sent to it unread), does not keep it.

#include <algorithm>
#include <limits>

#include "Dispatch/Clock.h"
#include "XPC/NSXPCConnection.h"

namespace {

// Deadlines computed on a manual clock can miss by a rounding error; that
// little is not worth another look.
constexpr double kSlack = 1e-9;

}  // namespace

void NSXPCConnection::setLimits(const XPCConnectionLimits& limits) {
    std::lock_guard lock(mutex_);
    uncheckedTimeout_ = limits.uncheckedTimeout;
    idleTimeout_ = limits.idleTimeout;
    maximumQueuedBytes_ = limits.maximumQueuedBytes;
    maximumMessageSize_ = limits.maximumMessageSize;
}

void NSXPCConnection::setByteBudget(std::shared_ptr<XPCByteBudget> budget) {
    std::lock_guard lock(mutex_);
    budget_ = std::move(budget);
}

bool NSXPCConnection::isCallerChecked() const {
    std::lock_guard lock(mutex_);
    return !requirementText_ || callerChecked_;
}

bool NSXPCConnection::isAwaitingReply() const {
    // Read in this order: a message stops counting as arriving only once
    // it counts in flight.
    return activity_->receiving.load() || activity_->inFlight.load() > 0;
}


double NSXPCConnection::enforceLimits() {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    double uncheckedTimeout, idleTimeout, resumedAt;
    bool checked, waiting;
    {
        std::lock_guard lock(mutex_);
        if (!accepted_ || state_ == State::invalid || localInvalidate_) return kNever;
        uncheckedTimeout = uncheckedTimeout_;
        idleTimeout = idleTimeout_;
        // Not resumed yet: the limits start with resume(); look again later.
        if (state_ == State::initial) {
            double first = kNever;
            for (double limit : {uncheckedTimeout, idleTimeout})
                if (limit > 0) first = std::min(first, limit);
            return Clock::current().monotonic() + first;
        }
        resumedAt = resumedAt_;
        checked = !requirementText_ || callerChecked_;
        waiting = !pending_.empty();
    }
    const double now = Clock::current().monotonic();
    double next = kNever;
    if (uncheckedTimeout > 0 && !checked) {
        double end = resumedAt + uncheckedTimeout;
        if (end - now <= kSlack) {
            invalidate();
            return kNever;
        }
        next = end;
    }
    if (idleTimeout > 0) {
        // Something in flight restarts the count once it is done; a message
        // still arriving counts from its last bytes, so one that stops
        // arriving does not keep the connection.
        bool busy = waiting || activity_->inFlight.load() > 0;
        double end = (busy ? now : activity_->lastMoved.load()) + idleTimeout;
        if (end - now <= kSlack) {
            invalidate();
            return kNever;
        }
        next = std::min(next, end);
    }
    return next;
}

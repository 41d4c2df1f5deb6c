/*
 * Keeps one listener's connections in a list, oldest first, and works out which of them must close
 * when a newcomer needs a place. A newcomer passes through hasRoom(), then admit(), then add();
 * the first two prune dead entries and ask roomFor() for the connections to close, but only
 * admit() closes them. The list, the limits, the budgets and the time of the next look are shared
 * under mutex_, which the private helpers expect to be held already, except lookBy() and look(),
 * which lock it themselves. add() starts the timed looks, and each look plans the next one for as
 * long as some connection has a deadline.
 */
#include "XPC/XPCConnectionLimits.h"

#include <sys/resource.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"
#include "Dispatch/DispatchTimers.h"
#include "XPC/NSXPCConnection.h"

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

}  // namespace

void XPCConnectionActivity::touch() { lastMoved = Clock::current().monotonic(); }

// With a ceiling of 100 and 90 in use, taking 10 succeeds and taking 11 draws nothing. The second
// comparison catches a sum that wraps around. When another thread changed the count meanwhile, the
// failed exchange reloads `used`, so the ceiling is checked again against the new count.
bool XPCByteBudget::take(std::size_t bytes) {
    std::size_t used = used_.load();
    do {
        if (used + bytes > ceiling_.load() || used + bytes < used) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
}

void XPCConnectionQuota::setLimits(const XPCConnectionLimits& limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
    // Connections share these budget objects, so the new ceiling reaches them at once. Bytes
    // already drawn stay drawn: under a lowered ceiling take() refuses until enough is given back.
    for (auto& [uid, budget] : budgets_) budget->setCeiling(limits.maximumBufferedBytesPerUser);
}

void XPCConnectionQuota::prune() {
    // Looks only at the connections' state, which no connection keeps
    // locked while it reads or writes: a peer that stalls its own
    // connection stalls nothing here.
    std::erase_if(entries_, [](const Entry& entry) {
        auto connection = entry.connection.lock();
        return !connection || !connection->isValid();
    });
    // A user's budget goes with the user's last connection; what a closed
    // connection still holds is given back as its reader and queue go.
    std::erase_if(budgets_, [this](const auto& item) {
        return std::none_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.uid == item.first; });
    });
}

bool XPCConnectionQuota::hasRoom(uid_t uid) {
    std::lock_guard lock(mutex_);
    prune();
    return roomFor(uid).has_value();
}

bool XPCConnectionQuota::admit(uid_t uid) {
    std::lock_guard lock(mutex_);
    prune();
    // Worked out afresh, since the list may have changed after hasRoom() answered. Erasing from a
    // std::list leaves iterators to other elements valid, so closing the first entry does not
    // spoil the second.
    auto closing = roomFor(uid);
    if (!closing) return false;
    for (auto entry : *closing) close(entry);
    return true;
}

void XPCConnectionQuota::add(const std::shared_ptr<NSXPCConnection>& connection, uid_t uid) {
    double first = kNever;
    std::shared_ptr<XPCByteBudget> budget;
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({connection, uid});
        for (double limit : {limits_.uncheckedTimeout, limits_.idleTimeout})
            if (limit > 0) first = std::min(first, limit);
        // A user without a budget gets a null pointer from operator[], which is filled on the next
        // line; later connections of that user share the same object.
        auto& ofUser = budgets_[uid];
        if (!ofUser) ofUser = std::make_shared<XPCByteBudget>(limits_.maximumBufferedBytesPerUser);
        budget = ofUser;
    }
    connection->setByteBudget(std::move(budget));
    // Stays outside the block above because lookBy() locks mutex_ again, which would deadlock.
    // With limits of 30 and 600 seconds the first look comes after 30; with both off none is
    // planned.
    if (first != kNever) lookBy(Clock::current().monotonic() + first);
}

std::optional<std::vector<XPCConnectionQuota::Entries::iterator>> XPCConnectionQuota::roomFor(uid_t uid) {
    std::vector<Entries::iterator> closing;
    const auto ownUser = [uid](uid_t user) { return user == uid; };
    auto ofUser = static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [uid](const Entry& entry) { return entry.uid == uid; }));
    if (ofUser >= limits_.maximumConnectionsPerUser) {
        auto own = oldestUnchecked(ownUser, closing);
        if (own == entries_.end()) return std::nullopt;
        closing.push_back(own);
    }
    // Counts what would remain after the closing chosen above. With 512 connections and a cap of
    // 512, a user at the user's own cap gives up one, 511 remain, and nobody else loses a
    // connection.
    if (entries_.size() - closing.size() >= effectiveMaximum()) {
        auto entry = oldestUnchecked(ownUser, closing);
        if (entry == entries_.end()) entry = oldestUncheckedOfHeaviestUser(closing);
        if (entry == entries_.end()) entry = oldestIdleOfHeaviestUser(uid, closing);
        if (entry == entries_.end()) return std::nullopt;
        closing.push_back(entry);
    }
    return closing;
}

XPCConnectionQuota::Entries::iterator XPCConnectionQuota::oldestUnchecked(
    const std::function<bool(uid_t)>& candidate, const std::vector<Entries::iterator>& closing) {
    // add() appends at the back, so the first match from the front is the oldest.
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (!candidate(entry->uid) || std::find(closing.begin(), closing.end(), entry) != closing.end()) continue;
        auto connection = entry->connection.lock();
        if (connection && !connection->isCallerChecked()) return entry;
    }
    return entries_.end();
}

XPCConnectionQuota::Entries::iterator XPCConnectionQuota::oldestUncheckedOfHeaviestUser(
    const std::vector<Entries::iterator>& closing) {
    auto [counts, most] = held(closing);
    return oldestUnchecked([&counts = counts, most = most](uid_t user) { return counts[user] == most; }, closing);
}

XPCConnectionQuota::Entries::iterator XPCConnectionQuota::oldestIdleOfHeaviestUser(
    uid_t uid, const std::vector<Entries::iterator>& closing) {
    auto [counts, most] = held(closing);
    // If users A and B hold 5 each and the newcomer is B's, only B's idle connections qualify, and
    // without one the newcomer is turned away. If the newcomer is C's, who holds 1, the oldest
    // idle connection of A or B goes.
    bool ownIsHeaviest = counts[uid] == most;
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (counts[entry->uid] != most || (ownIsHeaviest && entry->uid != uid)) continue;
        if (std::find(closing.begin(), closing.end(), entry) != closing.end()) continue;
        auto connection = entry->connection.lock();
        if (connection && connection->isCallerChecked() && !connection->isAwaitingReply()) return entry;
    }
    return entries_.end();
}

std::pair<std::map<uid_t, std::size_t>, std::size_t> XPCConnectionQuota::held(
    const std::vector<Entries::iterator>& closing) const {
    std::map<uid_t, std::size_t> counts;
    for (const auto& entry : entries_) ++counts[entry.uid];
    for (auto entry : closing) --counts[entry->uid];
    std::size_t most = 0;
    for (const auto& [user, count] : counts) most = std::max(most, count);
    return {counts, most};
}

void XPCConnectionQuota::close(Entries::iterator entry) {
    // The strong reference is taken before the entry is erased, so the connection lives through
    // invalidate(), which runs with mutex_ held.
    auto connection = entry->connection.lock();
    entries_.erase(entry);
    if (connection) connection->invalidate();
}

bool XPCConnectionQuota::closeOldestUnchecked() {
    std::lock_guard lock(mutex_);
    prune();
    auto entry = oldestUncheckedOfHeaviestUser({});
    if (entry == entries_.end()) return false;
    close(entry);
    return true;
}

// An open-file limit of 1024 leaves (1024 - 64) / 3 = 320 connections, whatever higher cap is set.
// At 64 or below the result is 0, which also keeps the unsigned subtraction from wrapping.
// roomFor() calls this with mutex_ held, so locking here would deadlock.
std::size_t XPCConnectionQuota::effectiveMaximum() const {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return limits_.maximumConnections;
    auto available = static_cast<std::size_t>(files.rlim_cur);
    std::size_t budget =
        available > kXPCReservedDescriptors ? (available - kXPCReservedDescriptors) / kXPCDescriptorsPerConnection : 0;
    return std::min(limits_.maximumConnections, budget);
}

void XPCConnectionQuota::lookBy(double at) {
    {
        std::lock_guard lock(mutex_);
        // A look planned for the same time or sooner covers this one, since it plans its own
        // successor.
        if (at >= nextLook_) return;
        nextLook_ = at;
    }
    // Deadlines are times, not delays: a look that was itself held up
    // (while the clock moved on) plans the next one for when it is due,
    // not that much after whenever it gets to plan it. A look planned for
    // later may still come; it finds nothing due and plans nothing new.
    DispatchTimers::shared().scheduleAt(at, DispatchQueue::global(), [self = shared_from_this()] { self->look(); });
}

void XPCConnectionQuota::look() {
    // Strong references are gathered under the lock and used after it is released, so
    // enforceLimits() runs without mutex_ and the connections stay alive meanwhile.
    std::vector<std::shared_ptr<NSXPCConnection>> connections;
    {
        std::lock_guard lock(mutex_);
        // Cleared first, or lookBy() would take the look now running for one still to come and
        // plan nothing.
        nextLook_ = kNever;
        prune();
        for (const auto& entry : entries_)
            if (auto connection = entry.connection.lock()) connections.push_back(std::move(connection));
    }
    double next = kNever;
    for (const auto& connection : connections) next = std::min(next, connection->enforceLimits());
    if (next != kNever) lookBy(next);
}

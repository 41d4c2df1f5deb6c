#include "XPC/XPCConnectionLimits.h"

#include <sys/resource.h>

#include <algorithm>

#include "XPC/NSXPCConnection.h"

void XPCConnectionQuota::prune() {
    std::erase_if(entries_, [](const Entry& entry) {
        auto connection = entry.connection.lock();
        return !connection || !connection->isValid();
    });
}

bool XPCConnectionQuota::admit(uid_t uid) {
    prune();
    auto ofUser = static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [uid](const Entry& entry) { return entry.uid == uid; }));
    if (ofUser >= limits_.maximumConnectionsPerUser && !closeOldestUnchecked(false, uid)) return false;
    if (entries_.size() >= effectiveMaximum() && !closeOldestUnchecked(true, uid)) return false;
    return true;
}

void XPCConnectionQuota::add(const std::shared_ptr<NSXPCConnection>& connection, uid_t uid) {
    entries_.push_back({connection, uid});
}

bool XPCConnectionQuota::closeOldestUnchecked() {
    prune();
    return closeOldestUnchecked(true, 0);
}

bool XPCConnectionQuota::closeOldestUnchecked(bool anyUser, uid_t uid) {
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (!anyUser && entry->uid != uid) continue;
        auto connection = entry->connection.lock();
        if (!connection || connection->isCallerChecked()) continue;
        entries_.erase(entry);
        connection->invalidate();
        return true;
    }
    return false;
}

std::size_t XPCConnectionQuota::effectiveMaximum() const {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return limits_.maximumConnections;
    auto available = static_cast<std::size_t>(files.rlim_cur);
    std::size_t budget =
        available > kXPCReservedDescriptors ? (available - kXPCReservedDescriptors) / kXPCDescriptorsPerConnection : 0;
    return std::min(limits_.maximumConnections, budget);
}

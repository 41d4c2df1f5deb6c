/*
 * Presents account records in the form this module uses and works out group memberships. Both
 * lookups share one conversion, which passes a missing record on as none.
 */
#include "SystemConfiguration/UserDatabase.h"

#include <algorithm>
#include <grp.h>

#include "Foundation/UserDatabase.h"

namespace UserDatabase {

namespace {
std::optional<User> fromRecord(const std::optional<UserRecord>& record) {
    if (!record) return std::nullopt;
    User user;
    user.name = record->name;
    user.uid = record->uid;
    user.gid = record->gid;
    user.home = record->home;
    user.shell = record->shell;
    // "Full Name,Room 4" gives "Full Name"; without a comma the whole field is taken.
    user.fullName = record->gecos.substr(0, record->gecos.find(','));
    return user;
}
}  // namespace

std::optional<User> userNamed(const std::string& name) {
    if (name.empty()) return std::nullopt;
    return fromRecord(userRecordForName(name));
}

std::optional<User> userWithUID(uid_t uid) { return fromRecord(userRecordForID(uid)); }

std::vector<gid_t> groupsOf(const User& user) {
    std::vector<gid_t> groups(16);
    bool listed = false;
    // Starts with room for 16 groups and at least doubles it after each failure. The limit of
    // eight tries keeps the loop finite.
    for (int attempt = 0; attempt < 8 && !listed; ++attempt) {
        int count = static_cast<int>(groups.size());
        listed = getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) >= 0;
        // Too small: `count` now holds the size needed.
        groups.resize(listed ? static_cast<std::size_t>(count)
                             : std::max(static_cast<std::size_t>(count), groups.size() * 2));
    }
    // If no try succeeds, the result is the primary group alone.
    if (!listed) groups.clear();
    // getgrouplist lists the given group among the others; keep it first.
    std::erase(groups, user.gid);
    groups.insert(groups.begin(), user.gid);
    return groups;
}

}  // namespace UserDatabase

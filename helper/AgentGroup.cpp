#include "helper/AgentGroup.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace agent {

std::string agentGroupSetting() {
    const char* value = std::getenv(kAgentGroupVariable);
    return value && *value ? value : kDefaultAgentGroup;
}

std::optional<gid_t> agentGroup() {
    std::string setting = agentGroupSetting();
    gid_t id = 0;
    auto [end, error] = std::from_chars(setting.data(), setting.data() + setting.size(), id);
    // A number is the id itself, whether or not the group database lists it.
    if (error == std::errc() && end == setting.data() + setting.size()) return id;
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    if (getgrnam_r(setting.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return found->gr_gid;
}

GroupHolder userHoldingGroup(gid_t group) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    int error;
    while ((error = getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    // No entry is an answer (a group may be known by its id alone); a
    // database that could not be read is not.
    if (error != 0) return {GroupHolder::Found::lookupFailed, std::string("group database: ") + std::strerror(error)};
    if (found && found->gr_mem && found->gr_mem[0]) return {GroupHolder::Found::user, found->gr_mem[0]};
    // The walk over the user database is one per process at a time.
    static std::mutex walking;
    std::lock_guard lock(walking);
    GroupHolder holder;
    std::size_t users = 0;
    setpwent();
    passwd user{};
    passwd* next = nullptr;
    for (;;) {
        error = getpwent_r(&user, buffer.data(), buffer.size(), &next);
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // The end of the database.
        if (error == ENOENT) break;
        if (error != 0 || !next) {
            holder = {GroupHolder::Found::lookupFailed, std::string("user database: ") + std::strerror(error)};
            break;
        }
        ++users;
        if (next->pw_gid == group) {
            holder = {GroupHolder::Found::user, next->pw_name};
            break;
        }
    }
    endpwent();
    // A source that cannot be opened ends the walk as if it had been read
    // through: a database without a single user (root's) was not read.
    if (holder.found == GroupHolder::Found::nobody && users == 0)
        holder = {GroupHolder::Found::lookupFailed, "user database: no user could be read"};
    return holder;
}

}  // namespace agent

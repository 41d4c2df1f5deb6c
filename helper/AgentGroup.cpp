#include "helper/AgentGroup.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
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

std::optional<std::string> userHoldingGroup(gid_t group) {
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    int error;
    while ((error = getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error == 0 && found && found->gr_mem && found->gr_mem[0]) return std::string(found->gr_mem[0]);
    // The walk over the user database is one per process at a time.
    static std::mutex walking;
    std::lock_guard lock(walking);
    std::optional<std::string> holder;
    setpwent();
    passwd user{};
    passwd* next = nullptr;
    for (;;) {
        error = getpwent_r(&user, buffer.data(), buffer.size(), &next);
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !next) break;
        if (next->pw_gid == group) {
            holder = next->pw_name;
            break;
        }
    }
    endpwent();
    return holder;
}

}  // namespace agent

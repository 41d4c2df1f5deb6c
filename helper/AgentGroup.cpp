#include "helper/AgentGroup.h"

#include <grp.h>

#include <charconv>
#include <cstdlib>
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

}  // namespace agent

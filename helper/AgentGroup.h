#pragma once
// The group that the programs the helper serves are installed set-group-id
// to: a caller is admitted only while the kernel has it run with that group
// as its effective group, which it grants only to a set-group-id exec that
// no user's tracer follows, in a user namespace that maps the group.

#include <sys/types.h>

#include <optional>
#include <string>

namespace agent {

// The setting that names the group (a name, or a decimal id).
inline constexpr const char* kAgentGroupVariable = "ZR_AGENT_GROUP";
inline constexpr const char* kDefaultAgentGroup = "velmora";

// The group as set (or the default), for log lines.
std::string agentGroupSetting();
// Its id; none when the setting names no group of this system.
std::optional<gid_t> agentGroup();

}  // namespace agent

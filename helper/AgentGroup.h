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

// Whether a user holds `group` without a set-group-id exec: one its entry
// lists as a member, or one whose primary group it is.
//
// Such a user's processes carry the group among their supplementary groups,
// and the kernel then lets a set-group-id exec of one of our programs keep
// the group even under the user's own tracer (it changes no id the process
// did not already hold); `sg` and `newgrp` give it as the real group too.
// The helper serves nobody while the group has one, nor while the
// databases cannot be read: a lookup that fails says nothing about who
// holds the group.
//
// Primary groups are found by walking the user database: a few kilobytes of
// local files, read only for a caller that already passed the kernel's
// checks. A directory service that does not enumerate its users shows none
// of them here, and a group module can hand the group out to whoever it
// likes; those holders are known by the groups of their own processes,
// which every caller's are checked for (AgentDelegate).
struct GroupHolder {
    enum class Found { nobody, user, lookupFailed };
    Found found = Found::nobody;
    // The user's name, or what the lookup that failed said.
    std::string detail;
};
GroupHolder userHoldingGroup(gid_t group);

}  // namespace agent

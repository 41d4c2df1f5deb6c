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

// A user who holds `group` without a set-group-id exec: one its entry lists
// as a member, or one whose primary group it is. None when nobody does.
//
// Such a user's processes carry the group among their supplementary groups,
// and the kernel then lets a set-group-id exec of one of our programs keep
// the group even under the user's own tracer (it changes no id the process
// did not already hold); `sg` and `newgrp` give it as the real group too.
// The helper serves nobody while the group has one.
//
// Primary groups are found by walking the user database: a few kilobytes of
// local files, read only for a caller that already passed the kernel's
// checks. A directory service that does not enumerate its users shows none
// of them here; its groups' member lists are still seen.
std::optional<std::string> userHoldingGroup(gid_t group);

}  // namespace agent

#pragma once
// Whether the user at the console could delete an item, and doing the
// deletion with that user's own rights: the helper deletes, as root, a path
// that a request file names, and must reach nothing the user could not.

#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

#include "helper/DeletionTarget.h"

struct ConsoleIdentity {
    uid_t uid = 0;
    gid_t gid = 0;              // the primary group
    std::vector<gid_t> groups;  // the primary group and every supplementary one

    // The console user (XPCService::consoleUserUID) with the groups the user
    // database gives; a user the database does not know has only the group
    // of no one ("nogroup"). None without a console user.
    static std::optional<ConsoleIdentity> current();
};

// The user may search every folder from the root down to the target's
// folder, may write and search that folder, and, when the folder is sticky,
// owns the folder or the item.
bool consoleUserMayDelete(const ConsoleIdentity& user, const DeletionTarget& target);

// Runs `work` on a thread of its own whose file-system identity is the
// user's: the user's id and groups, and none of root's powers over files
// (the kernel drops them for a file-system user other than root), so every
// lookup, removal, permission change and attribute change that `work` makes
// is judged as the user's own would be, entry by entry. The identity dies
// with the thread. False, without running `work`, when the thread cannot
// take the identity. Blocks until `work` has returned.
bool runAsConsoleUser(const ConsoleIdentity& user, const std::function<void()>& work);

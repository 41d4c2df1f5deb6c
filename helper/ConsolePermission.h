#pragma once
// Whether the user at the console could delete an item: the test the helper
// makes before it deletes, as root, a path that a request file names.

#include <optional>
#include <sys/types.h>
#include <vector>

#include "helper/DeletionTarget.h"

struct ConsoleIdentity {
    uid_t uid = 0;
    std::vector<gid_t> groups;  // the primary group and every supplementary one

    // The console user (XPCService::consoleUserUID) with the groups the user
    // database gives; none without a console user.
    static std::optional<ConsoleIdentity> current();
};

// The user may search every folder from the root down to the target's
// folder, may write and search that folder, and, when the folder is sticky,
// owns the folder or the item. A missing item in a sticky folder the user
// does not own counts as not deletable, so the answer tells nothing about
// whether it exists.
bool consoleUserMayDelete(const ConsoleIdentity& user, const DeletionTarget& target);

#include "helper/ConsolePermission.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "SystemConfiguration/UserDatabase.h"
#include "helper/XPCService.h"

namespace {

// The permission bits of the class the user falls in: owner, group or others.
bool allows(const ConsoleIdentity& user, const struct stat& info, mode_t ownerBits) {
    mode_t bits = ownerBits;
    if (info.st_uid != user.uid) {
        bool member = std::find(user.groups.begin(), user.groups.end(), info.st_gid) != user.groups.end();
        bits = member ? ownerBits >> 3 : ownerBits >> 6;
    }
    return (info.st_mode & bits) == bits;
}

}  // namespace

std::optional<ConsoleIdentity> ConsoleIdentity::current() {
    std::optional<uid_t> uid = XPCService::consoleUserUID();
    if (!uid) return std::nullopt;
    ConsoleIdentity identity{*uid, {}};
    if (auto record = UserDatabase::userWithUID(*uid)) identity.groups = UserDatabase::groupsOf(*record);
    return identity;
}

bool consoleUserMayDelete(const ConsoleIdentity& user, const DeletionTarget& target) {
    struct stat folder {};
    if (target.folder() < 0 || ::fstat(target.folder(), &folder) != 0) return false;
    if (!allows(user, folder, S_IWUSR | S_IXUSR)) return false;
    if (folder.st_mode & S_ISVTX && folder.st_uid != user.uid) {
        struct stat item {};
        if (target.inspect(item) != 0 || item.st_uid != user.uid) return false;
    }

    // Walk up through ".." to the root; each folder on the way must be
    // searchable, or the user could not reach the item at all.
    struct stat root {};
    if (::stat("/", &root) != 0) return false;
    UniqueFd current(::openat(target.folder(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat info = folder;
    while (current && !(info.st_dev == root.st_dev && info.st_ino == root.st_ino)) {
        UniqueFd up(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!up || ::fstat(up.get(), &info) != 0) return false;
        if (!allows(user, info, S_IXUSR)) return false;
        current = std::move(up);
    }
    return static_cast<bool>(current);
}

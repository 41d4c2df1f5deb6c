#include "helper/ConsolePermission.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "SystemConfiguration/UserDatabase.h"
#include "helper/XPCService.h"

namespace {

// The group of no one, for a console user without a user record.
constexpr gid_t kNoGroup = 65534;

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
    ConsoleIdentity identity{*uid, kNoGroup, {kNoGroup}};
    if (auto record = UserDatabase::userWithUID(*uid)) {
        identity.gid = record->gid;
        identity.groups = UserDatabase::groupsOf(*record);
    }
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

bool runAsConsoleUser(const ConsoleIdentity& user, const std::function<void()>& work) {
    bool ran = false;
    auto body = [&] {
        // Raw system calls: the C library's wrappers of setgroups would
        // change every thread of the process, and only this one may change.
        if (::syscall(SYS_setgroups, user.groups.size(), user.groups.data()) != 0) return;
        ::syscall(SYS_setfsgid, user.gid);
        ::syscall(SYS_setfsuid, user.uid);
        // Neither call reports a failure; asked for an impossible id, each
        // answers the one in force.
        if (::syscall(SYS_setfsgid, static_cast<gid_t>(-1)) != static_cast<long>(user.gid) ||
            ::syscall(SYS_setfsuid, static_cast<uid_t>(-1)) != static_cast<long>(user.uid))
            return;
        work();
        ran = true;
    };
    try {
        std::thread worker(body);
        worker.join();
    } catch (const std::system_error&) {
        return false;
    }
    return ran;
}

/*
 * Looks up users and groups by name or number through the reentrant C library calls. Each public
 * function supplies an entry and a buffer, lets lookUp run the call and then copies out what it
 * needs. The copying must happen before the function returns, because the strings in the entry
 * point into the local buffer. An unknown name or number and a failed lookup both come back as an
 * empty optional.
 */
#include "Foundation/UserDatabase.h"

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Calls a getpw*_r / getgr*_r style lookup with a buffer that grows until
// the entry fits.
template <class Entry, class Lookup>
bool lookUp(Entry& entry, std::vector<char>& buffer, Lookup lookup) {
    // The size is only a first guess and may be -1 when the system sets none. It is used for
    // groups as well, whose member lists can need much more.
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    for (;;) {
        Entry* result = nullptr;
        int error = lookup(&entry, buffer.data(), buffer.size(), &result);
        // ERANGE means the buffer was too small. Growth ends at 4 MiB (1 << 22), eight doublings
        // from 16384, so the loop is bound to finish.
        if (error == ERANGE && buffer.size() < (1u << 22)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A missing entry is not an error to these calls: they may return 0 and leave the result
        // null.
        return error == 0 && result != nullptr;
    }
}

UserRecord recordOf(const passwd& entry) {
    UserRecord record;
    // Constructing a std::string from a null pointer is undefined, so null fields become empty
    // strings.
    record.name = entry.pw_name ? entry.pw_name : "";
    record.home = entry.pw_dir ? entry.pw_dir : "";
    record.gecos = entry.pw_gecos ? entry.pw_gecos : "";
    record.shell = entry.pw_shell ? entry.pw_shell : "";
    record.uid = entry.pw_uid;
    record.gid = entry.pw_gid;
    return record;
}

}  // namespace

std::optional<UserRecord> userRecordForName(const std::string& name) {
    passwd entry{};
    std::vector<char> buffer;
    if (!lookUp(entry, buffer, [&](passwd* e, char* b, std::size_t n, passwd** r) {
            return getpwnam_r(name.c_str(), e, b, n, r);
        }))
        return std::nullopt;
    return recordOf(entry);
}

std::optional<UserRecord> userRecordForID(uid_t uid) {
    passwd entry{};
    std::vector<char> buffer;
    if (!lookUp(entry, buffer, [&](passwd* e, char* b, std::size_t n, passwd** r) {
            return getpwuid_r(uid, e, b, n, r);
        }))
        return std::nullopt;
    return recordOf(entry);
}

std::optional<std::string> groupNameForID(gid_t gid) {
    group entry{};
    std::vector<char> buffer;
    if (!lookUp(entry, buffer, [&](group* e, char* b, std::size_t n, group** r) {
            return getgrgid_r(gid, e, b, n, r);
        }))
        return std::nullopt;
    return std::string(entry.gr_name ? entry.gr_name : "");
}

std::optional<gid_t> groupIDForName(const std::string& name) {
    group entry{};
    std::vector<char> buffer;
    if (!lookUp(entry, buffer, [&](group* e, char* b, std::size_t n, group** r) {
            return getgrnam_r(name.c_str(), e, b, n, r);
        }))
        return std::nullopt;
    return entry.gr_gid;
}

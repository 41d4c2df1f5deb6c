#include "SystemConfiguration/UserDatabase.h"

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace UserDatabase {

namespace {
constexpr std::size_t kMaxBuffer = 1 << 20;

User fromEntry(const passwd& entry) {
    User user;
    user.name = entry.pw_name ? entry.pw_name : "";
    user.uid = entry.pw_uid;
    user.gid = entry.pw_gid;
    user.home = entry.pw_dir ? entry.pw_dir : "";
    user.shell = entry.pw_shell ? entry.pw_shell : "";
    std::string gecos = entry.pw_gecos ? entry.pw_gecos : "";
    user.fullName = gecos.substr(0, gecos.find(','));
    return user;
}

// Runs a getpw*_r call with a buffer that grows until the entry fits.
template <class Lookup>
std::optional<User> lookUp(Lookup lookup) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int r = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (r == ERANGE && buffer.size() < kMaxBuffer) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (r != 0 || !found) return std::nullopt;
        return fromEntry(entry);
    }
}
}  // namespace

std::optional<User> userNamed(const std::string& name) {
    if (name.empty()) return std::nullopt;
    return lookUp([&](passwd* entry, char* buffer, std::size_t size, passwd** found) {
        return getpwnam_r(name.c_str(), entry, buffer, size, found);
    });
}

std::optional<User> userWithUID(uid_t uid) {
    return lookUp([&](passwd* entry, char* buffer, std::size_t size, passwd** found) {
        return getpwuid_r(uid, entry, buffer, size, found);
    });
}

std::vector<gid_t> groupsOf(const User& user) {
    std::vector<gid_t> groups(16);
    bool listed = false;
    for (int attempt = 0; attempt < 8 && !listed; ++attempt) {
        int count = static_cast<int>(groups.size());
        listed = getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) >= 0;
        // Too small: `count` now holds the size needed.
        groups.resize(listed ? static_cast<std::size_t>(count)
                             : std::max(static_cast<std::size_t>(count), groups.size() * 2));
    }
    if (!listed) groups.clear();
    // getgrouplist lists the given group among the others; keep it first.
    std::erase(groups, user.gid);
    groups.insert(groups.begin(), user.gid);
    return groups;
}

}  // namespace UserDatabase

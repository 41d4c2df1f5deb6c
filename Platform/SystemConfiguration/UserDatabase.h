#pragma once
// The user database: account records and group memberships.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace UserDatabase {

struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
    std::string shell;
    // The first field of the comment (GECOS) field.
    std::string fullName;
};

std::optional<User> userNamed(const std::string& name);
std::optional<User> userWithUID(uid_t uid);
// The user's groups: the primary group first, then every supplementary group.
std::vector<gid_t> groupsOf(const User& user);

}  // namespace UserDatabase

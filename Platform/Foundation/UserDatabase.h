#pragma once
// Thread-safe reads of the user and group databases, shared by the
// platform stand-ins.

#include <optional>
#include <string>
#include <sys/types.h>

struct UserRecord {
    std::string name;
    std::string home;
    std::string gecos;
    std::string shell;
    uid_t uid = 0;
    gid_t gid = 0;
};

std::optional<UserRecord> userRecordForName(const std::string& name);
std::optional<UserRecord> userRecordForID(uid_t uid);
std::optional<std::string> groupNameForID(gid_t gid);
std::optional<gid_t> groupIDForName(const std::string& name);

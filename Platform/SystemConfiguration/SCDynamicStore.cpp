#include "SystemConfiguration/SCDynamicStore.h"

#include <cstdlib>

#include "SystemConfiguration/ConsoleSession.h"
#include "SystemConfiguration/UserDatabase.h"

namespace {
// The name the platform gives the console user while the login screen shows.
constexpr const char* kLoginWindow = "loginwindow";

std::string machinePath(const std::string& path) {
    const char* root = std::getenv("ZR_PLATFORM_ROOT");
    if (!root || !*root || std::string(root) == "/") return path;
    std::string prefix = root;
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    return prefix + path;
}
}  // namespace

CFStringRef SCDynamicStoreCopyConsoleUser(SCDynamicStoreRef, uid_t* uid, gid_t* gid) {
    auto session = ReadConsoleSession(machinePath("/run/systemd"));
    if (!session) return nullptr;
    std::string name = session->isGreeter ? kLoginWindow : session->userName;
    if (name.empty()) return nullptr;
    if (uid) *uid = session->uid;
    if (gid) {
        if (auto user = UserDatabase::userWithUID(session->uid)) *gid = user->gid;
    }
    return name;
}

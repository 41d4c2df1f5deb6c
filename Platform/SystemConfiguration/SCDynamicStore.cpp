/*
 * Maps the active console session to a user name and, on request, its user and group ids.
 */
#include "SystemConfiguration/SCDynamicStore.h"

#include "Foundation/PlatformSettings.h"
#include "SystemConfiguration/ConsoleSession.h"
#include "SystemConfiguration/UserDatabase.h"

namespace {
// The name the platform gives the console user while the login screen shows.
constexpr const char* kLoginWindow = "loginwindow";
}  // namespace

CFStringRef SCDynamicStoreCopyConsoleUser(SCDynamicStoreRef, uid_t* uid, gid_t* gid) {
    auto session = ReadConsoleSession(PlatformPath("/run/systemd"));
    if (!session) return nullptr;
    std::string name = session->isGreeter ? kLoginWindow : session->userName;
    if (name.empty()) return nullptr;
    // The outputs are written after the name is settled, so a null result leaves them untouched.
    if (uid) *uid = session->uid;
    if (gid) {
        // Without a database record, `gid` keeps the caller's value.
        if (auto user = UserDatabase::userWithUID(session->uid)) *gid = user->gid;
    }
    return name;
}

/*
 * Finds the console user through SystemConfiguration and looks up that user's home folder by uid
 * in the user database. The short name is derived from that folder, while the other two names come
 * straight from Foundation.
 */
#include "ZrKit/User.h"

#include "Foundation/UserDatabase.h"

#include <pwd.h>
#include <unistd.h>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "Foundation/NSPathUtilities.h"
#include "NSString/UnicodeText.h"
#include "SystemConfiguration/SCDynamicStore.h"

namespace {

bool isLoginWindowName(const std::string& name) {
    icu::UnicodeString lower = zr::text::toUnicode(name);
    // The root locale keeps the comparison independent of the user's language; Turkish rules would
    // lower "I" to a dotless letter.
    lower.toLower(icu::Locale::getRoot());
    return zr::text::toUTF8(lower) == "loginwindow";
}

std::optional<std::string> homeOfUID(uid_t uid) {
    auto record = userRecordForID(uid);
    return record ? std::optional<std::string>(record->home) : std::nullopt;
}

}  // namespace

namespace User {

std::string home() {
    uid_t uid = ::getuid();
    CFStringRef name = SCDynamicStoreCopyConsoleUser(nullptr, &uid, nullptr);
    // The query may have stored another uid, so it is reset to the process's own before the
    // lookup.
    if (!name || name.string().empty() || isLoginWindowName(name.string())) uid = ::getuid();
    if (auto folder = homeOfUID(uid)) return *folder;
    return NSHomeDirectory();
}

std::string name() {
    std::string folder = home();
    // Split at "/" with empty pieces kept, so there is always a last piece.
    auto slash = folder.rfind('/');
    // "/Users/ann" gives "ann".
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::string fullName() { return NSFullUserName(); }

std::string loginName() { return NSUserName(); }

bool isLoginWindow() {
    CFStringRef name = SCDynamicStoreCopyConsoleUser(nullptr, nullptr, nullptr);
    return !name || isLoginWindowName(name.string());
}

}  // namespace User

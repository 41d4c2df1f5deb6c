#include "ZrKit/User.h"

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
    lower.toLower(icu::Locale::getRoot());
    return zr::text::toUTF8(lower) == "loginwindow";
}

std::optional<std::string> homeOfUID(uid_t uid) {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        int rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || !found || !found->pw_dir) return std::nullopt;
        return std::string(found->pw_dir);
    }
}

}  // namespace

namespace User {

std::string home() {
    uid_t uid = ::getuid();
    CFStringRef name = SCDynamicStoreCopyConsoleUser(nullptr, &uid, nullptr);
    if (!name || name.string().empty() || isLoginWindowName(name.string())) uid = ::getuid();
    if (auto folder = homeOfUID(uid)) return *folder;
    return NSHomeDirectory();
}

std::string name() {
    std::string folder = home();
    // Split at "/" with empty pieces kept, so there is always a last piece.
    auto slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

std::string fullName() { return NSFullUserName(); }

std::string loginName() { return NSUserName(); }

bool isLoginWindow() {
    CFStringRef name = SCDynamicStoreCopyConsoleUser(nullptr, nullptr, nullptr);
    return !name || isLoginWindowName(name.string());
}

}  // namespace User

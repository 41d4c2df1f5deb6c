/*
 * Answers who the user is and where folders are, from the environment and the user database. An
 * environment value counts only when it starts with a slash, so an empty or relative one falls
 * through to the next source. A user without a record yields a fallback value, not an error.
 */
#include "Foundation/NSPathUtilities.h"

#include <cstdlib>
#include <unistd.h>

#include "Foundation/NSString.h"
#include "Foundation/StandardDirectories.h"
#include "Foundation/UserDatabase.h"

std::string NSHomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (auto record = userRecordForID(getuid())) return record->home;
    return "/";
}

std::optional<std::string> NSHomeDirectoryForUser(const std::string& userName) {
    if (userName.empty()) return NSHomeDirectory();
    if (auto record = userRecordForName(userName)) return record->home;
    return std::nullopt;
}

std::string NSTemporaryDirectory() {
    std::string path = "/tmp";
    if (const char* value = std::getenv("TMPDIR"); value && value[0] == '/') path = value;
    // The path is never empty here, being "/tmp" or a value that starts with a slash, so back()
    // has a character to read.
    if (path.back() != '/') path += '/';
    return path;
}

std::string NSUserName() {
    auto record = userRecordForID(getuid());
    return record ? record->name : std::string();
}

std::string NSFullUserName() {
    auto record = userRecordForID(getuid());
    if (!record) return {};
    // Without a comma find gives npos and the whole field stays; "Ann Lee,Room 4" gives "Ann Lee".
    return record->gecos.substr(0, record->gecos.find(','));
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             unsigned long domainMask, bool expandTilde) {
    std::vector<std::string> paths;
    for (const auto& folder : standardFolders(directory, domainMask)) {
        if (folder.domain == NSUserDomainMask && !expandTilde)
            paths.push_back(NSString::stringByAbbreviatingWithTildeInPath(folder.path));
        else
            paths.push_back(folder.path);
    }
    return paths;
}

/*
 * Splits colon-separated environment variables into lists, reading the environment afresh on each
 * call. The data and config folders share one parser and fall back to system folders when it finds
 * nothing usable; the application folders are derived from the data folders.
 */
#include "AppKit/XDGFolders.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "Foundation/PlatformSettings.h"
#include "Foundation/XDGDirectories.h"

namespace XDGFolders {

namespace {
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Relative entries are invalid under the XDG base-folder rules and ignored.
std::vector<std::string> pathList(const std::string& text) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    // The <= lets a last pass start at text.size(), which yields an empty item that is dropped;
    // start then becomes size + 1 and ends the loop. "/a:b::/a" gives just "/a".
    while (start <= text.size()) {
        auto end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        if (!item.empty() && item[0] == '/' && std::find(paths.begin(), paths.end(), item) == paths.end())
            paths.push_back(item);
        start = end + 1;
    }
    return paths;
}
}  // namespace

std::vector<std::string> dataDirs() {
    auto dirs = pathList(env("XDG_DATA_DIRS"));
    // Also reached when the variable is set but holds only relative entries, such as "share:lib".
    if (dirs.empty()) dirs = {PlatformPath("/usr/local/share"), PlatformPath("/usr/share")};
    return dirs;
}

std::vector<std::string> configDirs() {
    auto dirs = pathList(env("XDG_CONFIG_DIRS"));
    if (dirs.empty()) dirs = {PlatformPath("/etc/xdg")};
    return dirs;
}

std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders{XDG::dataHome() + "/applications"};
    for (const auto& dir : dataDirs()) folders.push_back(dir + "/applications");
    return folders;
}

std::vector<std::string> currentDesktops() {
    std::vector<std::string> desktops;
    std::string value = env("XDG_CURRENT_DESKTOP");
    std::size_t start = 0;
    while (start <= value.size()) {
        auto end = value.find(':', start);
        if (end == std::string::npos) end = value.size();
        std::string item = value.substr(start, end - start);
        // Taking unsigned char keeps tolower defined for bytes above 127.
        std::transform(item.begin(), item.end(), item.begin(), [](unsigned char c) { return std::tolower(c); });
        // Unlike pathList, repeats stay: "GNOME::gnome" gives "gnome" twice.
        if (!item.empty()) desktops.push_back(item);
        start = end + 1;
    }
    return desktops;
}

}  // namespace XDGFolders

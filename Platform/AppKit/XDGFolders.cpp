#include "AppKit/XDGFolders.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace XDGFolders {

namespace {
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Relative entries are invalid by the specification and ignored.
std::vector<std::string> pathList(const std::string& text) {
    std::vector<std::string> paths;
    std::size_t start = 0;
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

std::string absoluteOr(const char* variable, const std::string& fallback) {
    std::string value = env(variable);
    return !value.empty() && value[0] == '/' ? value : fallback;
}
}  // namespace

std::string machinePath(const std::string& path) {
    std::string root = env("ZR_PLATFORM_ROOT");
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.empty() || root == "/") return path;
    return root + path;
}

std::string home() {
    std::string value = env("HOME");
    if (!value.empty()) return value;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string dataHome() { return absoluteOr("XDG_DATA_HOME", home() + "/.local/share"); }

std::string configHome() { return absoluteOr("XDG_CONFIG_HOME", home() + "/.config"); }

std::vector<std::string> dataDirs() {
    auto dirs = pathList(env("XDG_DATA_DIRS"));
    if (dirs.empty()) dirs = {machinePath("/usr/local/share"), machinePath("/usr/share")};
    return dirs;
}

std::vector<std::string> configDirs() {
    auto dirs = pathList(env("XDG_CONFIG_DIRS"));
    if (dirs.empty()) dirs = {machinePath("/etc/xdg")};
    return dirs;
}

std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders{dataHome() + "/applications"};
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
        std::transform(item.begin(), item.end(), item.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!item.empty()) desktops.push_back(item);
        start = end + 1;
    }
    return desktops;
}

}  // namespace XDGFolders

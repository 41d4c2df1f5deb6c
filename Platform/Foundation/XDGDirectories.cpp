/*
 * Finds the user's XDG folders from the environment, the user-dirs.dirs file and fixed fallbacks
 * below the home folder. The base folders need only a variable or the fallback, while
 * userDirectory also reads the file, which it finds through configHome. Nothing is cached, and no
 * folder is created or checked for existence.
 */
#include "Foundation/XDGDirectories.h"

#include <cstdlib>
#include <fstream>
#include <optional>

#include "Foundation/NSPathUtilities.h"

namespace {

std::optional<std::string> absoluteEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // The test of the first character also turns away an empty value, whose first character is the
    // terminator.
    if (!value || value[0] != '/') return std::nullopt;
    return std::string(value);
}

std::string baseDirectory(const char* variable, const char* fallback) {
    if (auto value = absoluteEnvironment(variable)) return *value;
    return NSHomeDirectory() + "/" + fallback;
}

// One value of user-dirs.dirs: a double-quoted "$HOME/..." or absolute path
// with backslash escapes; anything else is not taken.
std::optional<std::string> parseUserDirValue(const std::string& raw, const std::string& home) {
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::nullopt;
    std::string value;
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 2 < raw.size()) ++i;
        value += raw[i];
    }
    if (value.rfind("$HOME", 0) == 0) {
        std::string rest = value.substr(5);
        // Only a whole "$HOME" counts: "$HOMEWORK/x" leaves "WORK/x" and is refused.
        if (!rest.empty() && rest.front() != '/') return std::nullopt;
        while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
        // Trailing slashes are gone by now, so "$HOME/" gives the home folder itself and
        // "$HOME/Music/" gives the folder "Music" in it.
        return rest == "/" || rest.empty() ? home : home + rest;
    }
    if (!value.empty() && value.front() == '/') return value;
    return std::nullopt;
}

}  // namespace

namespace XDG {

std::string dataHome() { return baseDirectory("XDG_DATA_HOME", ".local/share"); }
std::string configHome() { return baseDirectory("XDG_CONFIG_HOME", ".config"); }
std::string cacheHome() { return baseDirectory("XDG_CACHE_HOME", ".cache"); }
std::string stateHome() { return baseDirectory("XDG_STATE_HOME", ".local/state"); }

std::string userDirectory(const std::string& name, const std::string& fallbackName) {
    const std::string variable = "XDG_" + name + "_DIR";
    if (auto value = absoluteEnvironment(variable)) return *value;
    std::string home = NSHomeDirectory();
    std::ifstream file(configHome() + "/user-dirs.dirs");
    std::optional<std::string> found;
    // If the file cannot be opened, the first read fails and the fallback is used.
    for (std::string line; std::getline(file, line);) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        auto equals = line.find('=', start);
        if (equals == std::string::npos || line.substr(start, equals - start) != variable) continue;
        // Trailing blanks and the CR of a CRLF line must go, because parseUserDirValue expects the
        // closing quote to be the last character.
        std::string raw = line.substr(equals + 1);
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r')) raw.pop_back();
        // A malformed entry is passed over and does not discard a good one found earlier.
        if (auto value = parseUserDirValue(raw, home)) found = value;  // the last entry wins
    }
    return found ? *found : home + "/" + fallbackName;
}

}  // namespace XDG

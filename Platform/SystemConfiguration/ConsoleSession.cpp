/*
 * Finds who is at the machine's first seat by following two state files: the seat's file names the
 * active session, and that session's file gives the user. Both are parsed into maps, and a missing
 * key reads as an empty text. The session id is checked before it becomes part of a path, and a
 * result is built once a valid user id is known.
 */
#include "SystemConfiguration/ConsoleSession.h"

#include <charconv>
#include <fstream>
#include <map>

#include "SystemConfiguration/UserDatabase.h"

namespace {

// logind's state files: KEY=value lines, comments starting with "#".
std::optional<std::map<std::string, std::string>> readStateFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        // The first line wins when a key is repeated, and the value keeps any later "=".
        values.emplace(line.substr(0, equals), line.substr(equals + 1));
    }
    return values;
}

// The whole text must be a decimal number, so "1000" passes and "1000x" or an empty text gives
// none.
std::optional<uid_t> parseUID(const std::string& text) {
    unsigned long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    // The highest uid_t value is reserved to mean "no user". With a 32-bit uid_t, 4294967294
    // passes and 4294967295 does not.
    if (value > static_cast<unsigned long>(static_cast<uid_t>(-1)) - 1) return std::nullopt;
    return static_cast<uid_t>(value);
}

// Session ids are short names like "2" or "c1"; anything else could walk
// out of the sessions folder.
bool isSessionID(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string valueOf(const std::map<std::string, std::string>& values, const std::string& key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

}  // namespace

std::optional<ConsoleSession> ReadConsoleSession(const std::string& runDir) {
    auto seat = readStateFile(runDir + "/seats/seat0");
    if (!seat) return std::nullopt;
    std::string id = valueOf(*seat, "ACTIVE");
    // A seat without ACTIVE= yields an empty id, which is rejected here too.
    if (!isSessionID(id)) return std::nullopt;
    // A seat that names a session whose file is gone is between sessions.
    auto session = readStateFile(runDir + "/sessions/" + id);
    if (!session) return std::nullopt;

    auto uid = parseUID(valueOf(*session, "UID"));
    // The seat's own copy of the user id stands in when the session's is missing or malformed.
    if (!uid) uid = parseUID(valueOf(*seat, "ACTIVE_UID"));
    if (!uid) return std::nullopt;

    ConsoleSession result;
    result.id = id;
    result.uid = *uid;
    result.isGreeter = valueOf(*session, "CLASS") == "greeter";
    result.userName = valueOf(*session, "USER");
    if (result.userName.empty()) result.userName = valueOf(*session, "NAME");
    if (result.userName.empty()) {
        if (auto user = UserDatabase::userWithUID(*uid)) result.userName = user->name;
    }
    return result;
}

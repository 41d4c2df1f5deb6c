#pragma once
// The active session of seat0 from systemd-logind's state files.

#include <optional>
#include <string>
#include <sys/types.h>

struct ConsoleSession {
    std::string id;
    // The session's user name: USER= (or NAME=) of the session file, else
    // the user database's name for its user id, else empty.
    std::string userName;
    uid_t uid = 0;
    // CLASS=greeter: the login screen, nobody is logged in.
    bool isGreeter = false;
};

// Reads `<runDir>/seats/seat0` (ACTIVE=, ACTIVE_UID=) and the active
// session's file `<runDir>/sessions/<id>` (UID=, USER=/NAME=, CLASS=).
// `runDir` is logind's folder, /run/systemd on a live system. None when the
// seat has no active session or its files cannot be read.
std::optional<ConsoleSession> ReadConsoleSession(const std::string& runDir);

#pragma once
// systemctl aimed at one service manager: the system's, or the manager of
// one user (reached as "<user>@.host", which works from root and from the
// user alike). Always quiet, so that success prints nothing.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "ServiceManagement/LinuxProgram.h"

class Systemctl {
public:
    static Systemctl system();
    // None when `uid` names no user.
    static std::optional<Systemctl> user(uid_t uid);

    bool isUser() const { return !userName_.empty(); }
    // "systemctl", the manager's options, "--quiet", then `arguments`.
    std::vector<std::string> commandLine(const std::vector<std::string>& arguments) const;
    // Runs it with this process's standard streams; the exit status.
    int run(const std::vector<std::string>& arguments) const;
    // Runs it with its standard output captured.
    LinuxProgramResult capture(const std::vector<std::string>& arguments) const;

private:
    std::string userName_;
};

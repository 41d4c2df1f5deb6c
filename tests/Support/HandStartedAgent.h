#pragma once
// The helper started by hand in another system's root, as that system's
// administrator would start it where no systemd runs, and a look at whether
// it still runs; for the tests of the scripts that must stop it. And the
// command the README gives for that start, which the scripts print.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "Support/TestSupport.h"

namespace zrtest {

class HandStartedAgent {
public:
    // Starts the helper installed in `root` with that root as its platform
    // root and no reachable bus; waits (bounded) until it has recorded its
    // process. started() says whether it got that far.
    explicit HandStartedAgent(const std::string& root) : record_(root + "/run/com.Quarnix.Velmora.Agent.pid") {
        const std::string program = root + "/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent";
        std::vector<std::string> settings = {"ZR_PLATFORM_ROOT=" + root,
                                             "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + root + "/no-bus-here"};
        for (char** entry = environ; *entry; ++entry) {
            const std::string setting = *entry;
            if (!setting.starts_with("ZR_PLATFORM_ROOT=") && !setting.starts_with("DBUS_")) settings.push_back(setting);
        }
        std::vector<char*> environment;
        for (auto& setting : settings) environment.push_back(setting.data());
        environment.push_back(nullptr);
        char* arguments[] = {const_cast<char*>(program.c_str()), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, arguments, environment.data()) != 0) pid_ = -1;
        for (int i = 0; i < 3000 && pid_ > 0 && !started(); ++i) ::usleep(10000);
    }
    ~HandStartedAgent() {
        if (pid_ <= 0) return;
        if (running()) ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    HandStartedAgent(const HandStartedAgent&) = delete;
    HandStartedAgent& operator=(const HandStartedAgent&) = delete;

    pid_t pid() const { return pid_; }
    const std::string& record() const { return record_; }
    bool started() const { return pid_ > 0 && readFile(record_) == std::to_string(pid_) + "\n"; }
    // False once it has ended, whether or not it was reaped.
    bool running() const {
        siginfo_t info{};
        return pid_ > 0 &&
               !(::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_);
    }

private:
    std::string record_;
    pid_t pid_ = -1;
};

// The command that the README's "Running the helper" gives for starting the
// helper by hand: its code line that starts it from "/", without the indent.
inline std::string readmeStartCommand() {
    std::istringstream readme(readFile(std::string(ZR_TEST_SOURCE_DIR) + "/README.md"));
    bool inSection = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("#")) inSection = line == "### Running the helper";
        if (inSection && line.starts_with("    (cd / && ")) return line.substr(4);
    }
    return {};
}

}  // namespace zrtest

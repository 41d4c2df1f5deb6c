#pragma once
// The window-list tests' helpers: the private X server as this process's
// display for a scope, and the window-owner program (another application
// with a window), ended when the object goes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <optional>

#include "Support/TestSupport.h"
#include "Support/X11/XvfbServer.h"

extern char** environ;

namespace zrtest {

// Points DISPLAY at the private server while it lives; `error` says why
// there is none.
class ScopedPrivateDisplay {
public:
    ScopedPrivateDisplay() {
        if (auto* server = XvfbServer::shared(&error)) display_.emplace("DISPLAY", server->displayName().c_str());
    }
    explicit operator bool() const { return display_.has_value(); }
    std::string error;

private:
    std::optional<ScopedEnv> display_;
};

class WindowOwnerProcess {
public:
    // Runs `program` with the window's name ("-": none) and kind ("normal"
    // or "desktop"); returns once its window is on the server.
    WindowOwnerProcess(const std::string& program, const std::string& name, const std::string& kind) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(name.c_str()),
                                const_cast<char*>(kind.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        char buffer[16] = {};
        ready_ = pid_ > 0 && ::read(fds[0], buffer, sizeof buffer - 1) > 0 && std::string(buffer) == "ready\n";
        ::close(fds[0]);
    }
    ~WindowOwnerProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        reapChild(pid_);
    }
    WindowOwnerProcess(const WindowOwnerProcess&) = delete;
    WindowOwnerProcess& operator=(const WindowOwnerProcess&) = delete;

    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace zrtest

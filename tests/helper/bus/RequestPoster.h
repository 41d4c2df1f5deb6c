#pragma once
// A process of another user that posts one of the main application's
// requests over the tests' bus, as that user's copy of the application
// would; told to quit and reaped when it goes.

#include <grp.h>
#include <unistd.h>

#include <string>

#include "Support/TestSupport.h"
#include "ZrCFNotificationManager/ZrCFNotificationCenter.h"

namespace agenttest {

class Poster {
public:
    Poster(const std::string& name, uid_t user) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(126);
            const char* argv[] = {ZR_AGENT_POSTER, name.c_str(), nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
    }
    ~Poster() {
        if (pid_ <= 0) return;
        ZrCFNotificationCenter::shared()->postCFNotification("AgentTestPosterQuit");
        zrtest::reapChild(pid_);
    }
    Poster(const Poster&) = delete;
    Poster& operator=(const Poster&) = delete;

private:
    pid_t pid_ = -1;
};

}  // namespace agenttest

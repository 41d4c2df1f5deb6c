// Starting an application while a copy of it runs, with real processes on
// the private session bus: a plain start reaches the running copy, a new
// instance runs beside it and takes over when it quits.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "AppKit/URLForwarding.h"
#include "DesktopBus.h"

extern char** environ;

namespace {

constexpr const char* kQuit = "velmoraofflinemenu://app/quit";

class SecondStart : public desktoptest::DesktopBus {
protected:
    void TearDown() override {
        for (pid_t pid : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        DesktopBus::TearDown();
    }

    // Starts the application headless, as the desktop's application list or
    // a terminal does, or (`newInstance`) as `open -n` does.
    pid_t start(std::vector<std::string> arguments, bool newInstance = false) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
        env.push_back("LAUNCH_PEER_RECORD=" + record_.string());
        if (newInstance) env.push_back(std::string(kNewInstanceEnvironmentVariable) + "=1");
        std::vector<char*> envp, argv{const_cast<char*>(ZR_LAUNCH_PEER)};
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
        running_.insert(pid);
        return pid;
    }

    // Its exit status once it ended; -1 when it still runs after 10 seconds.
    int exitStatus(pid_t pid) {
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                running_.erase(pid);
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Waits up to 10 seconds for the line "<what> <pid>" in the record.
    bool recorded(const std::string& what, pid_t pid) {
        const std::string line = what + " " + std::to_string(pid);
        for (int i = 0; i < 1000; ++i) {
            if (lines().count(line)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::set<std::string> lines() {
        std::set<std::string> out;
        std::istringstream in(zrtest::readFile(record_));
        for (std::string line; std::getline(in, line);) out.insert(line);
        return out;
    }

    std::filesystem::path record_ = dir_ / "record";
    std::set<pid_t> running_;
};

TEST_F(SecondStart, AStartWithoutURLsBringsTheRunningCopyForwardAndEndsWithZero) {
    pid_t first = start({});
    ASSERT_TRUE(recorded("launched", first));

    pid_t second = start({});
    EXPECT_EQ(exitStatus(second), 0) << "a second copy runs";
    EXPECT_TRUE(recorded("reopen", first));
    EXPECT_FALSE(lines().count("launched " + std::to_string(second)));

    // And a URL still reaches the copy that runs.
    pid_t quit = start({kQuit});
    EXPECT_EQ(exitStatus(quit), 0);
    EXPECT_EQ(exitStatus(first), 0);
    EXPECT_TRUE(recorded(std::string("url ") + kQuit, first));
}

TEST_F(SecondStart, ANewInstanceRunsBesideTheFirstAndTakesOverWhenItQuits) {
    pid_t first = start({});
    ASSERT_TRUE(recorded("launched", first));
    pid_t relaunched = start({}, true);
    ASSERT_TRUE(recorded("launched", relaunched));

    // While both run, starts reach the first; it quits.
    EXPECT_EQ(exitStatus(start({kQuit})), 0);
    EXPECT_EQ(exitStatus(first), 0);
    EXPECT_TRUE(recorded(std::string("url ") + kQuit, first));

    // Then the new instance is the copy that runs.
    EXPECT_EQ(exitStatus(start({})), 0);
    EXPECT_TRUE(recorded("reopen", relaunched));
    pid_t quit = start({kQuit});
    EXPECT_EQ(exitStatus(quit), 0);
    EXPECT_EQ(exitStatus(relaunched), 0) << "the URL went elsewhere";
    EXPECT_TRUE(recorded(std::string("url ") + kQuit, relaunched));
    EXPECT_FALSE(lines().count("launched " + std::to_string(quit)));
}

}  // namespace

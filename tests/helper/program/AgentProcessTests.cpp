// The helper program as an administrator starts it by hand: one helper per
// socket, a record of its process that the tools stop it by, and nothing
// kept of what the starting shell had open.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "AgentProgramSupport.h"
#include "Foundation/ProcessIDFile.h"

namespace {

using namespace agenttest;

// The helper started again, its standard error read with its output.
std::unique_ptr<PeerProcess> startAgain(const std::string& executable) {
    return std::make_unique<PeerProcess>("/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>&1", executable});
}

// Whether the process has ended (a zombie counts), without reaping it.
bool ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

bool endsWithin(pid_t pid, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits (bounded) for `process` to end and reaps it; its exit status, -1
// when it was killed by a signal or is still running.
int exitStatus(PeerProcess& process, std::chrono::seconds limit = std::chrono::seconds(30)) {
    if (!endsWithin(process.pid(), limit)) return -1;
    int status = process.wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class AgentProcess : public AgentProgram {
protected:
    void SetUp() override {
        AgentProgram::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // The record comes a moment after the socket listens.
        for (int i = 0; i < 3000 && readProcessIDFile(pidFile_) != helper_->pid(); ++i) ::usleep(10000);
        ASSERT_EQ(readProcessIDFile(pidFile_), helper_->pid());
    }

    std::string socket_ = machServiceSocketPath(agent::kLabel, true);
    std::string pidFile_ = root_ / "/run/com.Quarnix.Velmora.Agent.pid";

    std::string version() { return call(client("caller"), {"start"}); }
    int launchctl(const std::string& arguments) {
        return std::system((std::string("'") + ZR_LAUNCHCTL_TOOL + "' " + arguments + " 2>/dev/null").c_str());
    }
};

TEST_F(AgentProcess, ASecondStartRefusesWhileTheFirstAnswers) {
    const ino_t bound = inodeOf(socket_);
    auto second = startAgain(executable_);
    std::string said;
    for (std::string line; !(line = second->readLine()).empty();) said += line + "\n";
    EXPECT_NE(said.find("another process is listening"), std::string::npos) << said;
    EXPECT_NE(exitStatus(*second), 0);
    // The first keeps its socket and is the one that answers.
    EXPECT_EQ(inodeOf(socket_), bound);
    EXPECT_FALSE(ended(helper_->pid()));
    EXPECT_EQ(version(), "version 1.0.0 2026110801");
    EXPECT_EQ(readProcessIDFile(pidFile_), helper_->pid()) << "the record names the first";
}

TEST_F(AgentProcess, OfHelpersStartingTogetherOverAStaleSocketExactlyOneStays) {
    helper_->kill();
    ASSERT_NE(inodeOf(socket_), 0u) << "a killed helper leaves its socket file";
    std::vector<std::unique_ptr<PeerProcess>> helpers;
    for (int i = 0; i < 4; ++i) helpers.push_back(startAgain(executable_));
    // The losers end on their own; the winner runs on.
    auto endedCount = [&] {
        return std::count_if(helpers.begin(), helpers.end(), [](const auto& h) { return ended(h->pid()); });
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (endedCount() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(endedCount(), 3);
    PeerProcess* winner = nullptr;
    for (auto& helper : helpers) {
        if (!ended(helper->pid()))
            winner = helper.get();
        else
            EXPECT_GT(exitStatus(*helper), 0);
    }
    ASSERT_NE(winner, nullptr);
    for (int i = 0; i < 3000 && readProcessIDFile(pidFile_) != winner->pid(); ++i) ::usleep(10000);
    EXPECT_EQ(readProcessIDFile(pidFile_), winner->pid());
    EXPECT_EQ(version(), "version 1.0.0 2026110801");
}

TEST_F(AgentProcess, ItRecordsItsProcessAndTakesTheRecordAwayWhenStopped) {
    struct stat info {};
    ASSERT_EQ(::lstat(pidFile_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(zrtest::readFile(pidFile_), std::to_string(helper_->pid()) + "\n");
    ::kill(helper_->pid(), SIGTERM);
    EXPECT_EQ(exitStatus(*helper_), 0);
    EXPECT_FALSE(agenttest::exists(pidFile_));
}

TEST_F(AgentProcess, StoppedItLeavesARecordThatNamesAnotherProcess) {
    // Another helper recorded itself after this one had started: its record
    // must outlive this one.
    PeerProcess other("/bin/sleep", {"60"});
    ASSERT_TRUE(zrtest::writeFile(pidFile_, std::to_string(other.pid()) + "\n"));
    ::kill(helper_->pid(), SIGTERM);
    EXPECT_EQ(exitStatus(*helper_), 0);
    EXPECT_EQ(readProcessIDFile(pidFile_), other.pid());
}

TEST_F(AgentProcess, BootingTheJobOutStopsAHelperStartedByHandAndWaitsForIt) {
    // No systemd in the platform root: only the record finds the helper.
    const pid_t pid = helper_->pid();
    EXPECT_EQ(launchctl("bootout system com.Quarnix.Velmora.Agent"), 0);
    // Ended before launchctl returned.
    EXPECT_TRUE(ended(pid));
    EXPECT_FALSE(agenttest::exists(pidFile_));
}

TEST_F(AgentProcess, BootingTheJobOutWhereProcCannotBeReadStopsNothingAndSaysSo) {
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace can be made here";
    // As in a chroot: the record names a live helper, but /proc cannot say
    // what it runs.
    const std::string command = std::string("unshare -m sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"' '") +
                                ZR_LAUNCHCTL_TOOL + "' bootout system com.Quarnix.Velmora.Agent 2>&1";
    std::string said;
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char chunk[512];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, out)) said.append(chunk, n);
    int status = ::pclose(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << said;
    EXPECT_NE(said.find("/proc cannot be read"), std::string::npos) << said;
    EXPECT_FALSE(ended(helper_->pid()));
    EXPECT_EQ(readProcessIDFile(pidFile_), helper_->pid());
    EXPECT_EQ(version(), "version 1.0.0 2026110801");
}

TEST_F(AgentProcess, AStaleRecordEndsNoOtherProcess) {
    helper_->kill();
    PeerProcess bystander("/bin/sleep", {"60"});
    ASSERT_TRUE(zrtest::writeFile(pidFile_, std::to_string(bystander.pid()) + "\n"));
    EXPECT_NE(launchctl("bootout system com.Quarnix.Velmora.Agent"), 0) << "nothing was running";
    EXPECT_FALSE(ended(bystander.pid()));
}

TEST_F(AgentProcess, WhatTheStartingShellHadOpenIsClosed) {
    helper_->kill();
    const std::string inherited = keys_ / "inherited";
    ASSERT_TRUE(zrtest::writeFile(inherited, "x"));
    UniqueFd open(::open(inherited.c_str(), O_RDONLY));
    ASSERT_TRUE(open);
    // Descriptor 3 of the new helper, as a shell's open file would be.
    PeerProcess helper(executable_, {}, open.get());
    for (int i = 0; i < 3000 && readProcessIDFile(pidFile_) != helper.pid(); ++i) ::usleep(10000);
    ASSERT_EQ(readProcessIDFile(pidFile_), helper.pid());
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(helper.pid()) + "/fd", ec))
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), ec).string(), inherited) << entry.path();
}

}  // namespace

// The test X server outlives neither its test process, however that ends,
// nor the run that left it behind.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Support/TestSupport.h"
#include "Support/X11/XvfbServer.h"

extern char** environ;

namespace {

constexpr const char* kHolderVariable = "ZR_XVFB_TEST_HOLDER";

// Run as the holder (this program started again with kHolderVariable
// set): starts the shared server, says which display it has, and waits to
// be killed, never reaching the tests.
const bool holder = [] {
    if (!std::getenv(kHolderVariable)) return false;
    std::string why;
    auto* server = zrtest::XvfbServer::shared(&why);
    std::printf("%s\n", server ? server->displayName().c_str() : ("-" + why).c_str());
    std::fflush(stdout);
    for (;;) pause();
}();

// Displays of these tests' own, away from those of the other window tests.
constexpr int kFirstDisplay = 90;

// True when `pid` is gone within `seconds`.
bool goneWithin(pid_t pid, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (kill(pid, 0) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Starts `argv` with `extraEnv` added and its output into a pipe; the pid,
// with the pipe's read end in `output`.
pid_t spawnReading(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, int& output) {
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    output = fds[0];
    return pid;
}

// The first line on `fd`, waiting `seconds` at most.
std::string readLine(int fd, int seconds) {
    std::string line;
    pollfd p{fd, POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, seconds * 1000) > 0) {
        char buffer[64];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    return line.substr(0, line.find('\n'));
}

// A test process that started a server and died.
struct KilledHolder {
    std::string display;
    pid_t server = 0;
};

KilledHolder startAndKillHolder() {
    int output = -1;
    pid_t child = spawnReading({"/proc/self/exe"},
                               {std::string(kHolderVariable) + "=1",
                                "ZR_XVFB_FIRST_DISPLAY=" + std::to_string(kFirstDisplay)},
                               output);
    KilledHolder result;
    if (child <= 0) return result;
    result.display = readLine(output, 30);
    close(output);
    if (!result.display.empty() && result.display[0] == ':') result.server = zrtest::xvfbServerOf(result.display);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return result;
}

class XvfbServerLife : public ::testing::Test {
protected:
    void SetUp() override {
        if (!zrtest::XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    }
};

TEST_F(XvfbServerLife, AServerEndsWithTheTestProcessThatStartedItEvenWhenThatIsKilled) {
    auto holder = startAndKillHolder();
    ASSERT_EQ(holder.display.substr(0, 1), ":") << holder.display;
    ASSERT_GT(holder.server, 0);
    EXPECT_TRUE(goneWithin(holder.server, 10)) << "Xvfb " << holder.server << " outlived its test process";
}

TEST_F(XvfbServerLife, AServerOrphanedByAnEarlierRunDoesNotKeepItsDisplay) {
    // A server left as an earlier run's killed test left it: started as the
    // test support starts it, with nobody to stop it.
    std::string display = ":" + std::to_string(kFirstDisplay + 5);
    int output = -1;
    pid_t starter = spawnReading(
        {"/bin/sh", "-c",
         "/usr/bin/Xvfb \"$1\" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>&1 >/dev/null 2>&1 "
         "</dev/null &",
         "orphaner", display},
        {}, output);
    ASSERT_GT(starter, 0);
    std::string started = readLine(output, 30);
    close(output);
    waitpid(starter, nullptr, 0);
    ASSERT_EQ(":" + started, display);
    pid_t orphan = zrtest::xvfbServerOf(display);
    ASSERT_GT(orphan, 0);

    // A later test process whose first display is the orphan's.
    zrtest::ScopedEnv first("ZR_XVFB_FIRST_DISPLAY", std::to_string(kFirstDisplay + 5).c_str());
    int out = -1;
    pid_t later = spawnReading({"/proc/self/exe"}, {std::string(kHolderVariable) + "=1"}, out);
    ASSERT_GT(later, 0);
    std::string got = readLine(out, 60);
    close(out);
    EXPECT_EQ(got, display) << "the later run did not get the orphan's display back";
    EXPECT_TRUE(goneWithin(orphan, 10));
    kill(later, SIGKILL);
    waitpid(later, nullptr, 0);
    if (kill(orphan, 0) == 0) kill(orphan, SIGTERM);
}

}  // namespace

// Velmora Menu end to end: the built program on a private X server and a
// private session bus, with a test helper on the helper's service. It
// connects to the helper, puts its status item in the tray, and quits when
// a second start hands it "velmoraofflinemenu://app/quit": as built, and
// installed set-group-id to the helper's group, as the package installs it.

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "DesktopBus.h"
#include "FakeTray.h"
#include "Platform/XPC/PeerProcess.h"
#include "Sources/ZrKitRunner/RunnerTestSupport.h"
#include "Support/X11/XvfbServer.h"

namespace {

using xpctest::PeerProcess;

extern "C" char** environ;

const std::string kProgram = std::string(ZR_MENU_APP) + "/Contents/MacOS/VelmoraMenu";

// A group id no group of this system has: the installed copy's group.
constexpr gid_t kHelperGroup = 47391;

enum class Install { asBuilt, setGroupID };

class MenuProgram : public desktoptest::DesktopBus, public ::testing::WithParamInterface<Install> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the helper's service lives in the system domain, which needs root";
        if (!zrtest::XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed";
        std::string why;
        ASSERT_NE(zrtest::XvfbServer::shared(&why), nullptr) << why;
        DesktopBus::SetUp();
        // The machine's own kernel files under the test's platform root, so
        // that the sampler has something to read.
        std::filesystem::create_directories(root_.path());
        std::filesystem::create_directory_symlink("/proc", root_ / "proc");
        std::filesystem::create_directory_symlink("/sys", root_ / "sys");
        if (GetParam() == Install::setGroupID) {
            // Run by root, the copy runs with root's real group and the
            // helper's as its effective one: in secure-execution mode, as
            // for any user.
            ASSERT_EQ(getgrgid(kHelperGroup), nullptr) << "the test group's id is taken on this system";
            struct statvfs folder {};
            if (::statvfs(root_.path().c_str(), &folder) != 0 || (folder.f_flag & ST_NOSUID) != 0)
                GTEST_SKIP() << "the temporary folder is mounted nosuid: set-group-id programs cannot run from it";
            std::string bundle = root_ / "installed/Velmora Menu.app";
            std::filesystem::create_directories(root_ / "installed");
            std::filesystem::copy(ZR_MENU_APP, bundle, std::filesystem::copy_options::recursive);
            program_ = bundle + "/Contents/MacOS/VelmoraMenu";
            // chown drops the set-group-id bit, so the mode comes after it.
            ASSERT_EQ(::chown(program_.c_str(), 0, kHelperGroup), 0);
            ASSERT_EQ(::chmod(program_.c_str(), 02755), 0);
        }
    }

    // Starts the program with `arguments`; its process id, or -1.
    pid_t launch(std::vector<std::string> arguments) const {
        std::vector<char*> argv{const_cast<char*>(program_.c_str())};
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (GetParam() == Install::asBuilt) {
            pid_t pid = -1;
            return ::posix_spawn(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
        }
        // Set-group-id, the program leaves the platform's settings behind
        // with the rest of its environment and looks for the helper's
        // service under the real /run: it gets the test root's /run there,
        // in a mount namespace of its own (which the helper does not look at).
        std::string run = root_ / "run";
        std::filesystem::create_directories(run);
        pid_t child = ::fork();
        if (child == 0) {
            // Only system calls from here: this is a fork of a threaded process.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(run.c_str(), "/run", nullptr, MS_BIND, nullptr) != 0)
                ::_exit(126);
            ::execve(program_.c_str(), argv.data(), environ);
            ::_exit(127);
        }
        return child;
    }
    // Serves the main run loop until the child ended; its exit status, or -1
    // when it did not end in time (it is then killed).
    int waitForExit(pid_t pid) {
        int status = -1;
        bool ended = zrtest::runMainUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    zrtest::TempDir root_;
    zrtest::ScopedPlatformSetting platformRoot_{"ZR_PLATFORM_ROOT", root_.path()};
    std::string program_ = kProgram;
};

TEST_P(MenuProgram, ConnectsShowsItsItemAndQuitsOnTheCommandOfASecondStart) {
    desktoptest::FakeTray tray(connect(), true);
    ASSERT_TRUE(tray.owned);
    PeerProcess helper(ZR_MENU_TEST_HELPER, {});
    ASSERT_EQ(helper.readLine(), "ready");

    pid_t program = launch({});
    ASSERT_GT(program, 0);
    // The handshake first, then the item in the tray.
    EXPECT_EQ(helper.readLine(), "start");
    if (!zrtest::runMainUntil([&] { return !tray.registrations.empty(); })) {
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
        FAIL() << "no status item in the tray";
    }
    EXPECT_EQ(tray.registrations.size(), 1u);

    pid_t second = launch({"velmoraofflinemenu://app/quit"});
    ASSERT_GT(second, 0);
    EXPECT_EQ(waitForExit(second), 0);
    EXPECT_EQ(waitForExit(program), 0);
}

INSTANTIATE_TEST_SUITE_P(Installs, MenuProgram, ::testing::Values(Install::asBuilt, Install::setGroupID),
                         [](const auto& info) { return info.param == Install::asBuilt ? "AsBuilt" : "SetGroupID"; });

}  // namespace

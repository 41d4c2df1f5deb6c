// The helper's install step into the root of another system, with a fake
// systemctl that records what it is asked: the units are that system's, the
// socket is enabled there, the group is made there, and the host's service
// manager is never asked. A helper started by hand from that root is
// stopped before its program is replaced or removed, and a stop that cannot
// look for it fails.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Support/HandStartedAgent.h"
#include "Support/TestSupport.h"

namespace {

constexpr const char* kMenuProgram = "/usr/local/lib/velmora/Velmora Menu.app/Contents/MacOS/VelmoraMenu";
constexpr const char* kHelperProgram = "/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent";

// Runs the script where /proc shows no process: a mount namespace of its
// own with an empty file system over /proc, as in a chroot that has none.
constexpr const char* kWithoutProc = "unshare -m sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"'";

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class AgentInstall : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "installs root-owned files and makes a group, as on the machine";
        ASSERT_TRUE(zrtest::writeFile(bin_ / "systemctl", "#!/bin/sh\necho \"$*\" >> '" + (bin_ / "calls") + "'\n", 0755));
        // The other system's own account files.
        ASSERT_TRUE(zrtest::writeFile(root_ / "etc/group", "root:x:0:\n"));
        ASSERT_TRUE(zrtest::writeFile(root_ / "etc/gshadow", "root:*::\n", 0640));
    }
    // `wrapper`, when given, runs the script: its words, then the script's.
    int run(const std::string& arguments, const std::string& wrapper = "") {
        std::string command = "PATH='" + bin_.path() + "':\"$PATH\" " + wrapper + " '" + ZR_AGENT_INSTALL_SCRIPT + "' " + arguments +
                              " --root '" + root_.path() + "' --build '" + ZR_BUILD_DIR + "' >'" + (bin_ / "said") +
                              "' 2>&1";
        return WEXITSTATUS(std::system(command.c_str()));
    }
    // What the last run printed, its standard error included.
    std::string said() const { return zrtest::readFile(bin_ / "said"); }
    std::string calls() const { return zrtest::readFile(bin_ / "calls"); }
    // The id of the group "velmora" in the root's group file; -1 without one.
    long groupId() const {
        std::istringstream groups(zrtest::readFile(root_ / "etc/group"));
        const std::string prefix = "velmora:x:";
        for (std::string line; std::getline(groups, line);)
            if (line.starts_with(prefix)) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
        return -1;
    }

    zrtest::TempDir root_;
    zrtest::TempDir bin_;
    const std::vector<std::string> files_ = {
        "/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent",
        "/Library/LaunchDaemons/com.Quarnix.Velmora.Agent.plist",
        "/etc/velmora/trust-anchor.pub",
        "/usr/share/dbus-1/system.d/com.quarnix.velmora.notifications.conf",
        "/usr/lib/velmora/tools/launchctl",
        "/etc/systemd/system/com.Quarnix.Velmora.Agent.socket",
        "/etc/systemd/system/com.Quarnix.Velmora.Agent.service",
    };
};

TEST_F(AgentInstall, InstallsIntoAnotherSystemsRootAndLeavesTheHostAlone) {
    ASSERT_EQ(run("install"), 0);
    for (const auto& file : files_) EXPECT_TRUE(exists(root_ / file)) << file;
    EXPECT_EQ(zrtest::readFile(root_ / "/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent"),
              zrtest::readFile(ZR_AGENT_PROGRAM))
        << "copied as built, so its signature holds";
    EXPECT_EQ(zrtest::readFile(root_ / "/etc/velmora/trust-anchor.pub"), zrtest::readFile(ZR_AGENT_TRUST_ANCHOR));
    // Enabled in that system only: the host's manager is neither reloaded
    // nor asked to start anything.
    const std::string installCalls = calls();
    EXPECT_EQ(installCalls, "--root=" + root_.path() + " --quiet enable com.Quarnix.Velmora.Agent.socket\n");

    // The units name the program and the socket as the system in the root
    // sees them.
    const std::string service = zrtest::readFile(root_ / "/etc/systemd/system/com.Quarnix.Velmora.Agent.service");
    const std::string socket = zrtest::readFile(root_ / "/etc/systemd/system/com.Quarnix.Velmora.Agent.socket");
    EXPECT_NE(service.find("\nExecStart=@\"/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent\""),
              std::string::npos)
        << service;
    EXPECT_NE(socket.find("\nListenStream=/run/velmora/xpc/com.Quarnix.Velmora.Agent.sock\n"), std::string::npos)
        << socket;
    EXPECT_EQ((service + socket).find(root_.path()), std::string::npos) << "the host's path of the root";

    // The group the helper admits by, a system group of that system.
    const long gid = groupId();
    EXPECT_GT(gid, 0);
    EXPECT_LT(gid, 1000);

    ASSERT_EQ(run("uninstall"), 0);
    for (const auto& file : files_) EXPECT_FALSE(exists(root_ / file)) << file;
    EXPECT_FALSE(exists(root_ / "/etc/velmora"));
    EXPECT_FALSE(exists(root_ / "/Library"));
    EXPECT_EQ(calls().substr(installCalls.size()),
              "--root=" + root_.path() +
                  " --quiet disable com.Quarnix.Velmora.Agent.socket com.Quarnix.Velmora.Agent.service\n");
    EXPECT_EQ(groupId(), gid) << "the group stays";

    // Nothing installed: still a clean exit.
    EXPECT_EQ(run("uninstall"), 0);
}

TEST_F(AgentInstall, WithTheMenuItsProgramIsSetGroupIdToTheGroup) {
    ASSERT_EQ(run("install --menu"), 0);
    struct stat st {};
    ASSERT_EQ(::stat((root_ / kMenuProgram).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02755u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(static_cast<long>(st.st_gid), groupId());
    // Its desktop entry names it where that system has it.
    const std::string entry = zrtest::readFile(root_ / "/usr/local/share/applications/com.Quarnix.VelmoraMenu.desktop");
    EXPECT_NE(entry.find("/usr/local/lib/velmora/Velmora Menu.app/Contents/MacOS/VelmoraMenu"), std::string::npos)
        << entry;
    EXPECT_EQ(entry.find(root_.path()), std::string::npos) << entry;

    ASSERT_EQ(run("uninstall"), 0);
    EXPECT_FALSE(exists(root_ / "/usr/local/lib/velmora"));
    EXPECT_FALSE(exists(root_ / "/usr/local/share/applications/com.Quarnix.VelmoraMenu.desktop"));
}

TEST_F(AgentInstall, RefusesAnUnknownAction) { EXPECT_NE(run("upgrade"), 0); }

TEST_F(AgentInstall, UninstallLeavesNoFolderThatInstallMade) {
    // A root that has nothing but its account files.
    ASSERT_EQ(run("install --menu"), 0) << said();
    ASSERT_EQ(run("uninstall"), 0) << said();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path()))
        left.push_back(entry.path().string().substr(root_.path().size()));
    std::sort(left.begin(), left.end());
    for (const auto& path : left) EXPECT_TRUE(path == "/etc" || path.starts_with("/etc/g")) << path << " is left";
}

TEST_F(AgentInstall, ARootWithoutAGroupFileIsRefusedNotInstalledInto) {
    ASSERT_EQ(::unlink((root_ / "etc/group").c_str()), 0);
    EXPECT_NE(run("install --menu"), 0);
    EXPECT_EQ(said().find("Installed"), std::string::npos) << said();
    EXPECT_NE(said().find("etc/group"), std::string::npos) << said();
    EXPECT_FALSE(exists(root_ / kMenuProgram)) << "nothing is installed";
    EXPECT_FALSE(exists(root_ / "/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent"));
}

TEST_F(AgentInstall, AGroupWithMembersIsRefused) {
    for (const std::string& holders : {std::string("velmora:x:990:alice\n"), std::string("velmora:x:990:\n")}) {
        ASSERT_TRUE(zrtest::writeFile(root_ / "etc/group", "root:x:0:\n" + holders));
        // The second: a user whose own group it is.
        ASSERT_TRUE(zrtest::writeFile(root_ / "etc/passwd", "root:x:0:0::/root:/bin/sh\nbob:x:1001:990::/home/bob:/bin/sh\n"));
        EXPECT_NE(run("install --menu"), 0);
        EXPECT_NE(said().find("has members"), std::string::npos) << said();
        EXPECT_FALSE(exists(root_ / kMenuProgram));
    }
}

TEST_F(AgentInstall, UninstallStopsAHelperStartedByHandFromThatRoot) {
    ASSERT_EQ(run("install"), 0) << said();
    zrtest::HandStartedAgent helper(root_.path());
    ASSERT_TRUE(helper.started());
    EXPECT_EQ(run("uninstall"), 0) << said();
    // It had ended when uninstall returned.
    EXPECT_FALSE(helper.running());
    EXPECT_FALSE(exists(helper.record()));
    // Its socket, the lock its listeners take and their folders went too.
    EXPECT_FALSE(exists(root_ / "/run/velmora")) << said();
}

TEST_F(AgentInstall, InstallingAgainStopsAHelperStartedByHandAndSaysHowToStartIt) {
    ASSERT_EQ(run("install"), 0) << said();
    zrtest::HandStartedAgent helper(root_.path());
    ASSERT_TRUE(helper.started());
    ASSERT_EQ(run("install"), 0) << said();
    // None serves on from the replaced program, and the start command
    // said is the README's, its log included.
    EXPECT_FALSE(helper.running()) << said();
    EXPECT_FALSE(exists(helper.record()));
    EXPECT_NE(said().find("(process " + std::to_string(helper.pid()) + ") was stopped"), std::string::npos) << said();
    const std::string command = zrtest::readmeStartCommand();
    ASSERT_NE(command.find(">>/var/log/com.Quarnix.Velmora.Agent.log 2>&1)"), std::string::npos) << command;
    EXPECT_NE(said().find("\n  " + command + "\n"), std::string::npos) << said();
}

TEST_F(AgentInstall, AStopThatCannotLookForTheHelperFailsAndSaysSo) {
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace can be made here";
    ASSERT_EQ(run("install"), 0) << said();
    zrtest::HandStartedAgent helper(root_.path());
    ASSERT_TRUE(helper.started());
    for (const std::string action : {"install", "uninstall"}) {
        EXPECT_NE(run(action, kWithoutProc), 0) << action << ": " << said();
        EXPECT_NE(said().find("Cannot tell whether the helper com.Quarnix.Velmora.Agent still runs as process " +
                              std::to_string(helper.pid())),
                  std::string::npos)
            << action << ": " << said();
        EXPECT_TRUE(helper.running()) << action;
        EXPECT_TRUE(exists(helper.record())) << action;
    }
}

TEST_F(AgentInstall, AGroupLineWithoutAUsableIdIsRefusedAndLeftAlone) {
    for (const std::string line : {"velmora:x::", "velmora:x:abc:", "velmora:x:0:", "velmora"}) {
        const std::string groups = "root:x:0:\n" + line + "\n";
        ASSERT_TRUE(zrtest::writeFile(root_ / "etc/group", groups));
        EXPECT_NE(run("install --menu"), 0) << line;
        EXPECT_NE(said().find("gives the group velmora no usable id"), std::string::npos) << line << ": " << said();
        EXPECT_EQ(zrtest::readFile(root_ / "etc/group"), groups) << line;
        EXPECT_FALSE(exists(root_ / kHelperProgram)) << line;
        EXPECT_FALSE(exists(root_ / kMenuProgram)) << line;
    }
}

}  // namespace

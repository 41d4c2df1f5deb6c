// The helper's install step, into a temporary platform root, with a fake
// systemctl that records what it is asked.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "Support/TestSupport.h"

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

class AgentInstall : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "installs root-owned files, as on the machine";
        ASSERT_TRUE(zrtest::writeFile(bin_ / "systemctl", "#!/bin/sh\necho \"$*\" >> '" + (bin_ / "calls") + "'\n", 0755));
    }
    int run(const std::string& action) {
        std::string command = "PATH='" + bin_.path() + "':\"$PATH\" '" + ZR_AGENT_INSTALL_SCRIPT + "' " + action +
                              " --root '" + root_.path() + "' --build '" + ZR_BUILD_DIR + "' >/dev/null";
        return std::system(command.c_str());
    }
    std::string calls() const { return zrtest::readFile(bin_ / "calls"); }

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

TEST_F(AgentInstall, InstallsTheHelperAndEnablesItsSocketThenRemovesItAll) {
    ASSERT_EQ(run("install"), 0);
    for (const auto& file : files_) EXPECT_TRUE(exists(root_ / file)) << file;
    EXPECT_EQ(zrtest::readFile(root_ / "/Library/PrivilegedHelperTools/com.Quarnix.Velmora.Agent"),
              zrtest::readFile(ZR_AGENT_PROGRAM))
        << "copied as built, so its signature holds";
    EXPECT_EQ(zrtest::readFile(root_ / "/etc/velmora/trust-anchor.pub"), zrtest::readFile(ZR_AGENT_TRUST_ANCHOR));
    std::string installCalls = calls();
    EXPECT_NE(installCalls.find("daemon-reload"), std::string::npos) << installCalls;
    EXPECT_NE(installCalls.find("enable --now com.Quarnix.Velmora.Agent.socket"), std::string::npos) << installCalls;

    ASSERT_EQ(run("uninstall"), 0);
    for (const auto& file : files_) EXPECT_FALSE(exists(root_ / file)) << file;
    EXPECT_FALSE(exists(root_ / "/etc/velmora"));
    EXPECT_FALSE(exists(root_ / "/Library"));
    std::string uninstallCalls = calls().substr(installCalls.size());
    EXPECT_NE(uninstallCalls.find("com.Quarnix.Velmora.Agent"), std::string::npos) << uninstallCalls;

    // Nothing installed: still a clean exit.
    EXPECT_EQ(run("uninstall"), 0);
}

TEST_F(AgentInstall, RefusesAnUnknownAction) { EXPECT_NE(run("upgrade"), 0); }

}  // namespace

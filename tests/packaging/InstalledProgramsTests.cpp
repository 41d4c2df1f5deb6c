// The installed programs, run from the unpacked package: the helper serves
// a client signed by the build over its real socket, and Velmora Menu shows
// its status item on a private X server. Then dpkg itself installs, removes
// and purges the package in a throw-away root.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Foundation/MachServicePath.h"
#include "Foundation/PlatformSettings.h"
#include "PackageTestSupport.h"
#include "Platform/XPC/PeerProcess.h"
#include "Security/CodeSignature.h"
#include "Sources/ZrKitRunner/RunnerTestSupport.h"
#include "Support/HandStartedAgent.h"
#include "Support/X11/ProcessWindows.h"
#include "Support/X11/XvfbServer.h"
#include "helper/AgentPaths.h"

namespace {

using packagetest::shellQuoted;
using packagetest::runCommand;
using xpctest::PeerProcess;

// Waits for an outside process, in steps, at most `seconds`.
template <typename Done>
bool waitUntil(Done done, int seconds = 30) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (done()) return true;
        ::usleep(10000);
    }
    return done();
}

constexpr const char* kMenuProgram = "/usr/lib/velmora/Velmora Menu.app/Contents/MacOS/VelmoraMenu";

// The group the installed helper admits here: an id no group of this system
// has, so that no system file changes.
constexpr gid_t kAgentTestGroup = 47391;

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

class InstalledPrograms : public packagetest::UnpackedPackage {
protected:
    void SetUp() override {
        // The caller check trusts only root-owned programs and anchors.
        if (::geteuid() != 0) GTEST_SKIP() << "the helper runs as root";
        UnpackedPackage::SetUp();
        // The machine's own kernel files, for the menu's sampler.
        std::filesystem::create_directory_symlink("/proc", root_ / "proc");
        std::filesystem::create_directory_symlink("/sys", root_ / "sys");
        platformRoot_ = std::make_unique<zrtest::ScopedPlatformSetting>(kPlatformRootVariable, root_.path());
    }
    // The helper from the package, with the anchor the package installed.
    void startHelper() {
        helper_ = std::make_unique<PeerProcess>(installed(agent::kInstalledExecutable), std::vector<std::string>{});
        std::string socket = machServiceSocketPath(agent::kLabel, true);
        ASSERT_TRUE(waitUntil([&] { return exists(socket); })) << socket;
    }
    // A copy of the helper tests' client, signed with the build's key.
    std::string signedClient(const std::string& identifier) {
        std::string text = zrtest::readFile(ZR_AGENT_CLIENT);
        std::vector<std::uint8_t> image(text.begin(), text.end());
        auto secret = readSecretKeyFile(ZR_SIGNING_KEY);
        EXPECT_TRUE(secret && signCodeImage(image, identifier, "K5W2N8R1T6",
                                            "Developer ID Application: Quarnix (K5W2N8R1T6)", *secret, nullptr));
        std::string path = keys_ / identifier;
        EXPECT_TRUE(zrtest::writeFile(path, std::string(image.begin(), image.end()), 0755));
        installSetGroupID(path);
        return path;
    }
    // As the helper's callers are installed: root's, set-group-id to its
    // group (chown drops the bit, so the mode comes after it).
    static void installSetGroupID(const std::string& path) {
        EXPECT_EQ(::chown(path.c_str(), 0, kAgentTestGroup), 0);
        EXPECT_EQ(::chmod(path.c_str(), 02755), 0);
    }

    zrtest::ScopedEnv anchor_{kTrustAnchorVariable, nullptr};
    zrtest::ScopedEnv group_{"ZR_AGENT_GROUP", std::to_string(kAgentTestGroup).c_str()};
    std::unique_ptr<zrtest::ScopedPlatformSetting> platformRoot_;
    std::unique_ptr<PeerProcess> helper_;
    zrtest::TempDir keys_;
};

TEST_F(InstalledPrograms, TheHelperAnswersASignedClientAndRefusesAnUnsignedOne) {
    startHelper();
    PeerProcess client(signedClient("com.Quarnix.VelmoraOffline"), {"start"});
    EXPECT_EQ(client.readLine().rfind("version ", 0), 0u);

    std::string unsignedCopy = keys_ / "unsigned";
    ASSERT_TRUE(zrtest::writeFile(unsignedCopy, zrtest::readFile(ZR_AGENT_CLIENT), 0755));
    installSetGroupID(unsignedCopy);
    PeerProcess stranger(unsignedCopy, {"start"});
    EXPECT_EQ(stranger.readLine().rfind("error ", 0), 0u);
}

TEST_F(InstalledPrograms, TheMenuProgramShowsItsStatusItem) {
    if (!zrtest::XvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    std::string why;
    ASSERT_NE(zrtest::XvfbServer::shared(&why), nullptr) << why;
    // No session bus, so no tray: the stand-in window shows the item.
    zrtest::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    startHelper();

    std::string program;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(installed("/usr/lib/velmora")))
        if (entry.path().parent_path().filename() == "MacOS") program = entry.path().string();
    ASSERT_FALSE(program.empty());
    PeerProcess menu(program, {});
    ASSERT_GT(menu.pid(), 0);

    zrtest::XClient x;
    std::vector<::Window> windows;
    ASSERT_TRUE(waitUntil([&] { return !(windows = zrtest::shownWindowsOf(x.display(), menu.pid())).empty(); }))
        << "no window of the installed program";
    XWindowAttributes item;
    ASSERT_TRUE(XGetWindowAttributes(x.display(), windows.front(), &item));
    // A square in the top right corner of the screen.
    EXPECT_EQ(item.width, item.height);
    EXPECT_EQ(item.x + item.width, zrtest::kXvfbWidth);
    EXPECT_EQ(item.y, 0);
    // The logo drawn in it: more than one colour.
    EXPECT_TRUE(waitUntil([&] {
        auto image = zrtest::captureWindow(x.display(), windows.front());
        if (!image || image->width() == 0) return false;
        for (std::size_t row = 0; row < image->height(); ++row)
            for (std::size_t column = 0; column < image->width(); ++column)
                if (image->pixel(column, row) != image->pixel(0, 0)) return true;
        return false;
    })) << "the status item shows nothing";
    EXPECT_TRUE(zrtest::saveWindowPNG(x.display(), x.root(), "package-status-item"));
}

// dpkg installs, removes and purges the package in a root of its own; the
// maintainer scripts run outside it (as dpkg does for such a root), where
// deb-systemd-helper keeps to that root and fakes stand for the tools that
// would reach the machine's own services.
class DpkgRoot : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "dpkg installs root-owned files";
        deb_ = packagetest::packageFile();
        ASSERT_FALSE(deb_.empty());
        for (const char* folder : {"/var/lib/dpkg/info", "/var/lib/dpkg/updates", "/var/lib/dpkg/triggers"})
            std::filesystem::create_directories(root_.path() + folder);
        ASSERT_TRUE(zrtest::writeFile(root_ / "var/lib/dpkg/status", ""));
        // The root's own accounts, which the package adds its group to.
        ASSERT_TRUE(zrtest::writeFile(root_ / "etc/group", "root:x:0:\n"));
        ASSERT_TRUE(zrtest::writeFile(root_ / "etc/gshadow", "root:*::\n", 0640));
        for (const char* tool : {"deb-systemd-invoke", "systemctl", "dbus-send"})
            ASSERT_TRUE(zrtest::writeFile(bin_ / tool, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '" + (bin_ / "calls") +
                                                           "'\n",
                                          0755));
    }
    // `wrapper`, when given, runs dpkg: its words, then dpkg's.
    packagetest::CommandResult dpkg(const std::string& arguments, const std::string& wrapper = "") {
        return runCommand("PATH=" + shellQuoted(bin_.path()) + ":\"$PATH\" " + wrapper + " dpkg --root=" + shellQuoted(root_.path()) +
                          " --force-script-chrootless --force-depends --log=/dev/null " + arguments);
    }
    std::string calls() const { return zrtest::readFile(bin_ / "calls"); }
    // The lines of the root's group file that name the group "velmora".
    std::vector<std::string> velmoraGroups() const {
        std::vector<std::string> found;
        for (const auto& line : packagetest::lines(zrtest::readFile(root_ / "etc/group")))
            if (line.starts_with("velmora:")) found.push_back(line);
        return found;
    }

    std::string deb_;
    zrtest::TempDir root_;
    zrtest::TempDir bin_;
};

TEST_F(DpkgRoot, InstallsRemovesAndPurgesCleanly) {
    const std::string link =
        root_.path() + "/etc/systemd/system/sockets.target.wants/" + std::string(agent::kLabel) + ".socket";
    auto install = dpkg("-i " + shellQuoted(deb_));
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_TRUE(exists(root_.path() + agent::kInstalledExecutable));
    EXPECT_TRUE(exists(root_.path() + kDefaultTrustAnchor));
    EXPECT_TRUE(exists(link)) << "the socket is enabled";
    // A root of its own is no running system: nothing is started or reloaded.
    EXPECT_EQ(calls(), "");

    // The helper admits only programs set-group-id to a system group that
    // the package makes; Velmora Menu's is one.
    auto groups = velmoraGroups();
    ASSERT_EQ(groups.size(), 1u) << zrtest::readFile(root_ / "etc/group");
    const long gid = std::stol(groups.front().substr(groups.front().find(':', 8) + 1));
    EXPECT_GT(gid, 0);
    EXPECT_LT(gid, 1000) << "a system group";
    struct stat menu {};
    ASSERT_EQ(::stat((root_.path() + kMenuProgram).c_str(), &menu), 0);
    EXPECT_EQ(menu.st_mode & 07777, 02755u);
    EXPECT_EQ(menu.st_uid, 0u);
    EXPECT_EQ(static_cast<long>(menu.st_gid), gid);

    auto remove = dpkg("-r velmora");
    ASSERT_EQ(remove.status, 0) << remove.output;
    EXPECT_FALSE(exists(root_.path() + agent::kInstalledExecutable));
    EXPECT_FALSE(exists(root_.path() + "/usr/lib/velmora"));
    EXPECT_FALSE(exists(link)) << "the socket is disabled";
    EXPECT_TRUE(exists(root_.path() + kDefaultTrustAnchor)) << "kept until purged";

    // Installed again, it is enabled again, in the same group; purged,
    // nothing of it is left but the group, as system groups stay.
    ASSERT_EQ(dpkg("-i " + shellQuoted(deb_)).status, 0);
    EXPECT_TRUE(exists(link));
    EXPECT_EQ(velmoraGroups(), groups);
    ASSERT_EQ(::stat((root_.path() + kMenuProgram).c_str(), &menu), 0);
    EXPECT_EQ(menu.st_mode & 07777, 02755u);
    auto purge = dpkg("-P velmora");
    ASSERT_EQ(purge.status, 0) << purge.output;
    EXPECT_FALSE(exists(link));
    EXPECT_FALSE(exists(root_.path() + kDefaultTrustAnchor));
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(velmoraGroups(), groups);
    auto listed = dpkg("-l velmora");
    EXPECT_EQ(listed.output.find("\nii "), std::string::npos) << listed.output;
}

TEST_F(DpkgRoot, RemovalAndUpgradeStopAHelperStartedByHand) {
    ASSERT_EQ(dpkg("-i " + shellQuoted(deb_)).status, 0);
    {
        zrtest::HandStartedAgent helper(root_.path());
        ASSERT_TRUE(helper.started());
        auto upgrade = dpkg("-i " + shellQuoted(deb_));
        ASSERT_EQ(upgrade.status, 0) << upgrade.output;
        EXPECT_FALSE(helper.running()) << "the old helper runs on beside the new files";
        EXPECT_FALSE(exists(helper.record()));
        // Nothing starts the new one: the upgrade says how to, with the
        // README's command.
        EXPECT_NE(upgrade.output.find("(process " + std::to_string(helper.pid()) + ") was stopped for the upgrade"),
                  std::string::npos)
            << upgrade.output;
        const std::string command = zrtest::readmeStartCommand();
        ASSERT_FALSE(command.empty());
        EXPECT_NE(upgrade.output.find("\n  " + command + "\n"), std::string::npos) << upgrade.output;
    }
    zrtest::HandStartedAgent helper(root_.path());
    ASSERT_TRUE(helper.started());
    auto remove = dpkg("-r velmora");
    ASSERT_EQ(remove.status, 0) << remove.output;
    EXPECT_FALSE(helper.running()) << "a root helper runs on from a deleted file";
    EXPECT_FALSE(exists(helper.record()));
}

TEST_F(DpkgRoot, AStopThatCannotLookForTheHelperKeepsThePackage) {
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace can be made here";
    ASSERT_EQ(dpkg("-i " + shellQuoted(deb_)).status, 0);
    zrtest::HandStartedAgent helper(root_.path());
    ASSERT_TRUE(helper.started());
    // As in a chroot without /proc: a mount namespace with an empty file
    // system over it.
    auto remove = dpkg("-r velmora", "unshare -m sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"'");
    EXPECT_NE(remove.status, 0) << remove.output;
    EXPECT_NE(remove.output.find("Cannot tell whether the helper com.Quarnix.Velmora.Agent still runs as process " +
                                 std::to_string(helper.pid())),
              std::string::npos)
        << remove.output;
    EXPECT_TRUE(helper.running());
    EXPECT_TRUE(exists(root_.path() + agent::kInstalledExecutable)) << "removed under a helper that may run";

    // Where it can look, the removal goes through.
    auto again = dpkg("-r velmora");
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_FALSE(helper.running());
}

TEST_F(DpkgRoot, PurgingRemovesTheHelpersSocketUnlessAProcessHoldsIt) {
    const std::string folder = root_.path() + "/run/velmora";
    const std::string socket = folder + "/xpc/" + std::string(agent::kLabel) + ".sock";
    ASSERT_EQ(dpkg("-i " + shellQuoted(deb_)).status, 0);
    const std::string program = zrtest::readFile(root_.path() + agent::kInstalledExecutable);
    {
        zrtest::HandStartedAgent helper(root_.path());
        ASSERT_TRUE(helper.started());
    }
    ASSERT_TRUE(exists(socket + ".lock"));
    auto purge = dpkg("-P velmora");
    ASSERT_EQ(purge.status, 0) << purge.output;
    EXPECT_FALSE(exists(folder)) << purge.output;

    // One that a helper still listens on (started from a copy once the
    // package was removed) stays.
    ASSERT_EQ(dpkg("-i " + shellQuoted(deb_)).status, 0);
    ASSERT_EQ(dpkg("-r velmora").status, 0);
    ASSERT_TRUE(zrtest::writeFile(root_.path() + agent::kInstalledExecutable, program, 0755));
    zrtest::HandStartedAgent copy(root_.path());
    ASSERT_TRUE(copy.started());
    purge = dpkg("-P velmora");
    ASSERT_EQ(purge.status, 0) << purge.output;
    EXPECT_TRUE(exists(socket)) << purge.output;
    EXPECT_NE(purge.output.find(socket + " is left"), std::string::npos) << purge.output;
}

TEST_F(DpkgRoot, AGroupLineWithoutAUsableIdStopsTheInstallAndIsLeftAlone) {
    for (const std::string line : {"velmora:x::", "velmora:x:abc:", "velmora:x:0:", "velmora"}) {
        const std::string groups = "root:x:0:\n" + line + "\n";
        ASSERT_TRUE(zrtest::writeFile(root_ / "etc/group", groups));
        auto install = dpkg("-i " + shellQuoted(deb_));
        EXPECT_NE(install.status, 0) << line << ": " << install.output;
        EXPECT_NE(install.output.find("gives the group velmora no usable id"), std::string::npos)
            << line << ": " << install.output;
        EXPECT_EQ(zrtest::readFile(root_ / "etc/group"), groups) << line;
        struct stat menu {};
        ASSERT_EQ(::stat((root_.path() + kMenuProgram).c_str(), &menu), 0);
        EXPECT_EQ(menu.st_mode & S_ISGID, 0u) << line;
    }
}

TEST_F(DpkgRoot, AStaleRecordOfTheHelperEndsNoOtherProcess) {
    ASSERT_EQ(dpkg("-i " + shellQuoted(deb_)).status, 0);
    xpctest::PeerProcess bystander("/bin/sleep", {"60"});
    ASSERT_TRUE(zrtest::writeFile(root_ / "run/com.Quarnix.Velmora.Agent.pid", std::to_string(bystander.pid()) + "\n"));
    auto remove = dpkg("-r velmora");
    ASSERT_EQ(remove.status, 0) << remove.output;
    EXPECT_EQ(::kill(bystander.pid(), 0), 0);
    siginfo_t info{};
    EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(bystander.pid()), &info, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(info.si_pid, 0) << "the process the record names was ended";
}

TEST_F(DpkgRoot, AGroupWithMembersStopsTheInstall) {
    ASSERT_TRUE(zrtest::writeFile(root_ / "etc/group", "root:x:0:\nvelmora:x:990:alice\n"));
    auto install = dpkg("-i " + shellQuoted(deb_));
    EXPECT_NE(install.status, 0) << install.output;
    EXPECT_NE(install.output.find("The group velmora has members (alice)"), std::string::npos) << install.output;
    struct stat menu {};
    ASSERT_EQ(::stat((root_.path() + kMenuProgram).c_str(), &menu), 0);
    EXPECT_EQ(menu.st_mode & S_ISGID, 0u) << "given to a group that its members hold";
}

TEST_F(DpkgRoot, AGroupItCannotFindStopsTheInstallInsteadOfGivingTheMenuToRootsGroup) {
    // The group is made (so it says) but the root's group file does not
    // show it, as when that file cannot be read.
    ASSERT_TRUE(zrtest::writeFile(bin_ / "groupadd", "#!/bin/sh\nexit 0\n", 0755));
    auto install = dpkg("-i " + shellQuoted(deb_));
    EXPECT_NE(install.status, 0) << install.output;
    EXPECT_NE(install.output.find("The group velmora is not in " + root_.path() + "/etc/group"), std::string::npos)
        << install.output;
    struct stat menu {};
    ASSERT_EQ(::stat((root_.path() + kMenuProgram).c_str(), &menu), 0);
    EXPECT_EQ(menu.st_mode & S_ISGID, 0u) << "set-group-id to gid " << menu.st_gid;
}

}  // namespace

#pragma once
// The helper program under test: the built executable, installed under a
// temporary platform root and started there, and signed copies of the test
// client to call it with, installed as the helper's callers are: owned by
// root and set-group-id to the group the helper admits.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Foundation/ElfSections.h"
#include "Foundation/MachServicePath.h"
#include "Foundation/PlatformSettings.h"
#include "HelperTestSupport.h"
#include "Platform/XPC/PeerProcess.h"
#include "Security/CodeSignature.h"
#include "helper/AgentDelegate.h"
#include "helper/AgentGroup.h"
#include "helper/AgentPaths.h"

namespace agenttest {

// Sockets of the process `pid` (the helper's: its listener, its bus and one
// per open connection), counted from its descriptors.
inline std::size_t socketsOf(pid_t pid) {
    std::error_code ec;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        count += std::filesystem::read_symlink(entry.path(), ec).string().rfind("socket:", 0) == 0;
    return count;
}

// Descriptors the process `pid` holds open.
inline std::size_t descriptorsOf(pid_t pid) {
    std::error_code ec;
    std::size_t count = 0;
    for (auto entry = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && entry != std::filesystem::directory_iterator(); entry.increment(ec))
        ++count;
    return count;
}

using xpctest::PeerProcess;

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::string text = zrtest::readFile(path);
    return {text.begin(), text.end()};
}

// True when a socket bound at `path` listens: the file appears at bind,
// a moment before connections are taken.
inline bool listeningAt(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, bound;
        if (!(fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> bound)) continue;
        if (bound == path && flags == "00010000") return true;  // accepting connections
    }
    return false;
}

// The group the helper admits in these tests: an id that no group of this
// system has, so that no system file changes.
inline constexpr gid_t kAgentTestGroup = 47391;

// The signed programs the helper serves, by their identifiers: the
// menu-bar program and the main cleaner application.
inline constexpr const char* kMenuIdentity = "com.Quarnix.VelmoraMenu";
inline constexpr const char* kCleanerIdentity = "com.Quarnix.VelmoraOffline";

// Installs `path` as the helper's callers are installed (or, not set-group-id, as a
// build leaves it): owned by root, set-group-id to the helper's group.
inline bool installSetGroupID(const std::string& path, bool setGroupID = true) {
    // chown drops the set-group-id bit, so the mode comes after it.
    return ::chown(path.c_str(), 0, setGroupID ? kAgentTestGroup : 0) == 0 &&
           ::chmod(path.c_str(), setGroupID ? 02755 : 0755) == 0;
}

// False where the kernel ignores set-user-id and set-group-id bits.
inline bool setGroupIDRuns(const std::string& folder) {
    struct statvfs info {};
    return ::statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_NOSUID) == 0;
}

inline bool writeProgram(const std::string& path, const std::vector<std::uint8_t>& image) {
    return zrtest::writeFile(path, std::string(image.begin(), image.end()), 0755);
}

class AgentProgram : public ::testing::Test {
protected:
    // The emulated system: from 13 on, the connection holds callers to the
    // requirement on every message; before, the caller is judged once.
    virtual std::string systemVersion() const { return "26.0.0"; }

    void SetUp() override {
        // The caller check trusts only root-owned programs and anchors.
        AGENT_REQUIRE_ROOT();
        ASSERT_EQ(getgrgid(kAgentTestGroup), nullptr) << "the test group's id is taken on this system";
        if (!setGroupIDRuns(keys_.path()))
            GTEST_SKIP() << "the temporary folder is mounted nosuid: the helper's callers run set-group-id";
        ASSERT_TRUE(writeNewKeyPair(keys_ / "anchor.key", keys_ / "anchor.pub"));
        ASSERT_TRUE(writeNewKeyPair(keys_ / "other.key", keys_ / "other.pub"));
        anchor_ = std::make_unique<zrtest::ScopedPlatformSetting>(kTrustAnchorVariable, keys_ / "anchor.pub");
        version_ = std::make_unique<zrtest::ScopedPlatformSetting>(kMacOSVersionVariable, systemVersion());
        ASSERT_TRUE(zrtest::writeFile(executable_, zrtest::readFile(ZR_AGENT_PROGRAM), 0755));
        ASSERT_TRUE(zrtest::writeFile(job_, zrtest::readFile(ZR_AGENT_JOB)));
        auto [program, arguments] = helperCommand();
        helper_ = std::make_unique<PeerProcess>(program, arguments);
        // Bounded: a helper that never listens fails here instead of hanging.
        std::string socket = machServiceSocketPath(agent::kLabel, true);
        for (int i = 0; i < 3000 && !listeningAt(socket); ++i) ::usleep(10000);
        ASSERT_TRUE(listeningAt(socket)) << socket;
    }

    // How the helper is started: its program and arguments (a wrapper may
    // start it in a setting of its own, ending in exec of executable_).
    virtual std::pair<std::string, std::vector<std::string>> helperCommand() const { return {executable_, {}}; }

    // A copy of the test client signed as asked (no key: unsigned).
    std::string client(const std::string& name, const std::string& key = "anchor.key",
                       const std::string& identifier = kCleanerIdentity,
                       const std::string& team = "K5W2N8R1T6") {
        auto image = readBytes(ZR_AGENT_CLIENT);
        if (!key.empty()) {
            auto secret = readSecretKeyFile(keys_ / key);
            EXPECT_TRUE(secret && signCodeImage(image, identifier, team, "Developer ID Application: Quarnix (K5W2N8R1T6)",
                                                *secret, nullptr));
        }
        std::string path = keys_ / name;
        EXPECT_TRUE(writeProgram(path, image));
        EXPECT_TRUE(installSetGroupID(path));
        return path;
    }
    static std::string call(const std::string& program, std::vector<std::string> arguments) {
        PeerProcess caller(program, arguments);
        return caller.readLine();
    }

    agenttest::ScopedRoot root_{1000, "alice"};
    zrtest::ScopedEnv group_{agent::kAgentGroupVariable, std::to_string(kAgentTestGroup).c_str()};
    agenttest::FakeTools tools_;
    zrtest::TempDir keys_;
    std::unique_ptr<zrtest::ScopedPlatformSetting> anchor_;
    std::unique_ptr<zrtest::ScopedPlatformSetting> version_;
    std::string executable_ = root_ / agent::kInstalledExecutable;
    std::string job_ = root_ / agent::kInstalledJob;
    std::unique_ptr<PeerProcess> helper_;
};

}  // namespace agenttest

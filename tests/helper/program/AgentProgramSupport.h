#pragma once
// The helper program under test: the built executable, installed under a
// temporary platform root and started there, and signed copies of the test
// client to call it with.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "Foundation/ElfSections.h"
#include "Foundation/MachServicePath.h"
#include "Foundation/PlatformSettings.h"
#include "HelperTestSupport.h"
#include "Platform/XPC/PeerProcess.h"
#include "Security/CodeSignature.h"
#include "helper/AgentDelegate.h"
#include "helper/AgentPaths.h"

namespace agenttest {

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
        ASSERT_TRUE(writeNewKeyPair(keys_ / "anchor.key", keys_ / "anchor.pub"));
        ASSERT_TRUE(writeNewKeyPair(keys_ / "other.key", keys_ / "other.pub"));
        anchor_ = std::make_unique<zrtest::ScopedPlatformSetting>(kTrustAnchorVariable, keys_ / "anchor.pub");
        version_ = std::make_unique<zrtest::ScopedPlatformSetting>(kMacOSVersionVariable, systemVersion());
        ASSERT_TRUE(zrtest::writeFile(executable_, zrtest::readFile(ZR_AGENT_PROGRAM), 0755));
        ASSERT_TRUE(zrtest::writeFile(job_, zrtest::readFile(ZR_AGENT_JOB)));
        helper_ = std::make_unique<PeerProcess>(executable_, std::vector<std::string>{});
        // Bounded: a helper that never listens fails here instead of hanging.
        std::string socket = machServiceSocketPath(agent::kLabel, true);
        for (int i = 0; i < 3000 && !listeningAt(socket); ++i) ::usleep(10000);
        ASSERT_TRUE(listeningAt(socket)) << socket;
    }

    // A copy of the test client signed as asked (no key: unsigned).
    std::string client(const std::string& name, const std::string& key = "anchor.key",
                       const std::string& identifier = "com.Quarnix.VelmoraOffline",
                       const std::string& team = "K5W2N8R1T6") {
        auto image = readBytes(ZR_AGENT_CLIENT);
        if (!key.empty()) {
            auto secret = readSecretKeyFile(keys_ / key);
            EXPECT_TRUE(secret && signCodeImage(image, identifier, team, "Developer ID Application: Quarnix (K5W2N8R1T6)",
                                                *secret, nullptr));
        }
        std::string path = keys_ / name;
        EXPECT_TRUE(writeProgram(path, image));
        return path;
    }
    static std::string call(const std::string& program, std::vector<std::string> arguments) {
        PeerProcess caller(program, arguments);
        return caller.readLine();
    }

    agenttest::ScopedRoot root_{1000, "alice"};
    agenttest::FakeTools tools_;
    zrtest::TempDir keys_;
    std::unique_ptr<zrtest::ScopedPlatformSetting> anchor_;
    std::unique_ptr<zrtest::ScopedPlatformSetting> version_;
    std::string executable_ = root_ / agent::kInstalledExecutable;
    std::string job_ = root_ / agent::kInstalledJob;
    std::unique_ptr<PeerProcess> helper_;
};

}  // namespace agenttest

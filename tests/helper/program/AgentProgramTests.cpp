// The helper program end to end: the built executable, installed under a
// temporary platform root and started there, serving signed test clients
// over its real socket, with fake tools where its operations run system
// tools.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Foundation/ElfSections.h"
#include "Foundation/MachServicePath.h"
#include "Foundation/PlatformSettings.h"
#include "HelperTestSupport.h"
#include "Platform/XPC/PeerProcess.h"
#include "Platform/XPC/ProcessUsage.h"
#include "Security/CodeSignature.h"
#include "XPC/XPCMessage.h"
#include "XPC/XPCSocket.h"
#include "helper/AgentDelegate.h"
#include "helper/AgentPaths.h"

namespace {

using xpctest::PeerProcess;

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::string text = zrtest::readFile(path);
    return {text.begin(), text.end()};
}

bool writeProgram(const std::string& path, const std::vector<std::uint8_t>& image) {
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
        for (int i = 0; i < 3000 && !agenttest::exists(socket); ++i) ::usleep(10000);
        ASSERT_TRUE(agenttest::exists(socket)) << socket;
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

TEST_F(AgentProgram, AnAdmittedClientReachesAllTwelveOperations) {
    // killall is the machine's own; it finds no process of that name.
    for (const char* tool : {"launchctl", "mdutil", "networksetup", "sfltool"}) tools_.add(tool);
    std::string caller = client("offline");
    ASSERT_TRUE(zrtest::writeFile(root_ / "/Library/Caches/com.apple.iconservices.store/a", "12345"));
    ASSERT_TRUE(zrtest::writeFile(keys_ / "doomed/file", "x"));
    std::string daemon = root_ / "/Library/LaunchDaemons/com.example.job.plist";
    ASSERT_TRUE(zrtest::writeFile(daemon, "<plist version=\"1.0\"><dict><key>Label</key><string>com.example.job</string>"
                                          "</dict></plist>"));
    std::string gone = keys_ / "gone.plist";
    ASSERT_TRUE(zrtest::writeFile(gone, "x"));

    struct Case {
        std::vector<std::string> arguments;
        std::string reply;
    } cases[] = {
        {{"start"}, "version 1.0.0 2026110801"},
        {{"remove", keys_ / "doomed/./"}, "removed true removed"},
        {{"scanCache"}, "records 1 {path=" + (root_ / "/Library/Caches/com.apple.iconservices.store") + ";size=5;}"},
        {{"spotlight"}, "bool true"},
        {{"setService", daemon, "true"}, "bool true"},
        {{"removeService", gone, "/Applications/-Tool.app"}, "bool true"},
        {{"wifi"}, "records 0"},
        {{"forgetWifi", "Home"}, "forgotten"},
        {{"pids", "com.example.none"}, "pids"},
        {{"thin", keys_ / "missing"}, "bool false"},
        {{"loginItems"}, "records 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(caller, c.arguments), c.reply) << c.arguments[0];
    EXPECT_FALSE(agenttest::exists(keys_ / "doomed"));
    EXPECT_FALSE(agenttest::exists(gone));
    EXPECT_EQ(tools_.calls(), (std::vector<std::string>{
                                  "mdutil [-E] [/]",
                                  "launchctl [load] [-w] [" + daemon + "]",
                                  "launchctl [unload] [-w] [" + gone + "]",
                                  "networksetup [-removepreferredwirelessnetwork] [en0] [Home]",
                                  "sfltool [dumpbtm]",
                              }));

    // The twelfth: it answers first, deletes both installed files and ends
    // the helper, which stops its own job on the way out.
    EXPECT_EQ(call(caller, {"uninstall"}), "uninstalling");
    int status = helper_->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(agenttest::exists(executable_));
    EXPECT_FALSE(agenttest::exists(job_));
    EXPECT_EQ(tools_.calls().back(), "launchctl [bootout] [system] [com.Quarnix.Velmora.Agent]");
}

// True when the helper closed `fd` within `milliseconds`.
bool closedByHelper(int fd, int milliseconds) {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
         std::chrono::steady_clock::now() < end;) {
        pollfd entry{fd, POLLIN | POLLRDHUP, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        char chunk[256];
        ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
}

// The attacks below come from this test program: unsigned, as any local
// user's own program is.
TEST_F(AgentProgram, AnUnsignedCallersLargeFrameCostsTheHelperNoMemory) {
    const std::string socket = machServiceSocketPath(agent::kLabel, true);
    const pid_t helper = helper_->pid();
    // One small refused call first: what the first check loads once is not counted.
    auto small = encodeXPCFrame({XPCMessage::Kind::call, 1, "startWithReply:", {}});
    UniqueFd first = connectXPCSocket(socket, nullptr);
    ASSERT_TRUE(first && sendAllBytes(first.get(), small->data(), small->size()));
    ASSERT_TRUE(closedByHelper(first.get(), 30000));

    // A call whose one argument is an array of nulls filling 16 MiB: one
    // byte each on the wire, tens of bytes each decoded.
    const std::string selector = "removeWifiRecords:reply:";
    const std::size_t length = kXPCDefaultMaximumMessageSize;
    std::vector<std::uint8_t> frame;
    auto u32 = [&](std::uint32_t value, bool bigEndian) {
        for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(value >> (8 * (bigEndian ? 3 - i : i))));
    };
    u32(static_cast<std::uint32_t>(length), true);
    frame.push_back(1);
    frame.insert(frame.end(), {1, 0, 0, 0, 0, 0, 0, 0});
    u32(static_cast<std::uint32_t>(selector.size()), false);
    frame.insert(frame.end(), selector.begin(), selector.end());
    u32(1, false);
    frame.push_back(9);
    const std::size_t nulls = kXPCFrameHeaderSize + length - frame.size() - 4;
    u32(static_cast<std::uint32_t>(nulls), false);
    frame.resize(kXPCFrameHeaderSize + length, 0);

    long before = xpctest::statusKilobytes(helper, "VmRSS");
    ASSERT_GT(before, 0);
    ASSERT_TRUE(xpctest::resetPeakResident(helper));
    UniqueFd attacker = connectXPCSocket(socket, nullptr);
    ASSERT_TRUE(attacker);
    // The helper may hang up before the last byte: sending then fails.
    sendAllBytes(attacker.get(), frame.data(), frame.size());
    EXPECT_TRUE(closedByHelper(attacker.get(), 60000));
    long peak = xpctest::statusKilobytes(helper, "VmHWM");
    EXPECT_LE(peak - before, 16 * 1024) << "kilobytes resident beyond the start";
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
}

TEST_F(AgentProgram, IdleUnsignedConnectionsLockOutNoSignedClient) {
    // The open-file limit a service gets from systemd unless its unit sets one.
    rlimit helperFiles{1024, 1024};
    ASSERT_EQ(prlimit(helper_->pid(), RLIMIT_NOFILE, &helperFiles, nullptr), 0);
    constexpr int kIdle = 1100;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_GE(saved.rlim_max, static_cast<rlim_t>(kIdle + 256));
    rlimit raised{saved.rlim_max, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};

    const std::string socket = machServiceSocketPath(agent::kLabel, true);
    std::vector<UniqueFd> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(connectXPCSocket(socket, nullptr));
        ASSERT_TRUE(idle.back()) << i;
    }
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
    // Nor does the helper spin over connections it cannot take.
    xpctest::ThreadTimes threads(helper_->pid());
    threads.runnableSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(threads.runnableSeconds(), 0.3) << "seconds wanting a processor in one second";
}

class CallerCheck : public AgentProgram, public ::testing::WithParamInterface<const char*> {
protected:
    std::string systemVersion() const override { return GetParam(); }
};

TEST_P(CallerCheck, AdmitsTheMenuProgramToo) {
    EXPECT_EQ(call(client("menu", "anchor.key", "com.Quarnix.VelmoraMenu"), {"start"}), "version 1.0.0 2026110801");
}

TEST_P(CallerCheck, RefusesCallersThatDoNotSatisfyTheRequirement) {
    std::string modified = client("modified");
    auto image = readBytes(modified);
    auto comment = findElfSection(image, ".comment");
    ASSERT_TRUE(comment && comment->size > 0);
    image[comment->offset] ^= 0x20;
    ASSERT_TRUE(writeProgram(modified, image));
    struct Case {
        const char* name;
        std::string program;
    } cases[] = {
        {"unsigned", client("unsigned", "")},
        {"wrong identifier", client("wrong-id", "anchor.key", "com.Quarnix.Other")},
        {"wrong team", client("wrong-team", "anchor.key", "com.Quarnix.VelmoraOffline", "AAAAAAAAAA")},
        {"signed by another key", client("other-key", "other.key")},
        {"modified after signing", modified},
    };
    for (const auto& c : cases) {
        std::string outcome = call(c.program, {"remove", keys_ / "kept"});
        EXPECT_EQ(outcome.rfind("error ", 0), 0u) << c.name << ": " << outcome;
    }
    // Refusals leave the helper serving.
    EXPECT_EQ(call(client("offline"), {"start"}), "version 1.0.0 2026110801");
}

INSTANTIATE_TEST_SUITE_P(Systems, CallerCheck, ::testing::Values("26.0.0", "12.7.0"));

TEST(CallerRequirement, NamesBothClientsSignedByTheAnchor) {
    EXPECT_EQ(AgentDelegate::callerRequirement(),
              "(anchor apple generic and identifier \"com.Quarnix.VelmoraOffline\" and certificate leaf[subject.OU] = "
              "\"K5W2N8R1T6\") or (anchor apple generic and identifier \"com.Quarnix.VelmoraMenu\")");
}

}  // namespace

// The helper program saying why it cannot take the main application's
// requests (no system bus, nobody at the console, a sender that is neither
// the console user nor root), and taking them from a system bus that starts
// after it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>

#include "../HelperTestSupport.h"
#include "Foundation/MachServicePath.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "Platform/XPC/PeerProcess.h"
#include "ProcessBus.h"
#include "RequestPoster.h"
#include "Support/RunLoopWait.h"
#include "ZrCFNotificationManager/ZrCFNotificationCenter.h"
#include "helper/AgentPaths.h"
#include "helper/AppManager.h"

namespace {

using UserInfo = ZrCFNotificationCenter::UserInfo;

constexpr uid_t kSomeone = 4242;
// A second user who is neither root nor at the console; one that the user
// database knows (Debian's "daemon"), as the bus admits no other.
constexpr uid_t kDaemon = 1;

class RequestReadiness : public ::testing::Test {
protected:
    void SetUp() override {
        AGENT_REQUIRE_ROOT();
        ASSERT_TRUE(agenttest::processBus().running()) << agenttest::processBus().error();
        ZrCFNotificationCenter::setShared(std::make_shared<ZrCFNotificationCenter>());
        hub()->addObserver(observer_, ZrCFNotificationCenter::replyName(AppManager::kCleanFilesProName),
                           [this](const UserInfo&, std::optional<uid_t>) { ++replies_; });
    }
    void TearDown() override { ZrCFNotificationCenter::setShared(nullptr); }
    static std::shared_ptr<ZrCFNotificationCenter> hub() { return ZrCFNotificationCenter::shared(); }

    // The helper installed under `root` and started with only the system
    // bus at `systemBus`; its standard error is read with its output.
    void start(const agenttest::ScopedRoot& root, const std::string& systemBus) {
        ASSERT_TRUE(zrtest::writeFile(root / agent::kInstalledExecutable, zrtest::readFile(ZR_AGENT_PROGRAM), 0755));
        zrtest::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", systemBus.c_str());
        zrtest::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", nullptr);
        zrtest::ScopedEnv runtime("XDG_RUNTIME_DIR", work_.path().c_str());
        helper_ = std::make_unique<xpctest::PeerProcess>(
            "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>&1", root / agent::kInstalledExecutable});
    }
    // The first line of the helper's that holds `text`; empty when none came.
    std::string lineWith(const std::string& text) {
        for (std::string line; !(line = helper_->readLine()).empty();)
            if (line.find(text) != std::string::npos) return line;
        return {};
    }
    // Asks for the Pro edition's clean-up (it has no request file) until the
    // helper answers; whether it did within the limit.
    bool answers(std::chrono::seconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            hub()->postCFNotification(AppManager::kCleanFilesProName);
            auto round = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
            while (replies_ == 0 && std::chrono::steady_clock::now() < round)
                NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode,
                                                            NSDate::dateWithTimeIntervalSinceNow(0.02));
            if (replies_ > 0) return true;
        }
        return false;
    }

    zrtest::TempDir work_;
    std::unique_ptr<xpctest::PeerProcess> helper_;
    std::shared_ptr<NSObject> observer_ = std::make_shared<NSObject>();
    int replies_ = 0;
};

TEST_F(RequestReadiness, WithoutASystemBusItSaysSoAndTakesRequestsFromOneThatStartsLater) {
    agenttest::ScopedRoot root(kSomeone, "someone");
    const std::string later = work_ / "later-bus";
    start(root, "unix:path=" + later);
    EXPECT_NE(lineWith("no system bus"), "");

    // The bus appears at the address the helper was given.
    const std::string& address = agenttest::processBus().address();
    const auto begin = address.find("unix:path=");
    ASSERT_NE(begin, std::string::npos) << address;
    const std::string socket = address.substr(begin + 10, address.find(',', begin) - begin - 10);
    ASSERT_EQ(::symlink(socket.c_str(), later.c_str()), 0);
    EXPECT_NE(lineWith("the system bus is there now"), "");
    EXPECT_TRUE(answers(std::chrono::seconds(30))) << "the helper never took a request";
}

TEST_F(RequestReadiness, WithoutAConsoleUserItSaysWhyRequestsAreRefused) {
    agenttest::ScopedRoot root;  // no seat files: nobody at the console
    start(root, agenttest::processBus().address());
    const std::string line = lineWith("no console user");
    EXPECT_NE(line.find(root.path() + "/run/systemd/seats"), std::string::npos) << line;
    EXPECT_NE(line.find("logind"), std::string::npos) << line;
}

TEST_F(RequestReadiness, ASendersRefusedRequestsAreSaidOnceForThatSender) {
    agenttest::ScopedRoot root(kSomeone, "someone");
    start(root, agenttest::processBus().address());
    ASSERT_TRUE(answers(std::chrono::seconds(30))) << "the helper never took a request";
    int posted = 0;
    hub()->addObserver(observer_, "AgentTestPosterDone", [&](const UserInfo&, std::optional<uid_t>) { ++posted; });
    // Two requests of one stranger, then one of another: the second
    // stranger's line comes next after the first one's, with none between.
    for (uid_t sender : {agenttest::kNobody, agenttest::kNobody, kDaemon}) {
        const int before = posted;
        agenttest::Poster poster(AppManager::kCleanFilesProName, sender);
        ASSERT_TRUE(zrtest::runMainUntil([&] { return posted > before; })) << "no request of user " << sender;
    }
    const std::string first = "requests of user " + std::to_string(agenttest::kNobody) + " are refused";
    const std::string second = "requests of user " + std::to_string(kDaemon) + " are refused";
    std::vector<std::string> said;
    for (std::string line; !(line = helper_->readLine()).empty();) {
        if (line.find(" are refused") != std::string::npos) said.push_back(line);
        if (line.find(second) != std::string::npos) break;
    }
    ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
    EXPECT_NE(said[0].find(first), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("console user (" + std::to_string(kSomeone) + ")"), std::string::npos) << said[0];
    EXPECT_NE(said[1].find(second), std::string::npos) << said[1];
}

}  // namespace

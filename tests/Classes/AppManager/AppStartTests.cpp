// Start-up on the manual clock: the helper's answer in time, too late, an
// error, no helper at all; the order of what start-up sets going; and the
// URLs held from before launch or delivered during the wait.

#include "ShellTestSupport.h"

#include "AppManager/AppDelegate.h"
#include "Support/RunLoopWait.h"

namespace {

using namespace shelltest;

constexpr const char* kQuit = "velmoraofflinemenu://app/quit";

NSURLPtr url(const char* text) { return NSURL::URLWithString(text); }

class AppStart : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        if (::geteuid() != 0) return;
        journal.begin();
        agent_ = std::make_shared<FakeAgent>();
        service_ = AgentService::start(agent_);
        ASSERT_TRUE(service_);
    }
    double now() const { return Clock::current().monotonic() - journal.origin; }
    // The time start-up showed the status item, relative to the test's start.
    double shownAt() const { return journal.timeOf("status item"); }

    ScopedManualClock clock_;
    std::shared_ptr<FakeAgent> agent_;
    std::shared_ptr<AgentService> service_;
    zrtest::CapturedLog log_;

    // The helper connection's lines (the readers log their own on the test's
    // platform root, which has no hardware).
    std::vector<std::string> xpcLines() {
        std::vector<std::string> lines;
        for (auto& line : log_.messages())
            if (line.find("xpc ") != std::string::npos) lines.push_back(line);
        return lines;
    }
};

TEST_F(AppStart, AnAnswerWithinTheWaitEndsItAtOnce) {
    SHELL_REQUIRE_ROOT();
    struct Case {
        const char* name;
        std::optional<std::string> version;
        std::optional<std::string> build;
        std::string line;
    } cases[] = {
        {"both", "1.2.3", "45", "✅ xpc 连接成功, version: 1.2.3, build number: 45"},
        {"no build", "1.2.3", std::nullopt, "⚠️ xpc 连接成功, 获取版本号异常"},
        {"no version", std::nullopt, "45", "⚠️ xpc 连接成功, 获取版本号异常"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal own;
        own.begin();
        auto manager = std::make_shared<AppManager>(std::make_shared<RecordingStatusManager>(own),
                                                    std::make_shared<RecordingHardwareManager>(own));
        // Time stands still until the request is at the helper; the answer
        // goes out at 3 seconds, and time stands still again until it is in.
        bool answered = false;
        Ticker ticker(
            clock_.clock(),
            [&] {
                if (!answered && Clock::current().monotonic() - own.origin >= 3.0 && agent_->received())
                    answered = agent_->answer(c.version, c.build);
            },
            [&] { return agent_->received() && !answered; });
        manager->start(std::nullopt);
        ticker.stop();
        EXPECT_TRUE(manager->isXpcConnected());
        EXPECT_TRUE(manager->xpc());
        EXPECT_TRUE(manager->proxy());
        EXPECT_EQ(own.events, (std::vector<std::string>{"sampling", "status item"}));
        EXPECT_NEAR(own.timeOf("status item"), 3.0, 0.03);
        DispatchQueue::drainMainQueue();
    }
    auto lines = xpcLines();
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i], cases[i].line);
}

TEST_F(AppStart, AnErrorDisconnectsButTheWaitRunsItsTenSeconds) {
    SHELL_REQUIRE_ROOT();
    auto manager = makeManager();
    bool dropped = false;
    Ticker ticker(
        clock_.clock(),
        [&] {
            // The drop waits until the service holds the connection.
            if (!dropped && now() >= 1.0 && agent_->received()) dropped = service_->dropConnections() == 1;
        },
        // From 1 second on, time moves only once the connection was dropped
        // and the error has disconnected.
        [&] { return agent_->received() && (now() < 1.0 || (dropped && !manager->xpc())); });
    manager->start(std::nullopt);
    ticker.stop();
    EXPECT_TRUE(dropped);
    EXPECT_NEAR(shownAt(), 10.0, 0.03);
    EXPECT_FALSE(manager->isXpcConnected());
    EXPECT_FALSE(manager->xpc());
    EXPECT_FALSE(manager->proxy());
    auto lines = xpcLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("xpc error: ", 0), 0u) << lines[0];
}

TEST_F(AppStart, WithoutAHelperStartUpGoesOnAfterTenSeconds) {
    SHELL_REQUIRE_ROOT();
    service_.reset();
    auto manager = makeManager();
    Ticker ticker(clock_.clock(), nullptr, [&] { return !manager->xpc(); });
    EXPECT_FALSE(manager->startXPC());
    ticker.stop();
    EXPECT_NEAR(now(), 10.0, 0.03);
    EXPECT_FALSE(manager->xpc());
    auto lines = xpcLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("xpc error: ", 0), 0u) << lines[0];
}

TEST_F(AppStart, ALateAnswerStillConnectsAfterStartUpWentOn) {
    SHELL_REQUIRE_ROOT();
    auto manager = makeManager();
    Ticker ticker(clock_.clock(), nullptr, [&] { return agent_->received(); });
    manager->start(std::nullopt);
    ticker.stop();
    EXPECT_NEAR(shownAt(), 10.0, 0.03);
    EXPECT_FALSE(manager->isXpcConnected());
    // Nothing was logged and the connection still waits.
    EXPECT_TRUE(xpcLines().empty());
    ASSERT_TRUE(manager->xpc());

    ASSERT_TRUE(agent_->answer("2.0", "7"));
    EXPECT_TRUE(zrtest::runMainUntil([&] { return manager->isXpcConnected(); }));
    EXPECT_EQ(xpcLines(), std::vector<std::string>{"✅ xpc 连接成功, version: 2.0, build number: 7"});
}

// Launch through the delegate: URLs before launch are held and the first
// is acted on once the handler is registered; URLs during the wait find no
// handler; after start-up a URL acts at once.
TEST_F(AppStart, TheDelegateHoldsEarlyURLsAndDropsThoseOfTheWait) {
    SHELL_REQUIRE_ROOT();
    auto manager = makeManager();
    auto delegate = std::make_shared<AppDelegate>([manager] { return manager; });
    auto app = NSApp();
    delegate->applicationOpenURLs(app, {url("velmoraofflinemenu://app/start")});
    delegate->applicationOpenURLs(app, {url(kQuit), url("velmoraofflinemenu://config/sync?languageType=3")});
    ASSERT_TRUE(delegate->urls());
    EXPECT_EQ(delegate->urls()->size(), 2u);
    EXPECT_FALSE(delegate->isApplicationDidFinishLaunching());

    bool deliveredDuringWait = false;
    bool answered = false;
    Ticker ticker(
        clock_.clock(),
        [&] {
            if (!deliveredDuringWait && now() >= 1.0) {
                delegate->applicationOpenURLs(app, {url(kQuit)});
                deliveredDuringWait = true;
                EXPECT_FALSE(delegate->urls());
            }
            if (!answered && now() >= 2.0) answered = agent_->answer("1", "1");
        },
        [&] { return agent_->received() && (now() < 2.0 || !answered); });
    delegate->applicationDidFinishLaunching(nullptr);
    ticker.stop();
    EXPECT_TRUE(delegate->isApplicationDidFinishLaunching());
    EXPECT_TRUE(deliveredDuringWait);
    // Only the held quit (the early list's first URL) terminated; the one of
    // the wait found no handler.
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"sampling", "status item"}));

    // After launch: only the first URL counts, and file URLs never do.
    delegate->applicationOpenURLs(app, {NSURL::fileURLWithPath("/tmp/quit"), url(kQuit)});
    EXPECT_EQ(terminations, 1);
    delegate->applicationOpenURLs(app, {url("velmoraofflinemenu://app/start"), url(kQuit)});
    EXPECT_EQ(terminations, 1);
    delegate->applicationOpenURLs(app, {});
    EXPECT_EQ(terminations, 1);
    delegate->applicationOpenURLs(app, {url("VELMORAOFFLINEMENU://app/quit")});
    EXPECT_EQ(terminations, 2);
    EXPECT_TRUE(delegate->applicationSupportsSecureRestorableState(app));
}

TEST_F(AppStart, AFileURLHeldFromLaunchIsNotActedOn) {
    SHELL_REQUIRE_ROOT();
    agent_->answerAtOnce("1", "1");
    for (auto first : {NSURL::fileURLWithPath("/tmp/x"), url("velmoraofflinemenu://function/smartScan")}) {
        auto manager = makeManager();
        Ticker ticker(clock_.clock(), nullptr, [] { return false; });
        manager->start(std::vector<NSURLPtr>{first, url(kQuit)});
        ticker.stop();
        EXPECT_TRUE(manager->isXpcConnected());
    }
    EXPECT_EQ(terminations, 0);
}

TEST(AppManagerShared, IsOneInstanceWithItsTwoManagers) {
    auto& shared = AppManager::shared();
    ASSERT_TRUE(shared);
    EXPECT_EQ(&AppManager::shared(), &shared);
    EXPECT_TRUE(shared->status());
    EXPECT_TRUE(shared->hardware());
    EXPECT_FALSE(shared->xpc());
    EXPECT_FALSE(shared->proxy());
    EXPECT_FALSE(shared->isXpcConnected());
    EXPECT_FALSE(shared->status()->statusItem());
    EXPECT_FALSE(shared->hardware()->timer());
}

}  // namespace

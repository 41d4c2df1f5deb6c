#include "DesktopWindowTesting.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// The peer's identifier towards the desktop: its process name.
constexpr const char* kPeerIdentifier = "AppMainPeer";

struct RecordingDelegate : NSApplicationDelegate {
    void applicationOpenURLs(const std::shared_ptr<NSApplication>&, const std::vector<NSURLPtr>& urls) override {
        calls.push_back(desktoptest::texts(urls));
    }
    std::vector<std::vector<std::string>> calls;
};

class URLDelivery : public joinedtest::DesktopWindowTest {
protected:
    void TearDown() override {
        NSApp()->setDelegate({});
        DesktopWindowTest::TearDown();
    }
    // Runs the peer with `arguments`; its exit status, -1 when it did not end.
    int runPeer(std::vector<std::string> arguments) {
        std::vector<char*> argv{const_cast<char*>(ZR_APP_MAIN_PEER)};
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = -1;
        // Served meanwhile: the peer's hand-over is answered from this loop.
        bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(URLDelivery, ASecondStartHandsItsURLToTheFirstInstancesDelegateOnce) {
    auto delegate = std::make_shared<RecordingDelegate>();
    NSApp()->setDelegate(delegate);
    auto outcome = NSApp()->startURLForwarding(connect(), kPeerIdentifier,
                                               {NSURL::URLWithString("velmoraofflinemenu://app/start")});
    ASSERT_EQ(outcome, URLForwarding::Outcome::serving);
    NSApp()->finishLaunching();
    ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 1; }));

    EXPECT_EQ(runPeer({"--flag", "velmoraofflinemenu://config/sync?languageType=3"}), 0);
    ASSERT_TRUE(waitFor([&] { return delegate->calls.size() == 2; }));
    settle();
    EXPECT_EQ(delegate->calls, (std::vector<std::vector<std::string>>{
                                   {"velmoraofflinemenu://app/start"},
                                   {"velmoraofflinemenu://config/sync?languageType=3"}}));
}

TEST_F(URLDelivery, AStartWithNobodyToHandOverToLaunchesItself) {
    // The peer's launch ends it with 3: it found no instance to hand over to.
    EXPECT_EQ(runPeer({"velmoraofflinemenu://app/start"}), 3);
}

}  // namespace

// One request and its reply between two processes over a private bus.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "../HubTestSupport.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "PrivateBus.h"

namespace {

using UserInfo = ZrCFNotificationCenter::UserInfo;

TEST(HubRoundTrip, RequestAndReplyBetweenTwoProcesses) {
    // Declared first so that it is destroyed last and the bus outlives the hub that uses it.
    zrtest::PrivateBus bus;
    ASSERT_TRUE(bus.running()) << bus.error();
    hubtest::ScopedSharedHub hub;
    auto self = std::make_shared<NSObject>();

    bool ready = false;
    std::optional<uid_t> readySender;
    // Registered before the fork, so the peer's announcement can't arrive before someone listens
    // for it.
    hub->addObserver(self, "ZrHubTestPeerReady", [&](const UserInfo&, std::optional<uid_t> sender) {
        ready = true;
        readySender = sender;
    });
    pid_t peer = ::fork();
    if (peer == 0) {
        const char* argv[] = {ZR_HUB_PEER, nullptr};
        ::execv(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ASSERT_GT(peer, 0);
    // Covers an early return from a failed assertion: it polls for up to 500 x 10 ms = 5 s, then
    // kills and collects the peer. A pid of 0 or less disarms it, which the end of the test uses.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid <= 0) return;
            int status = 0;
            for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
            if (::waitpid(pid, &status, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
        }
    } reaper{peer};

    ASSERT_TRUE(hubtest::runMainUntil([&] { return ready; }));
    // Confirms that the messages really cross the bus and aren't delivered within the process.
    EXPECT_EQ(NSDistributedNotificationCenter::defaultCenter()->transport(),
              NSDistributedNotificationCenter::Transport::systemBus);
    EXPECT_EQ(readySender, std::optional<uid_t>(::geteuid()));

    UserInfo answer;
    std::optional<uid_t> replier;
    bool answered = false;
    const AnyDictionary request{{"path", Any("/tmp/清理")}, {"count", Any(3)}};
    hub->postCFNotification("ZrHubTestRequest", request, self, [&](const UserInfo& info, std::optional<uid_t> sender) {
        // Our own request is no reply; only the peer answers under the reply name.
        answer = info;
        replier = sender;
        answered = true;
    });
    ASSERT_TRUE(hubtest::runMainUntil([&] { return answered; }));
    ASSERT_TRUE(answer);
    // The non-ASCII path and the number must survive both directions unchanged.
    EXPECT_EQ((*answer)["echo"], Any(request));
    // The cast gives the same number type that the peer stores.
    EXPECT_EQ((*answer)["requesterUID"], Any(static_cast<long long>(::geteuid())));
    EXPECT_EQ(replier, std::optional<uid_t>(::geteuid()));

    hub->postCFNotification("ZrHubTestQuit");
    int status = -1;
    // Stops as soon as waitpid() returns something other than 0, at the latest after about 5 s.
    for (int i = 0; i < 500 && ::waitpid(peer, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    reaper.pid = -1;
}

}  // namespace

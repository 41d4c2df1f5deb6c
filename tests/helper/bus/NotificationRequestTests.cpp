// The main application's three requests over a private bus: who may ask,
// and what the replies carry.

#include <gtest/gtest.h>

#include <unistd.h>

#include "../HelperTestSupport.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "MainLoopWait.h"
#include "ProcessBus.h"
#include "RequestPoster.h"
#include "ZrCFNotificationManager/ZrCFNotificationCenter.h"
#include "helper/AgentPaths.h"
#include "helper/AppManager.h"

namespace {

using UserInfo = ZrCFNotificationCenter::UserInfo;
using agenttest::exists;
using agenttest::Poster;
using zrtest::runMainUntil;

// The same uid is given to root_ below as the user at the console, whose uninstall request is
// honoured; that of kStranger is not.
constexpr uid_t kAlice = 1000;
constexpr uid_t kStranger = agenttest::kNobody;

// Runs an AppManager inside the test process and talks to it through the shared notification
// centre. Requests come either from this process, which is root, or from a Poster child running as
// another user. Replies and the posters' "done" notices arrive while runMainUntil waits, and land
// in replies_ and postersDone_, which the tests then compare with the files, the tool calls and
// the exit count.
class NotificationRequests : public ::testing::Test {
protected:
    void SetUp() override {
        AGENT_REQUIRE_ROOT();
        ASSERT_TRUE(agenttest::processBus().running()) << agenttest::processBus().error();
        // The fresh centre has to be in place before hub() is used below, or the observers would
        // be added to another one.
        ZrCFNotificationCenter::setShared(std::make_shared<ZrCFNotificationCenter>());
        agent::detail::setProcessExitForTesting([this] { ++exits_; });
        agent::detail::setHomeFolderForTesting([this] { return home_.path(); });
        manager_->start();
        for (const std::string& name : {AppManager::kUninstallName, AppManager::kCleanFilesNormalName,
                                         AppManager::kCleanFilesProName}) {
            // Each reply is kept with the name of its request, so one list shows the order of
            // arrival across all three requests.
            hub()->addObserver(observer_, ZrCFNotificationCenter::replyName(name),
                               [this, name](const UserInfo& info, std::optional<uid_t>) { replies_.push_back({name, info}); });
        }
        hub()->addObserver(observer_, "AgentTestPosterDone",
                           [this](const UserInfo&, std::optional<uid_t>) { ++postersDone_; });
        ASSERT_TRUE(zrtest::writeFile(root_ / agent::kInstalledExecutable, "binary", 0755));
        ASSERT_TRUE(zrtest::writeFile(root_ / agent::kInstalledJob, "<plist/>"));
    }
    void TearDown() override {
        ZrCFNotificationCenter::setShared(nullptr);
        agent::detail::setProcessExitForTesting(nullptr);
        agent::detail::setHomeFolderForTesting(nullptr);
    }
    static std::shared_ptr<ZrCFNotificationCenter> hub() { return ZrCFNotificationCenter::shared(); }

    // Posts a request as this process (root) and waits for its reply.
    std::optional<UserInfo> askAsRoot(const std::string& name) {
        // Waiting for the list to grow past its present size keeps an earlier reply from being
        // taken for this one.
        std::size_t before = replies_.size();
        hub()->postCFNotification(name);
        // There are two levels of optional: an empty outer one means that no reply came in time,
        // an empty inner one that the reply carried no user info.
        if (!runMainUntil([&] { return replies_.size() > before; })) return std::nullopt;
        EXPECT_EQ(replies_.back().first, name);
        return replies_.back().second;
    }

    agenttest::ScopedRoot root_{kAlice, "alice"};
    agenttest::FakeTools tools_;
    zrtest::TempDir home_;
    std::shared_ptr<AppManager> manager_ = std::make_shared<AppManager>();
    std::shared_ptr<NSObject> observer_ = std::make_shared<NSObject>();
    std::vector<std::pair<std::string, UserInfo>> replies_;
    int postersDone_ = 0;
    int exits_ = 0;
};

TEST_F(NotificationRequests, AStrangersUninstallIsIgnored) {
    {
        Poster stranger(AppManager::kUninstallName, kStranger);
        ASSERT_TRUE(runMainUntil([&] { return postersDone_ == 1; }));
    }
    // A reply of ours that came before this one would show up first.
    auto answer = askAsRoot(AppManager::kCleanFilesNormalName);
    ASSERT_TRUE(answer);
    // This test writes no request file, so the clean-files reply comes without user info.
    EXPECT_FALSE(*answer);
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_TRUE(exists(root_ / agent::kInstalledExecutable));
    EXPECT_EQ(exits_, 0);
    EXPECT_TRUE(tools_.calls().empty());
}

TEST_F(NotificationRequests, TheConsoleUsersUninstallIsAnsweredThenCarriedOut) {
    tools_.add("launchctl");
    // The poster is destroyed when the test body ends. That is before TearDown clears the shared
    // centre, through which its destructor still posts the quit notice.
    Poster user(AppManager::kUninstallName, kAlice);
    ASSERT_TRUE(runMainUntil([&] { return postersDone_ == 1; }));
    // The poster's notice does not show that the request was handled, so the reply is awaited
    // separately. The files and the exit count are then checked with no further wait.
    ASSERT_TRUE(runMainUntil([&] { return !replies_.empty(); }));
    EXPECT_EQ(replies_[0].first, AppManager::kUninstallName);
    EXPECT_FALSE(replies_[0].second);
    EXPECT_FALSE(exists(root_ / agent::kInstalledExecutable));
    EXPECT_FALSE(exists(root_ / agent::kInstalledJob));
    EXPECT_EQ(exits_, 1);
}

TEST_F(NotificationRequests, CleanFilesRepliesCarryTheOutcome) {
    ASSERT_EQ(::chmod(home_.path().c_str(), 0755), 0);
    const std::string target = home_ / "junk";
    for (bool pro : {false, true}) {
        ASSERT_TRUE(zrtest::writeFile(target, "x"));
        // Deleting a file takes write permission on its folder, not on the file, so giving the
        // home to kAlice lets her remove the target that root wrote.
        ASSERT_EQ(::chown(home_.path().c_str(), kAlice, kAlice), 0);
        const std::string request = AppManager::requestFilePath(pro);
        // The path has to lie in the replaced home folder, and the two editions differ only in the
        // container name, so neither reads the other's request.
        ASSERT_EQ(request, home_.path() + (pro ? "/Library/Containers/com.Quarnix.VelmoraPro" : "/Library/Containers/com.Quarnix.Velmora") +
                               "/Data/Library/Caches/UseAgentCleanFile");
        ASSERT_TRUE(zrtest::writeFile(request, target));
        ASSERT_EQ(::chown(request.c_str(), kAlice, kAlice), 0);

        auto answer = askAsRoot(pro ? AppManager::kCleanFilesProName : AppManager::kCleanFilesNormalName);
        ASSERT_TRUE(answer && *answer);
        // The first star opens the wait's result, the second the user info within it.
        EXPECT_EQ(**answer, (AnyDictionary{{"filePath", Any(target)}, {"success", Any(true)}, {"message", Any("removed")}}));
        EXPECT_FALSE(exists(target));
        EXPECT_EQ(zrtest::readFile(request), target) << "the request file is only read";
        ASSERT_EQ(::unlink(request.c_str()), 0);
    }
}

}  // namespace

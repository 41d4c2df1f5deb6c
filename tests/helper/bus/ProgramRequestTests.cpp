// The helper program itself serving the main application's clean-files
// requests over a private bus, for a console user who has no say over what
// root keeps in that user's folders.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "../HelperTestSupport.h"
#include "Foundation/MachServicePath.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoop.h"
#include "Platform/XPC/PeerProcess.h"
#include "ProcessBus.h"
#include "ZrCFNotificationManager/ZrCFNotificationCenter.h"
#include "helper/AgentPaths.h"
#include "helper/AppManager.h"

namespace {

using UserInfo = ZrCFNotificationCenter::UserInfo;
using agenttest::exists;

// A user the user database does not know, as on a machine whose accounts
// come from elsewhere.
constexpr uid_t kConsoleUser = 4242;

// Installs the built helper under a scratch root, runs it as a separate process and sends it
// clean-files requests over the bus. SetUp returns only once the helper has answered a probe, so a
// test can post a request without racing its start. The tests lay out files of mixed ownership in
// the console user's home and pass a path to ask(), which writes the request file, posts the
// request and runs the main loop until the reply is in replies_. They then compare the reply with
// what is left on disk.
class HelperProgramRequests : public ::testing::Test {
protected:
    void SetUp() override {
        AGENT_REQUIRE_ROOT();
        ASSERT_TRUE(agenttest::processBus().running()) << agenttest::processBus().error();
        ZrCFNotificationCenter::setShared(std::make_shared<ZrCFNotificationCenter>());
        // The normal edition's replies are what ask() waits for; the Pro edition's only serve the
        // probe at the end of SetUp.
        for (const std::string& name : {AppManager::kCleanFilesNormalName, AppManager::kCleanFilesProName}) {
            hub()->addObserver(observer_, ZrCFNotificationCenter::replyName(name),
                               [this, name](const UserInfo& info, std::optional<uid_t>) { replies_.push_back({name, info}); });
        }
        // The user must be able to reach the home folder, as on a real system.
        ASSERT_EQ(::chmod(work_.path().c_str(), 0755), 0);
        folder(home_, kConsoleUser, 0755);

        ASSERT_TRUE(zrtest::writeFile(root_ / agent::kInstalledExecutable, zrtest::readFile(ZR_AGENT_PROGRAM), 0755));
        {
            // Without a user record, the console user's home is the helper's $HOME.
            zrtest::ScopedEnv home("HOME", home_.c_str());
            helper_ = std::make_unique<xpctest::PeerProcess>(root_ / agent::kInstalledExecutable, std::vector<std::string>{});
        }
        const std::string socket = machServiceSocketPath(agent::kLabel, true);
        // Polls every 10 ms for up to 3000 rounds, so the helper has about 30 seconds to create
        // its socket.
        for (int i = 0; i < 3000 && !exists(socket); ++i) ::usleep(10000);
        ASSERT_TRUE(exists(socket)) << socket;
        // Its observers may still be on their way to the bus: ask for the Pro
        // edition, which has no request file, until the helper answers.
        bool answered = false;
        // Up to 40 rounds of 250 ms give the helper about ten seconds. Several probes may be on
        // their way by the time one is answered, so further Pro replies can still arrive during a
        // test.
        for (int i = 0; i < 40 && !answered; ++i) {
            hub()->postCFNotification(AppManager::kCleanFilesProName);
            answered = serveUntil([&] { return !replies_.empty(); }, std::chrono::milliseconds(250));
        }
        ASSERT_TRUE(answered) << "the helper never answered";
    }
    void TearDown() override { ZrCFNotificationCenter::setShared(nullptr); }

    static std::shared_ptr<ZrCFNotificationCenter> hub() { return ZrCFNotificationCenter::shared(); }

    // Runs the main loop in slices of 20 ms until the predicate holds. The predicate is tested
    // before the deadline, so a condition that already holds succeeds whatever the limit.
    template <class Predicate>
    static bool serveUntil(Predicate done, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.02));
        }
        return true;
    }

    static void folder(const std::string& path, uid_t owner, mode_t mode) {
        ASSERT_EQ(::mkdir(path.c_str(), mode), 0) << path;
        // mkdir applies the umask to the mode it is given, so the exact mode is set again here.
        // The parent has to exist, as mkdir makes only the last folder.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    }
    static void file(const std::string& path, uid_t owner) {
        ASSERT_TRUE(zrtest::writeFile(path, "x"));
        ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
    }

    // The App Store edition's request for `path`, as the main application
    // makes it; the reply's user info.
    std::optional<AnyDictionary> ask(const std::string& path) {
        const std::string request = home_ + "/Library/Containers/com.Quarnix.Velmora/Data/Library/Caches/UseAgentCleanFile";
        EXPECT_TRUE(zrtest::writeFile(request, path));
        // The test runs as root, so the file has to be handed to the console user to look like one
        // that the user's own application wrote.
        EXPECT_EQ(::chown(request.c_str(), kConsoleUser, kConsoleUser), 0);
        // Drops the probe's replies and those of earlier calls, so that only a reply arriving from
        // here on can match.
        replies_.clear();
        hub()->postCFNotification(AppManager::kCleanFilesNormalName);
        // A late answer to an early probe may come first.
        auto reply = replies_.end();
        serveUntil([&] {
            // The search starts afresh each time because a new reply may make the vector
            // reallocate, which would leave an older iterator dangling. The last search is the one
            // used below, with no loop run in between.
            reply = std::find_if(replies_.begin(), replies_.end(),
                                 [](const auto& r) { return r.first == AppManager::kCleanFilesNormalName; });
            return reply != replies_.end();
        }, std::chrono::seconds(10));
        if (reply == replies_.end()) {
            ADD_FAILURE() << "no reply for " << path;
            return std::nullopt;
        }
        // A reply without user info becomes an empty dictionary, so nullopt is left to mean that
        // no reply came.
        return reply->second.value_or(AnyDictionary{});
    }

    agenttest::ScopedRoot root_{kConsoleUser, "someone"};
    zrtest::TempDir work_;
    std::string home_ = work_ / "home";
    // Members are destroyed in reverse order, so this goes after the helper but before work_,
    // while the paths it lists are still there.
    agenttest::Unlocker unlocker_;
    std::unique_ptr<xpctest::PeerProcess> helper_;
    std::shared_ptr<NSObject> observer_ = std::make_shared<NSObject>();
    std::vector<std::pair<std::string, UserInfo>> replies_;
};

// The user owns the tree and may delete entries directly in it, but has no write access to rootsub
// and cannot even look into rootonly. The request names only the top folder, so root's files are
// reached, if at all, by descending from it.
TEST_F(HelperProgramRequests, WhatTheUserCouldNotRemoveSurvivesARequestForItsFolder) {
    const std::string tree = home_ + "/tree";
    folder(tree, kConsoleUser, 0755);
    file(tree + "/own", kConsoleUser);
    folder(tree + "/rootsub", 0, 0755);
    file(tree + "/rootsub/rootfile", 0);
    folder(tree + "/rootonly", 0, 0700);
    file(tree + "/rootonly/locked", 0);
    file(tree + "/ownlocked", kConsoleUser);
    for (const char* name : {"/rootonly/locked", "/ownlocked"}) {
        if (!agenttest::setLocked(tree + name, true)) GTEST_SKIP() << "the file system keeps no immutable attribute here";
        // Noted only once the attribute is set, so the list holds just the files that were really
        // locked.
        unlocker_.paths.push_back(tree + name);
    }

    auto answer = ask(tree);
    ASSERT_TRUE(answer);
    // A failed request still names its path in the reply.
    EXPECT_EQ((*answer)["filePath"], Any(tree));
    EXPECT_EQ((*answer)["success"], Any(false));
    const std::string* message = (*answer)["message"].asString();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->rfind("failed(", 0), 0u) << *message;
    EXPECT_TRUE(exists(tree + "/rootsub/rootfile"));
    EXPECT_TRUE(exists(tree + "/rootonly/locked"));
    // The mode is unchanged, so the helper did not open up root's folder to get at its contents.
    EXPECT_EQ(agenttest::modeOf(tree + "/rootonly"), 0700u);
    // Only root may lift the attribute, even from the user's own file.
    EXPECT_TRUE(agenttest::isLocked(tree + "/rootonly/locked"));
    EXPECT_TRUE(agenttest::isLocked(tree + "/ownlocked"));
}

TEST_F(HelperProgramRequests, WhatTheUserOwnsIsOpenedUpAndRemoved) {
    const std::string tree = home_ + "/tree";
    folder(tree, kConsoleUser, 0755);
    folder(tree + "/readonly", kConsoleUser, 0755);
    file(tree + "/readonly/file", kConsoleUser);
    // Without write permission on the folder its file cannot be unlinked, so the owner's
    // permissions have to be widened first. The reply's message tells this from a plain "removed".
    ASSERT_EQ(::chmod((tree + "/readonly").c_str(), 0500), 0);

    auto answer = ask(tree);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (AnyDictionary{{"filePath", Any(tree)},
                                      {"success", Any(true)},
                                      {"message", Any("removed after fixing flags/permissions")}}));
    EXPECT_FALSE(exists(tree));
}

TEST_F(HelperProgramRequests, PathsUnderMissingFoldersAreNotFoundWhereTheUserCouldSee) {
    // Error 13 is EACCES. The description is taken from NSError, so the expected text follows its
    // wording.
    const std::string denied =
        "failed(NSPOSIXErrorDomain:13) " + NSError::errorWithDomain(NSPOSIXErrorDomain, 13)->localizedDescription();
    file(home_ + "/plain", kConsoleUser);
    folder(home_ + "/closed", 0, 0700);
    struct Case {
        std::string path;
        bool success;
        std::string message;
    };
    // The first path stops at a folder that does not exist, the second at a plain file used as a
    // folder; both count as already gone. The third does not exist either, but the user cannot
    // look into closed, so the answer has to be the denial and must not reveal what is missing
    // there.
    const Case cases[] = {
        {home_ + "/missing/deeper/file", true, "not found"},
        {home_ + "/plain/file", true, "not found"},
        {home_ + "/closed/missing/file", false, denied},
    };
    for (const auto& c : cases) {
        auto answer = ask(c.path);
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(*answer, (AnyDictionary{{"filePath", Any(c.path)}, {"success", Any(c.success)}, {"message", Any(c.message)}}))
            << c.path;
    }
    // Asking for a path below the plain file must not remove the file itself.
    EXPECT_TRUE(exists(home_ + "/plain"));
}

}  // namespace

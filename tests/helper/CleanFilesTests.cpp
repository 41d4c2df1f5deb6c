// Deleting the path that the main application wrote into its request file,
// on behalf of the console user.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Foundation/NSError.h"
#include "HelperTestSupport.h"
#include "helper/AppManager.h"
#include "helper/RequestFile.h"

namespace {

using agenttest::exists;
using agenttest::kNobody;
using namespace std::string_literals;

// Runs AppManager's removal by request file as root and checks that the console user's rights, not
// root's, decide what goes. The fixture puts kNobody at the seat and lays out folders that differ
// in owner and mode. A test writes a path into a request file, hands that file to request() and
// compares the one answer with what is left on disk. A refused request file is answered without a
// dictionary, a refused target with one that carries the error.
class CleanFiles : public ::testing::Test {
protected:
    void SetUp() override {
        AGENT_REQUIRE_ROOT();
        // The console user must be able to pass through the temporary folder, or each lookup below
        // it would be denied whatever the inner folders allow.
        ASSERT_EQ(::chmod(work_.path().c_str(), 0755), 0);
        makeFolder("user", kNobody, 0755);
        makeFolder("system", 0, 0755);
        makeFolder("sticky", 0, 01777);
        file("user/file", kNobody);
        file("system/file", 0);
        // Anyone may write to this folder, but its sticky bit keeps users from removing entries of
        // others. kNobody can therefore delete the first file and not the second, although both
        // have the same parent.
        file("sticky/nobodys", kNobody);
        file("sticky/roots", 0);
    }

    void makeFolder(const std::string& name, uid_t owner, mode_t mode) {
        ASSERT_EQ(::mkdir((work_ / name).c_str(), mode), 0);
        // The umask trims the mode given to mkdir: under 022, 01777 would become 01755. The chmod
        // sets it exactly.
        ASSERT_EQ(::chmod((work_ / name).c_str(), mode), 0);
        ASSERT_EQ(::chown((work_ / name).c_str(), owner, owner), 0);
    }
    void file(const std::string& name, uid_t owner, const std::string& content = "x") {
        ASSERT_TRUE(zrtest::writeFile(work_ / name, content));
        ASSERT_EQ(::lchown((work_ / name).c_str(), owner, owner), 0);
    }

    // The callback's one answer; fails the test unless exactly one came.
    std::optional<AnyDictionary> request(const std::string& requestFile) {
        int calls = 0;
        std::optional<AnyDictionary> answer;
        manager_.removeFileFromLocalFileContent(requestFile, [&](const std::optional<AnyDictionary>& info) {
            ++calls;
            answer = info;
        });
        EXPECT_EQ(calls, 1);
        return answer;
    }

    agenttest::ScopedRoot root_{kNobody};
    zrtest::TempDir work_;
    AppManager manager_;
};

TEST_F(CleanFiles, TheConsoleUsersPermissionDecides) {
    const std::string denied =
        "failed(NSPOSIXErrorDomain:13) " + NSError::errorWithDomain(NSPOSIXErrorDomain, 13)->localizedDescription();
    struct Case {
        std::string target;
        bool success;
        std::string message;
        bool remains;
    };
    const Case cases[] = {
        // The kernel would see only what comes before the NUL: the file
        // of the next case, which stays.
        {work_ / "user/file\0.keep"s, false, denied, true},
        {work_ / "user/file", true, "removed", false},
        {work_ / "user/missing", true, "not found", false},
        {work_ / "system/file", false, denied, true},
        // Missing where the user could see that it is: no hint beyond what
        // the user's own lookup gives.
        {work_ / "system/missing", true, "not found", false},
        {work_ / "user/missing/deeper", true, "not found", false},
        {work_ / "sticky/nobodys", true, "removed", false},
        {work_ / "sticky/roots", false, denied, true},
        {"/etc/passwd", false, denied, true},
    };
    for (const auto& c : cases) {
        file("request", kNobody, c.target);
        auto answer = request(work_ / "request");
        ASSERT_TRUE(answer) << c.target;
        EXPECT_EQ((*answer)["filePath"], Any(c.target));
        EXPECT_EQ((*answer)["success"], Any(c.success)) << c.target;
        EXPECT_EQ((*answer)["message"], Any(c.message)) << c.target;
        // lstat stops at the NUL, so for the first case this looks at user/file itself, which must
        // still be there for the second.
        EXPECT_EQ(exists(c.target), c.remains) << c.target;
        EXPECT_EQ(answer->size(), 3u);
    }
}

TEST_F(CleanFiles, ALineBreakIsPartOfTheNamedPath) {
    file("request", kNobody, work_ / "user/file\n");
    zrtest::CapturedLog log;
    auto answer = request(work_ / "request");
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["filePath"], Any(work_ / "user/file\n"));
    EXPECT_EQ((*answer)["message"], Any("not found"));
    // Trimming the line break would have turned the request into one for this file and deleted it.
    EXPECT_TRUE(exists(work_ / "user/file"));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"收到主app通知，删除文件 " + (work_ / "user/file\n")});
}

TEST_F(CleanFiles, UnusableRequestFilesAreAnsweredWithoutUserInfo) {
    const std::string target = work_ / "user/file";
    file("good", kNobody, target);
    file("roots", 0, target);
    file("empty", kNobody, "");
    // The content exceeds the limit by the length of the target's path.
    file("large", kNobody, target + std::string(kRequestFileLimit, '/'));
    file("binary", kNobody, "\xff\xfe");
    ASSERT_EQ(::symlink((work_ / "good").c_str(), (work_ / "link").c_str()), 0);
    // The link gets the right owner and leads to an acceptable request file, so being a link is
    // the one thing left to refuse it for.
    ASSERT_EQ(::lchown((work_ / "link").c_str(), kNobody, kNobody), 0);
    // A blocking open for reading would wait here for a writer that never comes, and the test
    // would hang.
    ASSERT_EQ(::mkfifo((work_ / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::chown((work_ / "fifo").c_str(), kNobody, kNobody), 0);
    for (const char* name : {"missing", "roots", "empty", "large", "binary", "link", "fifo", "user"})
        EXPECT_EQ(request(work_ / name), std::nullopt) << name;
    EXPECT_TRUE(exists(target));
}

TEST(RequestSenders, OnlyTheConsoleUserAndRootAreServed) {
    agenttest::ScopedRoot root(1000, "alice");
    struct Case {
        std::optional<uid_t> sender;
        bool served;
    };
    for (const Case c : {Case{0u, true}, Case{1000u, true}, Case{kNobody, false}, Case{std::nullopt, false}})
        EXPECT_EQ(AppManager::servesSender(c.sender), c.served) << (c.sender ? int(*c.sender) : -1);
    // This root has no seat, so uid 1000, served a moment ago, is now refused, while root's
    // requests do not depend on a console user.
    agenttest::ScopedRoot nobodyThere;
    EXPECT_TRUE(AppManager::servesSender(0u));
    EXPECT_FALSE(AppManager::servesSender(1000u));
}

TEST(CleanFilesWithoutConsoleUser, NothingIsRead) {
    agenttest::ScopedRoot root;
    zrtest::TempDir work;
    ASSERT_TRUE(zrtest::writeFile(work / "file", "x"));
    ASSERT_TRUE(zrtest::writeFile(work / "request", work / "file"));
    AppManager manager;
    int calls = 0;
    manager.removeFileFromLocalFileContent(work / "request", [&](const std::optional<AnyDictionary>& info) {
        ++calls;
        EXPECT_FALSE(info);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(exists(work / "file"));
}

}  // namespace

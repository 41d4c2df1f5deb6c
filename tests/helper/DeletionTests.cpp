// Removal and its preparation as the helper runs them for a path a client
// names.

#include <gtest/gtest.h>

#include "HelperTestSupport.h"
#include "helper/AppManager.h"

namespace {

using agenttest::exists;
using agenttest::isLocked;
using agenttest::modeOf;
using agenttest::setLocked;
using agenttest::Unlocker;

// Exercises AppManager's remove() and prepareForDeletion() on real files in a temporary folder.
// The tests build a small tree, run one of the two and compare the outcome or the log with the
// modes, links and locks found on disk afterwards. Those that depend on root's rights or on the
// immutable attribute skip themselves, or the checks concerned, where these are not to be had.
class Deletion : public ::testing::Test {
protected:
    zrtest::TempDir dir_;
    AppManager manager_;
};

TEST_F(Deletion, OutcomesOfPlainCases) {
    ASSERT_TRUE(zrtest::writeFile(dir_ / "file", "x"));
    ASSERT_TRUE(zrtest::writeFile(dir_ / "tree/a/b", "x"));
    ASSERT_EQ(::symlink((dir_ / "nowhere").c_str(), (dir_ / "dangling").c_str()), 0);
    struct Case {
        std::string path;
        bool success;
        std::string message;
    };
    const Case cases[] = {
        {dir_ / "file", true, "removed"},
        {dir_ / "tree/./a/../", true, "removed"},  // standardised to the folder
        {dir_ / "missing", true, "not found"},
        {dir_ / "missing/below", true, "not found"},
        {dir_ / "dangling", true, "not found"},  // existence follows the final link
    };
    for (const auto& c : cases) {
        AppManager::Outcome outcome = manager_.remove(c.path);
        EXPECT_EQ(outcome.success, c.success) << c.path;
        EXPECT_EQ(outcome.message, c.message) << c.path;
    }
    EXPECT_FALSE(exists(dir_ / "file"));
    EXPECT_FALSE(exists(dir_ / "tree"));
    // exists() uses lstat and sees the link itself, whereas remove() followed it, found no target
    // and left the link alone.
    EXPECT_TRUE(exists(dir_ / "dangling"));
}

TEST_F(Deletion, ALinkToAFolderIsRemovedAndItsTargetKept) {
    ASSERT_TRUE(zrtest::writeFile(dir_ / "target/inside", "keep"));
    ASSERT_EQ(::symlink((dir_ / "target").c_str(), (dir_ / "link").c_str()), 0);
    AppManager::Outcome outcome = manager_.remove(dir_ / "link");
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.message, "removed");
    EXPECT_FALSE(exists(dir_ / "link"));
    EXPECT_EQ(zrtest::readFile(dir_ / "target/inside"), "keep");
}

// Even root cannot unlink an immutable file, so the first attempt fails inside the folder. The
// message shows that the removal succeeded only after flags and permissions had been reset.
TEST_F(Deletion, AFolderWithALockedFileGoesAtTheSecondAttempt) {
    AGENT_REQUIRE_ROOT();
    ASSERT_TRUE(zrtest::writeFile(dir_ / "folder/sub/locked", "x", 0444));
    // Destroyed before the fixture's folder, so a file still locked after a failure does not block
    // the cleanup. Once the file is gone, its open simply fails.
    Unlocker unlocker{{dir_ / "folder/sub/locked"}};
    if (!setLocked(dir_ / "folder/sub/locked", true)) GTEST_SKIP() << "no immutable attribute here";
    AppManager::Outcome outcome = manager_.remove(dir_ / "folder");
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.message, "removed after fixing flags/permissions");
    EXPECT_FALSE(exists(dir_ / "folder"));
}

TEST_F(Deletion, PreparationOpensUpTheTreeButNotWhatLinksPointTo) {
    AGENT_REQUIRE_ROOT();
    ASSERT_TRUE(zrtest::writeFile(dir_ / "tree/sub/file", "x", 0444));
    ASSERT_TRUE(zrtest::writeFile(dir_ / "outside/file", "x", 0644));
    ASSERT_EQ(::chmod((dir_ / "tree/sub").c_str(), 0555), 0);
    ASSERT_EQ(::symlink((dir_ / "outside").c_str(), (dir_ / "tree/link").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ / "outside/file").c_str(), (dir_ / "tree/sub/filelink").c_str()), 0);
    Unlocker unlocker{{dir_ / "tree/sub/file", dir_ / "outside/file"}};
    // The second file is tried only if the first could be locked; the lock checks below need both.
    bool canLock = setLocked(dir_ / "tree/sub/file", true) && setLocked(dir_ / "outside/file", true);

    zrtest::CapturedLog log;
    manager_.prepareForDeletion(dir_ / "tree");
    EXPECT_TRUE(log.messages().empty());
    // Folders end at 0700 (sub had 0555) and files at 0600 (file had 0444), while the linked file
    // outside keeps its 0644.
    EXPECT_EQ(modeOf(dir_ / "tree"), 0700u);
    EXPECT_EQ(modeOf(dir_ / "tree/sub"), 0700u);
    EXPECT_EQ(modeOf(dir_ / "tree/sub/file"), 0600u);
    EXPECT_EQ(modeOf(dir_ / "outside/file"), 0644u);
    if (canLock) {
        EXPECT_FALSE(isLocked(dir_ / "tree/sub/file"));
        EXPECT_TRUE(isLocked(dir_ / "outside/file"));
    }
}

TEST_F(Deletion, PreparingSomethingMissingLogsTheFailure) {
    zrtest::CapturedLog log;
    manager_.prepareForDeletion(dir_ / "missing/below");
    auto lines = log.messages();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 matches only at the start, so the error text that follows the heading
    // is left open.
    EXPECT_EQ(lines[0].rfind("❌ prepareForDeletion 重置文件（夹）权限 失败: 👈\n", 0), 0u) << lines[0];
}

}  // namespace

// Replacing items by moving the old ones to the Trash first.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "FileCreation/FileCreation.h"
#include "FileCreationTestSupport.h"
#include "MainLoopWait.h"
#include "Support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using zrtest::runMainUntil;

using filecreationtest::bytes;
using filecreationtest::exists;
using filecreationtest::fileURL;
using filecreationtest::isFolder;

// Each test gets its own work folder and its own data folder, with XDG_DATA_HOME pointing at the
// latter, so trashed items land under data/Trash instead of the user's own Trash.
class TrashReplacementTests : public ::testing::Test {
protected:
    std::string trashed(const std::string& name) const { return data / ("Trash/files/" + name); }

    zrtest::TempDir dir;
    zrtest::TempDir data;
    // Members are built in declaration order, so data must stay above dataHome, whose initializer
    // reads the path of data.
    zrtest::ScopedEnv dataHome{"XDG_DATA_HOME", data.path().c_str()};
};

TEST_F(TrashReplacementTests, OldFileGoesToTheTrashAndTheNewOneIsCreatedAfterwards) {
    ASSERT_TRUE(zrtest::writeFile(dir / "report.txt", "old"));
    // Capture starts before the call and is read after the wait, so output from the later
    // completion would show up too.
    CaptureStdout();
    zr::recreateFile(fileURL(dir / "report.txt"), bytes("new"), std::nullopt, true);
    // The move completes on the main queue, never inside the call.
    EXPECT_NE(zrtest::readFile(dir / "report.txt"), "new");
    ASSERT_TRUE(runMainUntil([&] { return zrtest::readFile(dir / "report.txt") == "new"; }));
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(zrtest::readFile(trashed("report.txt")), "old");
    EXPECT_TRUE(exists(data / "Trash/info/report.txt.trashinfo"));
}

TEST_F(TrashReplacementTests, OldFolderGoesToTheTrashWithItsContents) {
    ASSERT_TRUE(zrtest::writeFile(dir / "cache/entry", "x"));
    zr::recreateDirectory(fileURL(dir / "cache"), true);
    // Both halves are needed: the old folder already satisfies isFolder before the move, and a
    // missing entry is also true between the move and the creation.
    ASSERT_TRUE(runMainUntil([&] { return isFolder(dir / "cache") && !exists(dir / "cache/entry"); }));
    EXPECT_EQ(zrtest::readFile(trashed("cache/entry")), "x");
}

// With no old item there is no move to wait for, so the results are read straight after each call,
// without running the main loop.
TEST_F(TrashReplacementTests, NothingToTrashCreatesAtOnce) {
    zr::recreateFile(fileURL(dir / "fresh"), bytes("f"), std::nullopt, true);
    EXPECT_EQ(zrtest::readFile(dir / "fresh"), "f");
    zr::recreateDirectory(fileURL(dir / "folder"), true);
    EXPECT_TRUE(isFolder(dir / "folder"));
    EXPECT_FALSE(exists(data / "Trash/files"));
}

TEST_F(TrashReplacementTests, CreationFollowsAFailedMoveSilently) {
    // A data folder that is a file: no Trash can be made there.
    ASSERT_TRUE(zrtest::writeFile(data / "blocked", "x"));
    // Replaces the fixture's value for this test. No folder can be created beneath a regular file,
    // so the move to the Trash has to fail.
    zrtest::ScopedEnv blocked("XDG_DATA_HOME", (data / "blocked").c_str());
    ASSERT_TRUE(zrtest::writeFile(dir / "kept.txt", "old"));
    CaptureStdout();
    zr::recreateFile(fileURL(dir / "kept.txt"), bytes("new"), std::nullopt, true);
    // The file left in place is replaced by the new contents.
    ASSERT_TRUE(runMainUntil([&] { return zrtest::readFile(dir / "kept.txt") == "new"; }));
    EXPECT_EQ(GetCapturedStdout(), "");
}

}  // namespace

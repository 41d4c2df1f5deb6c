/*
 * Runs the zr functions that create or recreate files and folders, then checks what is on disk and
 * what was printed. The calls hand nothing back to the tests, so captured standard output is the
 * only sign of a failure. Creating leaves an existing item alone, while recreating removes it
 * first. A failed step prints one line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>

#include "FileCreation/FileCreation.h"
#include "FileCreationTestSupport.h"
#include "Foundation/NSFileManager.h"
#include "Support/TestSupport.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

using filecreationtest::bytes;
using filecreationtest::fileURL;
using filecreationtest::isFile;
using filecreationtest::isFolder;

class FileCreationTests : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // folder.
    zrtest::TempDir dir;
};

TEST_F(FileCreationTests, CreateDirectoryMakesMissingParents) {
    // Capturing has to start before the call under test and be ended by GetCapturedStdout before
    // the next capture, since GoogleTest allows one at a time.
    CaptureStdout();
    zr::createDirectory(fileURL(dir / "a/b/c"));
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_TRUE(isFolder(dir / "a/b/c"));
}

TEST_F(FileCreationTests, CreateDirectoryOverAFileDoesNothing) {
    ASSERT_TRUE(zrtest::writeFile(dir / "item", "kept"));
    CaptureStdout();
    zr::createDirectory(fileURL(dir / "item"));
    // Silence does not prove that a folder exists: a plain file at the path also ends the call
    // without a message.
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_TRUE(isFile(dir / "item"));
    EXPECT_EQ(zrtest::readFile(dir / "item"), "kept");
}

TEST_F(FileCreationTests, FolderThatCannotBeCreatedWritesOneLine) {
    // A regular file as the parent makes creation fail whatever the user's rights are, so the test
    // also works as root.
    ASSERT_TRUE(zrtest::writeFile(dir / "file", "x"));
    auto url = fileURL(dir / "file/sub");
    CaptureStdout();
    zr::createDirectory(url);
    std::string out = GetCapturedStdout();
    // Only the start of the line is compared, which leaves the wording of the system's error open.
    // The newline checks below then make sure that it is a single, finished line.
    std::string prefix = "create dir 'file://" + dir.path() + "/file/sub' error: Error Domain=NSCocoaErrorDomain";
    EXPECT_EQ(out.substr(0, prefix.size()), prefix) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_FALSE(isFolder(dir / "file/sub"));
}

TEST_F(FileCreationTests, CreateFileWritesContentsAndAttributesOnce) {
    zr::createFile(fileURL(dir / "new.txt"), bytes("first"), AnyDictionary{{NSFilePosixPermissions, Any(0600u)}});
    EXPECT_EQ(zrtest::readFile(dir / "new.txt"), "first");
    struct stat st;
    ASSERT_EQ(::stat((dir / "new.txt").c_str(), &st), 0);
    // The mask removes the file type bits from st_mode and keeps the permission bits, so 0600 can
    // be compared directly.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // An existing file keeps its contents.
    zr::createFile(fileURL(dir / "new.txt"), bytes("second"));
    EXPECT_EQ(zrtest::readFile(dir / "new.txt"), "first");
    // No contents: an empty file.
    zr::createFile(fileURL(dir / "empty"));
    EXPECT_TRUE(isFile(dir / "empty"));
    EXPECT_EQ(zrtest::readFile(dir / "empty"), "");
}

TEST_F(FileCreationTests, FileThatCannotBeCreatedWritesOneLine) {
    // Unlike createDirectory, createFile does not make missing parents, so the absent folder is
    // enough to make it fail.
    auto url = fileURL(dir / "missing/x.txt");
    CaptureStdout();
    zr::createFile(url, bytes("x"));
    // This message carries no system error text, so the whole output can be compared.
    EXPECT_EQ(GetCapturedStdout(), "create file 'file://" + dir.path() + "/missing/x.txt' failed\n");
}

TEST_F(FileCreationTests, RecreateFileReplacesWhatIsThere) {
    ASSERT_TRUE(zrtest::writeFile(dir / "data.bin", "old"));
    zr::recreateFile(fileURL(dir / "data.bin"), bytes("new"), std::nullopt, false);
    EXPECT_EQ(zrtest::readFile(dir / "data.bin"), "new");
    // A folder in the way goes with everything in it.
    ASSERT_TRUE(zrtest::writeFile(dir / "tree/inner/f", "x"));
    zr::recreateFile(fileURL(dir / "tree"), bytes("flat"));
    EXPECT_TRUE(isFile(dir / "tree"));
    EXPECT_EQ(zrtest::readFile(dir / "tree"), "flat");
    // Nothing there: just created.
    zr::recreateFile(fileURL(dir / "fresh"), bytes("f"));
    EXPECT_EQ(zrtest::readFile(dir / "fresh"), "f");
}

TEST_F(FileCreationTests, RecreateDirectoryLeavesAnEmptyFolder) {
    ASSERT_TRUE(zrtest::writeFile(dir / "cache/old/entry", "x"));
    zr::recreateDirectory(fileURL(dir / "cache"), false);
    EXPECT_TRUE(isFolder(dir / "cache"));
    EXPECT_FALSE(isFolder(dir / "cache/old"));
    ASSERT_TRUE(zrtest::writeFile(dir / "was-file", "x"));
    CaptureStdout();
    zr::recreateDirectory(fileURL(dir / "was-file/deep"), false);
    // rfind with position 0 can match only at the very start, so this is a prefix test. It would
    // also fail if a removal message had been printed first.
    EXPECT_EQ(GetCapturedStdout().rfind("create dir 'file://" + dir.path() + "/was-file/deep' error: ", 0), 0u);
    EXPECT_TRUE(isFile(dir / "was-file"));  // nothing at the path itself, and a file in the way
    // Now the file is the target itself and no longer a parent in the way, so it is removed and a
    // folder takes its place.
    zr::recreateDirectory(fileURL(dir / "was-file"), false);
    EXPECT_TRUE(isFolder(dir / "was-file"));
}

TEST_F(FileCreationTests, FailedRemovalIsReportedAndCreationGoesOn) {
    // Nobody, root included, may remove entries of the process file system.
    const std::string locked = "/proc/self/fdinfo";
    // Needs a mounted process file system; where there is none, the test stops here.
    ASSERT_TRUE(isFolder(locked));
    CaptureStdout();
    // The removal fails and prints its line, but the call still goes on to the creation step. That
    // step finds the folder in place and stays silent.
    zr::recreateDirectory(fileURL(locked), false);
    std::string out = GetCapturedStdout();
    std::string prefix = "remove dir 'file://" + locked + "' error: Error Domain=NSCocoaErrorDomain";
    EXPECT_EQ(out.substr(0, prefix.size()), prefix) << out;
    // The folder still there counts as created: no second line.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_TRUE(isFolder(locked));
}

TEST_F(FileCreationTests, URLsThatAreNotFileURLsAreLeftAlone) {
    // The path of this web URL equals that of the real file written below. Code that looked at the
    // path and ignored the scheme would replace or delete that file, and the last check would
    // notice.
    auto web = NSURL::URLWithString("https://example.com" + dir.path() + "/web");
    ASSERT_TRUE(web);
    ASSERT_TRUE(zrtest::writeFile(dir / "web", "kept"));
    CaptureStdout();
    zr::createDirectory(web);
    zr::recreateDirectory(web, false);
    zr::recreateDirectory(web, true);
    zr::createFile(web, bytes("x"));
    zr::recreateFile(web, bytes("x"), std::nullopt, false);
    zr::recreateFile(web, bytes("x"), std::nullopt, true);
    // A null URL is passed over in the same silent way.
    zr::createDirectory(nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(zrtest::readFile(dir / "web"), "kept");
}

}  // namespace

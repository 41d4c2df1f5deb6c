/*
 * Checks reading and writing of whole files through NSDataFile on real files in temporary folders.
 * The write cases compare atomic mode, which puts a new file in place, with plain mode, which
 * writes into the existing one. The rest cover error codes, URLs and files whose size is not known
 * beforehand.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FilesTestSupport.h"
#include "Foundation/NSDataFile.h"
#include "Support/TestSupport.h"

namespace {
std::size_t entryCount(const std::string& folder) {
    std::size_t count = 0;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened counts as 0 entries. The "." and ".." entries are left out,
    // so a folder holding one file gives 1.
    while (dirent* entry = dir ? ::readdir(dir) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++count;
    if (dir) ::closedir(dir);
    return count;
}
}  // namespace

TEST(NSDataFile, AtomicWriteKeepsModeAndLeavesNoTemporaryFile) {
    zrtest::TempDir dir;
    std::string path = dir / "battery.json";
    ASSERT_TRUE(zrtest::writeFile(path, "old", 0640));
    NSErrorPtr error;
    ASSERT_TRUE(NSDataFile::writeToFile(NSData::fromString("[1,2]"), path, true, &error));
    EXPECT_EQ(zrtest::readFile(path), "[1,2]");
    // An atomic write produces a new file, so the old mode has to be carried over to it
    // explicitly.
    EXPECT_EQ(filestest::modeOf(path), 0640);
    EXPECT_EQ(entryCount(dir.path()), 1u);
}

TEST(NSDataFile, AtomicWriteReplacesALinkInPlainWriteGoesThrough) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "target", "target"));
    ASSERT_TRUE(filestest::makeLink("target", dir / "link"));
    // The new file takes the place of the link itself, so the target keeps its old text.
    ASSERT_TRUE(NSDataFile::writeToFile(NSData::fromString("atomic"), dir / "link", true));
    EXPECT_EQ(zrtest::readFile(dir / "target"), "target");
    EXPECT_EQ(zrtest::readFile(dir / "link"), "atomic");
    struct stat info {};
    // lstat() looks at the entry itself. stat() would follow a link and report a regular file even
    // if the link were still there.
    ASSERT_EQ(::lstat((dir / "link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));

    ASSERT_TRUE(filestest::makeLink("target", dir / "link2"));
    ASSERT_TRUE(NSDataFile::writeToFile(NSData::fromString("through"), dir / "link2", false));
    EXPECT_EQ(zrtest::readFile(dir / "target"), "through");
}

TEST(NSDataFile, ErrorsOfReadingAndWriting) {
    zrtest::TempDir dir;
    NSErrorPtr error;
    EXPECT_FALSE(NSDataFile::dataWithContentsOfFile(dir / "missing", &error));
    EXPECT_EQ(error->code(), NSFileReadNoSuchFileError);
    EXPECT_FALSE(NSDataFile::writeToFile(NSData::fromString("x"), dir / "no/such/file", true, &error));
    EXPECT_EQ(error->code(), NSFileNoSuchFileError);
    // The message names the last component of the path, not the first folder that is missing.
    EXPECT_EQ(error->localizedDescription(), "The folder “file” doesn’t exist.");
    EXPECT_FALSE(NSDataFile::dataWithContentsOfFile(dir.path(), &error));
    EXPECT_FALSE(NSDataFile::dataWithContentsOfURL(NSURL::URLWithString("https://example.com/x"), &error));
    EXPECT_EQ(error->code(), NSFileReadUnsupportedSchemeError);
}

TEST(NSDataFile, ReadsFilesThatReportNoSize) {
    // Files under /proc report a size of 0 although they have contents, so the reader must go on
    // to the end of the file instead of trusting the size.
    auto data = NSDataFile::dataWithContentsOfFile("/proc/self/status");
    ASSERT_TRUE(data);
    EXPECT_NE(data->string().find("Name:"), std::string::npos);
    zrtest::TempDir dir;
    ASSERT_TRUE(NSDataFile::writeToURL(NSData::fromString("via url"), NSURL::fileURLWithPath(dir / "u", false), true));
    EXPECT_EQ(NSDataFile::dataWithContentsOfURL(NSURL::fileURLWithPath(dir / "u", false))->string(), "via url");
}

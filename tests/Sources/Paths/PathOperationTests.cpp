/*
 * Checks path functions that work on text alone, those that look at the disk, and those that turn
 * texts into URLs. Functions from one string to one string share a table of cases; the rest have
 * tests of their own. The disk tests build their files in a temporary folder, and one of them
 * changes the process's current folder for a moment.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "NSString/Paths.h"
#include "Support/TestSupport.h"

namespace {

using Operation = std::function<std::string(std::string_view)>;

struct TextCase {
    const char* operation;
    Operation run;
    const char* path;
    const char* expected;
};

// Standardising ~/Library//./Logs/../Caches/ replaces ~ by HOME, drops the empty and . parts and
// the final slash, and lets .. remove Logs. The leading .. of ../a/./b stays, since no earlier
// part is there to remove.
TEST(PathOperationTests, TextResults) {
    zrtest::ScopedEnv home("HOME", "/home/tester");
    const Operation ext = zr::pathExtension, last = zr::lastPathComponent, noExt = zr::deletingPathExtension,
                    parent = zr::deletingLastPathComponent, standard = zr::standardizingPath;
    const std::vector<TextCase> cases = {
        {"pathExtension", ext, "/tmp/report.final.pdf", "pdf"},
        {"pathExtension", ext, "/tmp/README", ""},
        {"pathExtension", ext, "/home/.profile", ""},
        {"lastPathComponent", last, "/tmp/logs/", "logs"},
        {"lastPathComponent", last, "/", "/"},
        {"deletingPathExtension", noExt, "/tmp/report.final.pdf", "/tmp/report.final"},
        {"deletingPathExtension", noExt, ".profile", ".profile"},
        {"deletingLastPathComponent", parent, "/tmp/logs/today.log", "/tmp/logs"},
        {"deletingLastPathComponent", parent, "/", "/"},
        {"deletingLastPathComponent", parent, "today.log", ""},
        {"standardizingPath", standard, "~/Library//./Logs/../Caches/", "/home/tester/Library/Caches"},
        {"standardizingPath", standard, "/usr/local/../bin", "/usr/bin"},
        {"standardizingPath", standard, "../a/./b", "../a/b"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(c.path), c.expected) << c.operation << "(\"" << c.path << "\")";
}

TEST(PathOperationTests, ComponentsAndJoining) {
    // A trailing slash is reported as a last component of its own, while the doubled slash below
    // adds nothing.
    EXPECT_EQ(zr::pathComponents("/tmp/logs/"), (std::vector<std::string>{"/", "tmp", "logs", "/"}));
    EXPECT_EQ(zr::pathComponents("a//b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(zr::appendingPathComponent("/tmp/", "x.log"), "/tmp/x.log");
    EXPECT_EQ(zr::appendingPathComponent("/tmp", "x.log"), "/tmp/x.log");
    EXPECT_EQ(zr::appendingPathExtension("report", "pdf"), std::optional<std::string>("report.pdf"));
    // The trailing slash goes before the extension is added; an empty path or / has no name to
    // extend and gives nullopt.
    EXPECT_EQ(zr::appendingPathExtension("/tmp/", "pdf"), std::optional<std::string>("/tmp.pdf"));
    EXPECT_EQ(zr::appendingPathExtension("", "pdf"), std::nullopt);
    EXPECT_EQ(zr::appendingPathExtension("/", "pdf"), std::nullopt);
}

TEST(PathOperationTests, ResolvingSymlinksFollowsExistingLinks) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "real/file.txt", "x"));
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(zr::resolvingSymlinksInPath(dir / "link/file.txt"), dir / "real/file.txt");
    // The link is resolved although the last part does not exist.
    EXPECT_EQ(zr::resolvingSymlinksInPath(dir / "link/./missing/"), dir / "real/missing");
    // The standardized form keeps the link.
    EXPECT_EQ(zr::standardizingPath(dir / "link/file.txt"), dir / "link/file.txt");
}

TEST(PathOperationTests, FileURLsTakeRelativePathsFromTheCurrentFolder) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "sub/a.txt", "x"));
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    auto relative = zr::fileUrl("sub/a.txt");
    auto folder = zr::fileUrl("sub");
    // The current folder belongs to the whole process, so it is put back before a check on the
    // URLs can end the test early. The path compared below still points into dir, so it was made
    // absolute when the URL was created.
    ASSERT_EQ(::chdir(previous), 0);
    ASSERT_TRUE(relative);
    EXPECT_TRUE(relative->isFileURL());
    EXPECT_EQ(relative->path(), dir / "sub/a.txt");
    // A path that names an existing folder gets a closing slash in its URL.
    EXPECT_EQ(folder->absoluteString(), "file://" + (dir / "sub/"));
    EXPECT_EQ(zr::fileUrl("/tmp/a b")->absoluteString(), "file:///tmp/a%20b");
}

TEST(PathOperationTests, URLsOfTexts) {
    auto web = zr::url("https://example.com/a?b=1");
    ASSERT_TRUE(web);
    EXPECT_EQ(web->host(), std::optional<std::string>("example.com"));
    EXPECT_FALSE(web->isFileURL());
    EXPECT_TRUE(zr::url("file:///tmp/x")->isFileURL());
    for (const char* invalid : {"http://exa mple.com", "a|b", "http://[::1"}) EXPECT_FALSE(zr::url(invalid)) << invalid;
}

}  // namespace

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/NSString.h"
#include "Support/TestSupport.h"

namespace {

struct PathCase {
    const char* path;
    const char* expected;
};

void expectEach(const std::vector<PathCase>& cases, std::string (*operation)(std::string_view), const char* name) {
    for (const auto& c : cases) EXPECT_EQ(operation(c.path), c.expected) << name << "(\"" << c.path << "\")";
}

}  // namespace

TEST(NSStringPaths, LastPathComponent) {
    expectEach({{"/tmp/scratch.tiff", "scratch.tiff"},
                {"/tmp/scratch", "scratch"},
                {"/tmp/", "tmp"},
                {"scratch///", "scratch"},
                {"/", "/"},
                {"///", "/"},
                {"", ""},
                {"scratch", "scratch"}},
               NSString::lastPathComponent, "lastPathComponent");
}

TEST(NSStringPaths, PathExtension) {
    expectEach({{"/tmp/scratch.tiff", "tiff"},
                {".scratch.tiff", "tiff"},
                {"/tmp/scratch", ""},
                {"/tmp/", ""},
                {"/tmp/scratch..tiff", "tiff"},
                {".tiff", ""},
                {"/a.b/c", ""},
                {"archive.tar.gz/", "gz"},
                {"/", ""}},
               NSString::pathExtension, "pathExtension");
}

TEST(NSStringPaths, DeletingPathExtension) {
    expectEach({{"/tmp/scratch.tiff", "/tmp/scratch"},
                {"/tmp/", "/tmp"},
                {"scratch.bundle/", "scratch"},
                {"scratch..tiff", "scratch."},
                {".tiff", ".tiff"},
                {"/", "/"},
                {"/a.b/c", "/a.b/c"},
                {"", ""}},
               NSString::stringByDeletingPathExtension, "stringByDeletingPathExtension");
}

TEST(NSStringPaths, DeletingLastPathComponent) {
    expectEach({{"/tmp/scratch.tiff", "/tmp"},
                {"/tmp/lock/", "/tmp"},
                {"/tmp/", "/"},
                {"/tmp", "/"},
                {"/", "/"},
                {"scratch.tiff", ""},
                {"a/b", "a"},
                {"/a//b", "/a"},
                {"", ""}},
               NSString::stringByDeletingLastPathComponent, "stringByDeletingLastPathComponent");
}

TEST(NSStringPaths, PathComponentsKeepLeadingAndTrailingSeparators) {
    using V = std::vector<std::string>;
    EXPECT_EQ(NSString::pathComponents("tmp/scratch"), (V{"tmp", "scratch"}));
    EXPECT_EQ(NSString::pathComponents("/tmp/scratch"), (V{"/", "tmp", "scratch"}));
    EXPECT_EQ(NSString::pathComponents("/tmp/scratch/"), (V{"/", "tmp", "scratch", "/"}));
    EXPECT_EQ(NSString::pathComponents("/tmp/"), (V{"/", "tmp", "/"}));
    EXPECT_EQ(NSString::pathComponents("/"), (V{"/"}));
    EXPECT_EQ(NSString::pathComponents("//a///b"), (V{"/", "a", "b"}));
    EXPECT_EQ(NSString::pathComponents(""), V{});
    for (const char* path : {"/tmp/scratch", "tmp/scratch", "/", "/tmp/scratch/"})
        EXPECT_EQ(NSString::pathWithComponents(NSString::pathComponents(path)), path);
}

TEST(NSStringPaths, AppendingPathComponentUsesOneSeparator) {
    struct Case {
        const char *path, *component, *expected;
    } cases[] = {
        {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/tmp/", "scratch.tiff", "/tmp/scratch.tiff"},
        {"/", "scratch.tiff", "/scratch.tiff"},
        {"", "scratch.tiff", "scratch.tiff"},
        {"/tmp", "/x/", "/tmp/x"},
        {"/tmp//", "//x//y", "/tmp/x/y"},
        {"/tmp", "", "/tmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSString::stringByAppendingPathComponent(c.path, c.component), c.expected) << c.path << " + " << c.component;
}

TEST(NSStringPaths, AppendingPathExtension) {
    EXPECT_EQ(NSString::stringByAppendingPathExtension("/tmp/scratch.old", "tiff"), "/tmp/scratch.old.tiff");
    EXPECT_EQ(NSString::stringByAppendingPathExtension("/tmp/scratch.", "tiff"), "/tmp/scratch..tiff");
    EXPECT_EQ(NSString::stringByAppendingPathExtension("/tmp/", "tiff"), "/tmp.tiff");
    EXPECT_EQ(NSString::stringByAppendingPathExtension("scratch", "tiff"), "scratch.tiff");
    EXPECT_EQ(NSString::stringByAppendingPathExtension("/tmp/scratch", "tiff"), "/tmp/scratch.tiff");
    EXPECT_EQ(NSString::stringByAppendingPathExtension("", "tiff"), std::nullopt);
    EXPECT_EQ(NSString::stringByAppendingPathExtension("/", "tiff"), std::nullopt);
    EXPECT_EQ(NSString::stringByAppendingPathExtension("~", "tiff"), std::nullopt);
    EXPECT_EQ(NSString::stringByAppendingPathExtension("scratch", "a/b"), std::nullopt);
}

TEST(NSStringPaths, TildeExpansionAndAbbreviation) {
    zrtest::ScopedEnv home("HOME", "/home/tester");
    EXPECT_EQ(NSString::stringByExpandingTildeInPath("~"), "/home/tester");
    EXPECT_EQ(NSString::stringByExpandingTildeInPath("~/"), "/home/tester");
    EXPECT_EQ(NSString::stringByExpandingTildeInPath("~/Documents/a.txt"), "/home/tester/Documents/a.txt");
    EXPECT_EQ(NSString::stringByExpandingTildeInPath("/tmp/~"), "/tmp/~");
    EXPECT_EQ(NSString::stringByExpandingTildeInPath("~root/x"), "/root/x");
    EXPECT_EQ(NSString::stringByExpandingTildeInPath("~no-such-user-zr/x"), "~no-such-user-zr/x");
    EXPECT_EQ(NSString::stringByAbbreviatingWithTildeInPath("/home/tester/Documents"), "~/Documents");
    EXPECT_EQ(NSString::stringByAbbreviatingWithTildeInPath("/home/tester"), "~");
    EXPECT_EQ(NSString::stringByAbbreviatingWithTildeInPath("/home/testers/x"), "/home/testers/x");
}

TEST(NSStringPaths, StandardizingPath) {
    zrtest::ScopedEnv home("HOME", "/home/tester");
    expectEach({{"~/Library/../Documents/./a.txt", "/home/tester/Documents/a.txt"},
                {"/tmp//scratch/", "/tmp/scratch"},
                {"/tmp/./scratch/.", "/tmp/scratch"},
                {"/a/b/../../..", "/"},
                {"/..", "/"},
                {"a/../b", "a/../b"},
                {"./a", "a"},
                {"/", "/"},
                {"", ""}},
               NSString::stringByStandardizingPath, "stringByStandardizingPath");
}

TEST(NSStringPaths, IsAbsolutePath) {
    EXPECT_TRUE(NSString::isAbsolutePath("/tmp"));
    EXPECT_TRUE(NSString::isAbsolutePath("~/x"));
    EXPECT_FALSE(NSString::isAbsolutePath("tmp/x"));
    EXPECT_FALSE(NSString::isAbsolutePath(""));
}

TEST(NSStringPaths, ResolvingSymlinksFollowsExistingLinksOnly) {
    zrtest::TempDir dir;
    // Resolve the folder itself first: the temporary folder may sit behind
    // links of its own.
    std::string root = NSString::stringByResolvingSymlinksInPath(dir.path());
    ASSERT_EQ(::mkdir((root + "/real").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/real/inner").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("real/inner", (root + "/link").c_str()), 0);
    ASSERT_EQ(::symlink(root.c_str(), (root + "/absolute").c_str()), 0);
    ASSERT_EQ(::symlink("loop", (root + "/loop").c_str()), 0);

    EXPECT_EQ(NSString::stringByResolvingSymlinksInPath(root + "/link"), root + "/real/inner");
    // ".." after a link climbs from the link's target, not from the link.
    EXPECT_EQ(NSString::stringByResolvingSymlinksInPath(root + "/link/../x"), root + "/real/x");
    EXPECT_EQ(NSString::stringByResolvingSymlinksInPath(root + "/absolute/link/"), root + "/real/inner");
    EXPECT_EQ(NSString::stringByResolvingSymlinksInPath(root + "/missing/./a/"), root + "/missing/a");
    EXPECT_EQ(NSString::stringByResolvingSymlinksInPath(root + "/loop/a"), root + "/loop/a");
    EXPECT_EQ(NSString::stringByResolvingSymlinksInPath("rel/./x"), "rel/x");
}

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Support/TestSupport.h"

TEST(NSURL, ParsesTheComponentsOfANetworkURL) {
    auto url = NSURL::URLWithString("https://us%40er:p%40ss@www.example.com:8443/a%20b/c.txt?q=1&r=a+b#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "us@er");
    EXPECT_EQ(url->password(), "p%40ss");
    EXPECT_EQ(url->host(), "www.example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a b/c.txt");
    EXPECT_EQ(url->query(), "q=1&r=a+b");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->lastPathComponent(), "c.txt");
    EXPECT_EQ(url->pathExtension(), "txt");
    EXPECT_FALSE(url->isFileURL());
    EXPECT_EQ(url->absoluteString(), "https://us%40er:p%40ss@www.example.com:8443/a%20b/c.txt?q=1&r=a+b#frag");
}

TEST(NSURL, RefusesTextsThatAreNotURLs) {
    for (const char* text : {"", "http://exa mple.com/", "http://example.com/a b", "http://example.com/%zz",
                             "http://example.com/%4", "http://[::g]/", "http://example.com/x#y#z",
                             "http://example.com:port/", "http://example.com/ä", "http://example.com/|",
                             "http://example.com:99999999999/"})
        EXPECT_EQ(NSURL::URLWithString(text), nullptr) << text;
    for (const char* text : {"mailto:a@b.c", "velmoraoffline://app/setting?index=0", "relative/path",
                             "http://[::1]:8080/", "http://example.com"})
        EXPECT_NE(NSURL::URLWithString(text), nullptr) << text;
}

TEST(NSURL, HostOfAnIPLiteralHasNoBrackets) {
    auto url = NSURL::URLWithString("http://[::1]:8080/x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), "::1");
    EXPECT_EQ(url->port(), 8080);
    auto noHost = NSURL::URLWithString("file:///tmp/x");
    EXPECT_EQ(noHost->host(), std::nullopt);
    EXPECT_EQ(noHost->port(), std::nullopt);
}

TEST(NSURL, FileURLsFromPaths) {
    auto file = NSURL::fileURLWithPath("/tmp/a b/ä.txt", false);
    EXPECT_EQ(file->absoluteString(), "file:///tmp/a%20b/%C3%A4.txt");
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(file->path(), "/tmp/a b/ä.txt");
    EXPECT_EQ(file->description(), "file:///tmp/a%20b/%C3%A4.txt");

    auto folder = NSURL::fileURLWithPath("/tmp/dir", true);
    EXPECT_EQ(folder->absoluteString(), "file:///tmp/dir/");
    EXPECT_EQ(folder->path(), "/tmp/dir");
    EXPECT_TRUE(folder->hasDirectoryPath());

    // Without the flag the file system is asked.
    zrtest::TempDir dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    EXPECT_TRUE(NSURL::fileURLWithPath(dir / "sub")->hasDirectoryPath());
    EXPECT_FALSE(NSURL::fileURLWithPath(dir / "nothing")->hasDirectoryPath());

    // Relative paths are taken from the current folder.
    char cwd[4096];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    EXPECT_EQ(NSURL::fileURLWithPath("some/file.txt", false)->path(), std::string(cwd) + "/some/file.txt");
    // Bytes that are not UTF-8 survive the round trip.
    EXPECT_EQ(NSURL::fileURLWithPath("/tmp/\xff", false)->path(), "/tmp/\xff");
}

TEST(NSURL, PathOperations) {
    auto base = NSURL::fileURLWithPath("/tmp/dir", true);
    EXPECT_EQ(base->URLByAppendingPathComponent("a b.txt", false)->absoluteString(), "file:///tmp/dir/a%20b.txt");
    EXPECT_EQ(base->URLByAppendingPathComponent("sub", true)->absoluteString(), "file:///tmp/dir/sub/");
    EXPECT_EQ(NSURL::fileURLWithPath("/tmp/x.txt", false)->URLByDeletingLastPathComponent()->absoluteString(),
              "file:///tmp/");
    EXPECT_EQ(base->URLByDeletingLastPathComponent()->absoluteString(), "file:///tmp/");
    EXPECT_EQ(NSURL::fileURLWithPath("/", true)->URLByDeletingLastPathComponent()->path(), "/");
    EXPECT_EQ(NSURL::fileURLWithPath("/tmp/x", false)->URLByAppendingPathExtension("txt")->path(), "/tmp/x.txt");
    EXPECT_EQ(NSURL::fileURLWithPath("/tmp/x.tar.gz", false)->URLByDeletingPathExtension()->path(), "/tmp/x.tar");

    auto web = NSURL::URLWithString("http://example.com/a/b?q=1#f");
    EXPECT_EQ(web->URLByAppendingPathComponent("c", false)->absoluteString(), "http://example.com/a/b/c?q=1#f");
    EXPECT_EQ(NSURL::URLWithString("http://example.com")->URLByAppendingPathComponent("c", false)->absoluteString(),
              "http://example.com/c");

    using V = std::vector<std::string>;
    EXPECT_EQ(NSURL::fileURLWithPath("/tmp/dir", true)->pathComponents(), (V{"/", "tmp", "dir"}));
    EXPECT_EQ(NSURL::fileURLWithPath("/", true)->pathComponents(), (V{"/"}));
}

TEST(NSURL, StandardizedURLRemovesDotSegments) {
    struct Case {
        const char *text, *expected;
    } cases[] = {
        {"http://example.com/a/./b/../c", "http://example.com/a/c"},
        {"http://example.com/a/b/..", "http://example.com/a/"},
        {"http://example.com/../../x", "http://example.com/x"},
        {"file:///tmp/./x/", "file:///tmp/x/"},
        {"a/../../b", "../b"},
    };
    for (const auto& c : cases) EXPECT_EQ(NSURL::URLWithString(c.text)->standardizedURL()->absoluteString(), c.expected);
}

TEST(NSURL, ResolvesAgainstABase) {
    auto base = NSURL::URLWithString("http://example.com/a/b/c?q");
    EXPECT_EQ(NSURL::URLWithStringRelativeToURL("../d", base)->absoluteString(), "http://example.com/a/d");
    EXPECT_EQ(NSURL::URLWithStringRelativeToURL("/x?y", base)->absoluteString(), "http://example.com/x?y");
    EXPECT_EQ(NSURL::URLWithStringRelativeToURL("https://other.org/", base)->absoluteString(), "https://other.org/");
    EXPECT_EQ(NSURL::URLWithStringRelativeToURL("a b", base), nullptr);
}

TEST(NSURL, ResolvingSymlinksOfAFileURL) {
    zrtest::TempDir dir;
    std::string root = NSString::stringByResolvingSymlinksInPath(dir.path());
    ASSERT_EQ(::mkdir((root + "/real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("real", (root + "/link").c_str()), 0);
    auto resolved = NSURL::fileURLWithPath(root + "/link", true)->URLByResolvingSymlinksInPath();
    EXPECT_EQ(resolved->path(), root + "/real");
    EXPECT_TRUE(resolved->hasDirectoryPath());
}

TEST(NSURL, EqualityFollowsTheText) {
    auto a = NSURL::URLWithString("http://example.com/x");
    auto b = NSURL::URLWithString("http://example.com/x");
    auto c = NSURL::URLWithString("http://example.com/x/");
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(c.get()));
}

TEST(PercentEncoding, AllowedCharacterSetsOfTheComponents) {
    const std::string text = "a b/c?d#e&f=g+h;i:j@k[l]~ä";
    struct Case {
        const NSCharacterSet* set;
        const char* expected;
    } cases[] = {
        {&NSCharacterSet::URLQueryAllowedCharacterSet(), "a%20b/c?d%23e&f=g+h;i:j@k%5Bl%5D~%C3%A4"},
        {&NSCharacterSet::URLFragmentAllowedCharacterSet(), "a%20b/c?d%23e&f=g+h;i:j@k%5Bl%5D~%C3%A4"},
        {&NSCharacterSet::URLPathAllowedCharacterSet(), "a%20b/c%3Fd%23e&f=g+h%3Bi:j@k%5Bl%5D~%C3%A4"},
        {&NSCharacterSet::URLHostAllowedCharacterSet(), "a%20b%2Fc%3Fd%23e&f=g+h;i:j%40k[l]~%C3%A4"},
        {&NSCharacterSet::URLUserAllowedCharacterSet(), "a%20b%2Fc%3Fd%23e&f=g+h;i%3Aj%40k%5Bl%5D~%C3%A4"},
        {&NSCharacterSet::URLPasswordAllowedCharacterSet(), "a%20b%2Fc%3Fd%23e&f=g+h;i%3Aj%40k%5Bl%5D~%C3%A4"},
    };
    for (const auto& c : cases) {
        auto encoded = NSString::stringByAddingPercentEncodingWithAllowedCharacters(text, *c.set);
        EXPECT_EQ(encoded, c.expected);
        EXPECT_EQ(NSString::stringByRemovingPercentEncoding(*encoded), text);
    }
}

TEST(PercentEncoding, RemovingEscapes) {
    EXPECT_EQ(NSString::stringByRemovingPercentEncoding("a%20b%2fc"), "a b/c");
    EXPECT_EQ(NSString::stringByRemovingPercentEncoding("%E4%B8%AD"), "中");
    EXPECT_EQ(NSString::stringByRemovingPercentEncoding("a+b"), "a+b");
    EXPECT_EQ(NSString::stringByRemovingPercentEncoding("100%"), std::nullopt);
    EXPECT_EQ(NSString::stringByRemovingPercentEncoding("%zz"), std::nullopt);
    EXPECT_EQ(NSString::stringByRemovingPercentEncoding("%FF"), std::nullopt);  // not UTF-8
    EXPECT_EQ(NSString::stringByAddingPercentEncodingWithAllowedCharacters(
                  "\xff", NSCharacterSet::URLQueryAllowedCharacterSet()),
              std::nullopt);
}

TEST(NSCharacterSet, NamedSetsAndOperations) {
    const auto& digits = NSCharacterSet::decimalDigitCharacterSet();
    EXPECT_TRUE(digits.characterIsMember(U'7'));
    EXPECT_TRUE(digits.characterIsMember(U'٣'));  // Arabic-Indic three
    EXPECT_FALSE(digits.characterIsMember(U'x'));
    EXPECT_TRUE(digits.invertedSet().characterIsMember(U'x'));
    EXPECT_TRUE(NSCharacterSet::whitespaceAndNewlineCharacterSet().characterIsMember(U'\n'));
    EXPECT_FALSE(NSCharacterSet::whitespaceCharacterSet().characterIsMember(U'\n'));
    auto set = NSCharacterSet::characterSetWithCharactersInString("ab中");
    EXPECT_TRUE(set.characterIsMember(U'中'));
    EXPECT_FALSE(set.setBySubtractingCharacterSet(NSCharacterSet::characterSetWithCharactersInString("a"))
                     .characterIsMember(U'a'));
}

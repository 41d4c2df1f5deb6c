/*
 * Tests two helpers that work in opposite directions: shellFilePath turns a text into one quoted
 * shell word, and parseFilePaths turns command-like text into the list of paths it names. Quoting
 * is checked by letting the real shell read the word back. Expansion is checked in a temporary
 * folder with known files and a controlled environment, and text that would run or redirect
 * something must give an empty list.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "NSString/PathExpansion.h"
#include "Support/TestSupport.h"

namespace {

using Paths = std::vector<std::string>;

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// What /bin/sh makes of `word` pasted into a command line.
std::string shellValue(const std::string& word) {
    // The word goes in without further quoting. If it fell apart into several arguments, printf
    // would repeat %s for each and join them without the spaces, so the result would differ from
    // the text.
    std::string command = "printf %s " + word;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "<popen failed>";
    std::string out;
    std::array<char, 256> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

TEST(ShellFilePathTests, QuotesTheTextAsOneWord) {
    EXPECT_EQ(zr::shellFilePath(""), "''");
    std::string quoted = zr::shellFilePath("don't");
    // Nothing can be escaped inside single quotes, so the word is closed, \' is added and the word
    // is opened again: 5 + 2 + 3 = 10 characters.
    EXPECT_EQ(quoted, "'don'\\''t'");
    EXPECT_EQ(quoted.size(), 10u);
    for (std::string text : {"plain", "two words", "it's", "''", "$(echo no)", "`echo no`", "a\\b\"c", "-n",
                             "line\nbreak", "*", "~/x;y|z>w"}) {
        EXPECT_EQ(shellValue(zr::shellFilePath(text)), text) << text;
    }
}

class PathExpansionTests : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"b.log", "a.log", "c.log", "notes.txt", "with space.txt", ".hidden.log"})
            ASSERT_TRUE(zrtest::writeFile(dir / name, "x"));
    }
    std::string d() const { return dir.path(); }

    zrtest::TempDir dir;
    // Has to stand before home, whose initialiser reads this path; members are built in the order
    // of declaration.
    zrtest::TempDir homeDir;
    zrtest::ScopedEnv home{"HOME", homeDir.path().c_str()};
    // The space and the * show that a variable's value is neither split into words nor matched
    // against files.
    zrtest::ScopedEnv value{"ZR_EXPANSION_VALUE", "has space/*.log"};
    zrtest::ScopedEnv unset{"ZR_EXPANSION_UNSET", nullptr};
};

TEST_F(PathExpansionTests, ExpandsWordsAsTheShellWould) {
    struct Case {
        std::string text;
        Paths expected;
    };
    // Files are created as b, a, c but expected as a, b, c, so matches must come back sorted.
    // Quoted or escaped wildcards stay literal, and words that end up empty are dropped: '' a ""
    // gives only a.
    const std::vector<Case> cases = {
        {d() + "/notes.txt \"" + d() + "/with space.txt\"", {d() + "/notes.txt", d() + "/with space.txt"}},
        {"'" + d() + "/with space.txt'", {d() + "/with space.txt"}},
        {d() + "/with\\ space.txt", {d() + "/with space.txt"}},
        {"~/Documents/a.txt", {homeDir.path() + "/Documents/a.txt"}},
        {"~", {homeDir.path()}},
        {"'~'/x \"~\"/y a~", {"~/x", "~/y", "a~"}},
        {d() + "/*.log", {d() + "/a.log", d() + "/b.log", d() + "/c.log"}},
        {"\"" + d() + "\"/[ab].log", {d() + "/a.log", d() + "/b.log"}},
        {"'" + d() + "/*.log'", {d() + "/*.log"}},
        {d() + "/\\*.log", {d() + "/*.log"}},
        {"", {}},
        {"   \t ", {}},
        {"-rf --", {"-rf", "--"}},
        {"'' a \"\"", {"a"}},
        {"$ZR_EXPANSION_VALUE", {"has space/*.log"}},
        {"${ZR_EXPANSION_VALUE}x \"$ZR_EXPANSION_VALUE\"", {"has space/*.logx", "has space/*.log"}},
        {"a$ZR_EXPANSION_UNSET b", {"a", "b"}},
        {"'$ZR_EXPANSION_VALUE' \\$HOME", {"$ZR_EXPANSION_VALUE", "$HOME"}},
        {"cost$ \"a$\" $/x", {"cost$", "a$", "$/x"}},
        {"'a;b|c>d' \"a&b\" a\\;b", {"a;b|c>d", "a&b", "a;b"}},
        {"\"a\\\"b\\\\c\\nd\" 'x\\y'", {"a\"b\\c\\nd", "x\\y"}},
        {"one\\\ntwo", {"onetwo"}},
        {"{a,b} #x", {"{a,b}", "#x"}},
        {"a] x]y", {"a]", "x]y"}},
    };
    for (const auto& c : cases) EXPECT_EQ(zr::parseFilePaths(c.text), c.expected) << c.text;
}

TEST_F(PathExpansionTests, WildcardWithoutMatchesFailsTheWholeText) {
    EXPECT_EQ(zr::parseFilePaths(d() + "/notes.txt " + d() + "/*.none"), Paths{});
    EXPECT_EQ(zr::parseFilePaths(d() + "/?.txt"), Paths{});
}

TEST_F(PathExpansionTests, RefusesWhatWouldRunOrRedirect) {
    const std::string marker = d() + "/ran";
    const std::vector<std::string> refused = {
        "$(touch " + marker + ")",
        "\"$(touch " + marker + ")\"",
        "`touch " + marker + "`",
        "\"`touch " + marker + "`\"",
        d() + "/notes.txt; touch " + marker,
        d() + "/notes.txt && touch " + marker,
        d() + "/notes.txt | tee " + marker,
        d() + "/notes.txt > " + marker,
        d() + "/notes.txt >> " + marker,
        "< " + d() + "/notes.txt",
        "<(touch " + marker + ")",
        "touch " + marker + " &",
        "(touch " + marker + ")",
        d() + "/notes.txt\ntouch " + marker,
        "$((1+2))",
        "$[1+2]",
        "${HOME:-x}",
        "${#HOME}",
        "${}",
        "$1 $? $$ $#",
        "$'a\\tb'",
        "'unterminated",
        "\"unterminated",
        "trailing\\",
        "~no_such_user_zr_test/x",
    };
    for (const auto& text : refused) EXPECT_EQ(zr::parseFilePaths(text), Paths{}) << text;
    // The refused commands that would create a file all aim at this one marker, so its absence
    // shows that none of them ran.
    EXPECT_FALSE(exists(marker));
}

TEST_F(PathExpansionTests, NamesWithLineFeedsComeBackSplit) {
    ASSERT_TRUE(zrtest::writeFile(dir / "line\nbreak", "x"));
    // One file matches, but the line feed in its name acts as a separator, so two paths come back
    // and neither names the file. The outer parentheses keep the comma in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(zr::parseFilePaths(d() + "/line*"), (Paths{d() + "/line", "break"}));
}

TEST_F(PathExpansionTests, UndecodableTextGivesNothing) {
    // The bytes ff fe are not valid UTF-8, and they void the whole text, the readable start
    // included.
    EXPECT_EQ(zr::parseFilePaths("ok \xff\xfe"), Paths{});
}

TEST_F(PathExpansionTests, HiddenFilesNeedAnExplicitDot) {
    EXPECT_EQ(zr::parseFilePaths(d() + "/.*.log"), Paths{d() + "/.hidden.log"});
}

}  // namespace

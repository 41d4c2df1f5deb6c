/*
 * Finds ranges in a text, by regular expression with zr::match and by literal text with
 * zr::rangesOf. Both return a vector of location and length pairs, counted in UTF-16 units and
 * compared in order. A failed search or a pattern that does not compile shows up as an empty
 * vector.
 */
#include <gtest/gtest.h>

#include "NSString/StringRegex.h"

namespace {

using Ranges = std::vector<NSRange>;

TEST(Match, EveryGroupOfEveryMatchInOneFlatList) {
    // Two matches give three ranges apiece: the whole match, group 1, group 2. In the first match
    // group 2 took no part, yet it keeps its slot as {NSNotFound, 0}, so a caller can step through
    // the list in threes.
    EXPECT_EQ(zr::match("a ab", "(a)(b)?"),
              (Ranges{{0, 1}, {0, 1}, {NSNotFound, 0}, {2, 2}, {2, 1}, {3, 1}}));
}

TEST(Match, PatternThatDoesNotCompileGivesNothing) {
    EXPECT_TRUE(zr::match("a ab", "(a").empty());
    EXPECT_TRUE(zr::match("abc", "[").empty());
}

TEST(Match, NoMatchGivesNothing) {
    EXPECT_TRUE(zr::match("abc", "x").empty());
    EXPECT_TRUE(zr::match("", "a").empty());
}

TEST(Match, RangesCountUTF16Units) {
    // The grinning face takes two UTF-16 units, "é" written with a combining
    // accent two more.
    EXPECT_EQ(zr::match("\U0001F600e\u0301a", "a"), (Ranges{{4, 1}}));
    // The x is unit 0, so the face starts at 1 and is 2 long.
    EXPECT_EQ(zr::match("x\U0001F600y", "\U0001F600"), (Ranges{{1, 2}}));
    EXPECT_EQ(zr::match("\u4E2D\u56FD", "."), (Ranges{{0, 1}, {1, 1}}));
}

TEST(Match, OptionsChangeTheMatch) {
    EXPECT_TRUE(zr::match("ABC", "b").empty());
    EXPECT_EQ(zr::match("ABC", "b", NSRegularExpressionOptions::caseInsensitive), (Ranges{{1, 1}}));
    EXPECT_EQ(zr::match("a\nb", "^b", NSRegularExpressionOptions::anchorsMatchLines), (Ranges{{2, 1}}));
    EXPECT_TRUE(zr::match("a\nb", "a.b").empty());
    EXPECT_EQ(zr::match("a\nb", "a.b", NSRegularExpressionOptions::dotMatchesLineSeparators), (Ranges{{0, 3}}));
    EXPECT_EQ(zr::match("a.b axb", "a.b", NSRegularExpressionOptions::ignoreMetacharacters), (Ranges{{0, 3}}));
}

TEST(Match, EmptyMatchesAdvance) {
    // An empty match must still move the search on by one, or it would never end; the end of the
    // text, offset 2, gives a match too.
    EXPECT_EQ(zr::match("ab", "x*"), (Ranges{{0, 0}, {1, 0}, {2, 0}}));
}

TEST(RangesOf, TheDotMatchesOnlyADot) { EXPECT_EQ(zr::rangesOf("a.b axb", "a.b"), (Ranges{{0, 3}})); }

TEST(RangesOf, OccurrencesLeftToRightWithoutOverlap) {
    // The search resumes at 2 after the first hit and at 4 after the second, where a single "a" is
    // left.
    EXPECT_EQ(zr::rangesOf("aaaaa", "aa"), (Ranges{{0, 2}, {2, 2}}));
    EXPECT_EQ(zr::rangesOf("f(x) + f(y)", "f("), (Ranges{{0, 2}, {7, 2}}));
    EXPECT_EQ(zr::rangesOf("C:\\dir\\a", "\\"), (Ranges{{2, 1}, {6, 1}}));
    EXPECT_EQ(zr::rangesOf("[x]*[x]", "[x]*"), (Ranges{{0, 4}}));
    EXPECT_TRUE(zr::rangesOf("abc", "d").empty());
}

TEST(RangesOf, CountsUTF16Units) {
    EXPECT_EQ(zr::rangesOf("\U0001F600\u4E2D\U0001F600\u4E2D", "\u4E2D"), (Ranges{{2, 1}, {5, 1}}));
}

}  // namespace

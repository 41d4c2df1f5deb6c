/*
 * Trims white space, line ends or a given CharacterSet from one side of a text, and checks the
 * sets themselves. The two directions differ in their unit: the trailing trim drops whole
 * characters, the leading trim single scalars. Later tests cover membership, union and inverse,
 * and the use of the shared sets during process exit.
 */
#include <gtest/gtest.h>

#include "NSString/StringTrimming.h"
#include "Support/ExitSurvival.h"

namespace {

// One row of the table below; the name serves to tell rows apart in the test output.
struct TrimCase {
    const char* name;
    std::string text;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TrimCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

// The body is empty because the fixture merely ties the test to its parameter type, which
// GetParam() returns.
class SuffixWhitespaceAndNewline : public ::testing::TestWithParam<TrimCase> {};

TEST_P(SuffixWhitespaceAndNewline, DropsOnlyTrailingSpaceAndLineEnds) {
    EXPECT_EQ(zr::trimmingSuffixWhitespaceAndNewline(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuffixWhitespaceAndNewline,
    ::testing::Values(TrimCase{"leadingSpacesStay", "  abc\n", "  abc"}, TrimCase{"onlySpacesAndLineEnds", "  \n \r\n\t", ""},
                      TrimCase{"empty", "", ""}, TrimCase{"carriageReturnLineFeed", "Good\r\n", "Good"},
                      TrimCase{"nextLineAndLineSeparator", "x\u0085\u2028\u2029", "x"},
                      TrimCase{"verticalTabAndFormFeed", "x\v\f", "x"},
                      TrimCase{"ideographicAndNoBreakSpaces", "\u5168\u3000\u00A0", "\u5168"},
                      TrimCase{"innerSpaceStays", "a b \n", "a b"}));

TEST(Trimming, SuffixWhitespaceKeepsLineEnds) {
    EXPECT_EQ(zr::trimmingSuffixWhitespace("abc\n"), "abc\n");
    EXPECT_EQ(zr::trimmingSuffixWhitespace("abc \t\u3000"), "abc");
    // U+2028 separates lines, so it counts as a line end here and stops the trim just as "\n"
    // does.
    EXPECT_EQ(zr::trimmingSuffixWhitespace("abc\u2028"), "abc\u2028");
    EXPECT_EQ(zr::trimmingSuffixWhitespace(" \t "), "");
}

TEST(Trimming, TabsAreWhiteSpaceForBothTrailingTrims) {
    EXPECT_EQ(zr::trimmingSuffixWhitespace("value\t"), "value");
    // Tabs and line ends may alternate: the trim goes on until it meets a character of neither
    // kind.
    EXPECT_EQ(zr::trimmingSuffixWhitespaceAndNewline("value\t\n\t"), "value");
}

TEST(Trimming, PrefixWhitespaceKeepsTheRest) {
    EXPECT_EQ(zr::trimmingPrefixWhitespace(" \t\u00A0abc  "), "abc  ");
    EXPECT_EQ(zr::trimmingPrefixWhitespace("\nabc"), "\nabc");
    EXPECT_EQ(zr::trimmingPrefixWhitespace("   "), "");
    EXPECT_EQ(zr::trimmingPrefixWhitespace(""), "");
}

TEST(Trimming, GivenSetOnEitherSide) {
    // The string lists members, it is not a prefix to match: any run of x and hyphen goes, in any
    // order.
    CharacterSet x = CharacterSet::charactersIn("x-");
    // The trim stops at the a, so the x at the far end stays.
    EXPECT_EQ(zr::trimmingPrefixCharacters("x-xabcx", x), "abcx");
    EXPECT_EQ(zr::trimmingSuffixCharacters("xabcx-x", x), "xabc");
    EXPECT_EQ(zr::trimmingPrefixCharacters("x-x", x), "");
    EXPECT_EQ(zr::trimmingSuffixCharacters("x-x", x), "");
    // A default-constructed set is empty, so nothing can be trimmed.
    EXPECT_EQ(zr::trimmingSuffixCharacters("abc", CharacterSet()), "abc");
}

TEST(Trimming, TrailingTrimEndsOnAWholeCharacter) {
    // The acute accent is in the set, but it belongs to the character "é"
    // whose base letter is kept, so the whole character stays.
    CharacterSet accent = CharacterSet::charactersIn("\u0301");
    EXPECT_EQ(zr::trimmingSuffixCharacters("ae\u0301\u0301", accent), "ae\u0301\u0301");
    // A skin-tone modifier on its own is trimmed; on a thumb it stays.
    CharacterSet tone = CharacterSet::range(0x1F3FB, 0x1F3FF);
    // The range holds the five skin-tone modifiers. The last scalar is a member, but the thumb
    // before it is not, and the two form one character.
    EXPECT_EQ(zr::trimmingSuffixCharacters("a\U0001F44D\U0001F3FD", tone), "a\U0001F44D\U0001F3FD");
    EXPECT_EQ(zr::trimmingSuffixCharacters("\U0001F44D\U0001F3FD  ", CharacterSet::whitespaces()),
              "\U0001F44D\U0001F3FD");
    // A family emoji joined with zero-width joiners stays whole.
    std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // The trailing joiner is in the set, yet it extends the last emoji of the family instead of
    // standing alone, so nothing is removed.
    EXPECT_EQ(zr::trimmingSuffixCharacters(family + "\u200D", CharacterSet::charactersIn("\u200D")), family + "\u200D");
}

TEST(Trimming, LeadingTrimStartsAtAScalar) {
    // The result may begin inside a character: the base letter goes, its
    // combining mark is where the result starts.
    EXPECT_EQ(zr::trimmingPrefixCharacters("e\u0301x", CharacterSet::charactersIn("e")), "\u0301x");
    // The set works on whole scalars, not on surrogate halves, so both faces go.
    EXPECT_EQ(zr::trimmingPrefixCharacters("\U0001F600\U0001F600b", CharacterSet::charactersIn("\U0001F600")), "b");
}

TEST(CharacterSetTest, PredefinedSetsHoldTheirMembers) {
    const CharacterSet& ws = CharacterSet::whitespaces();
    const CharacterSet& wsnl = CharacterSet::whitespacesAndNewlines();
    for (char32_t c : {U' ', U'\t', U'\u00A0', U'\u2003', U'\u3000'}) {
        // The cast makes a failure show the code point as a number.
        EXPECT_TRUE(ws.contains(c)) << static_cast<unsigned>(c);
        EXPECT_TRUE(wsnl.contains(c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u2028', U'\u2029'}) {
        EXPECT_FALSE(ws.contains(c)) << static_cast<unsigned>(c);
        EXPECT_TRUE(wsnl.contains(c)) << static_cast<unsigned>(c);
    }
    EXPECT_FALSE(wsnl.contains(U'a'));
    EXPECT_FALSE(wsnl.contains(U'\u200B'));  // zero-width space is a format character
    // One past the last Unicode code point: such a value is answered with false.
    EXPECT_FALSE(wsnl.contains(0x110000));
}

// A worker still trimming text while the process exits finds the shared sets.
TEST(CharacterSetDeathTest, SharedSetsOutliveStaticDestruction) {
    // In this style the child process starts the test binary anew instead of going on from a fork,
    // which matters when threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lambda returns its verdict as a bool, since a failed EXPECT inside the child would not
    // reach the parent's results; the parent sees the exit code.
    auto trim = [] {
        const CharacterSet& set = CharacterSet::whitespacesAndNewlines();
        return zr::trimmingSuffixCharacters(zr::trimmingPrefixCharacters("\t model \n", set), set) == "model";
    };
    EXPECT_EXIT(zrtest::exitUsingAfterStatics(trim), ::testing::ExitedWithCode(0), "");
    auto spaces = [] { return CharacterSet::whitespaces().contains(U' ') && !CharacterSet::whitespaces().contains(U'x'); };
    EXPECT_EXIT(zrtest::exitUsingAfterStatics(spaces), ::testing::ExitedWithCode(0), "");
}

TEST(CharacterSetTest, UnionAndInverse) {
    CharacterSet ab = CharacterSet::charactersIn("a").united(CharacterSet::charactersIn("b"));
    EXPECT_TRUE(ab.contains(U'a'));
    EXPECT_TRUE(ab.contains(U'b'));
    EXPECT_FALSE(ab.contains(U'c'));
    CharacterSet notAB = ab.inverted();
    EXPECT_FALSE(notAB.contains(U'a'));
    EXPECT_TRUE(notAB.contains(U'c'));
    // The a is not a member of the inverse, so the leading trim stops at once; from the end c goes
    // and b stops it.
    EXPECT_EQ(zr::trimmingPrefixCharacters("abc", notAB), "abc");
    EXPECT_EQ(zr::trimmingSuffixCharacters("abc", notAB), "ab");
}

}  // namespace

/*
 * Romanizes text with zr::pinyin and checks how its four flags shape the result: initials, no
 * diacritics, no spaces, lower case. Han text comes first, then other scripts, then the splitting
 * into pieces from which initials are taken.
 */
#include <gtest/gtest.h>

#include "NSString/StringPinyin.h"

namespace {

const std::string kChina = "\u4E2D\u56FD";

TEST(Pinyin, HanBecomesSyllablesWithToneMarks) {
    EXPECT_EQ(zr::pinyin(kChina, false, false, false, false), "zh\u014Dng gu\u00F3");
}

TEST(Pinyin, FlagsShapeTheResult) {
    struct Case {
        bool firstChar, stripDiacritics, removeSpaces, lowercased;
        std::string expected;
    } cases[] = {
        {false, true, false, false, "zhong guo"},
        {false, true, true, false, "zhongguo"},
        {true, false, false, true, "zg"},
        {true, true, true, false, "zg"},  // removing spaces does nothing once initials are taken
        {false, false, true, false, "zh\u014Dnggu\u00F3"},
    };
    // A failing row prints its flags as four digits, so 1001 means initials in lower case.
    for (const Case& c : cases) {
        EXPECT_EQ(zr::pinyin(kChina, c.firstChar, c.stripDiacritics, c.removeSpaces, c.lowercased), c.expected)
            << c.firstChar << c.stripDiacritics << c.removeSpaces << c.lowercased;
    }
}

TEST(Pinyin, OtherScriptsAndCase) {
    EXPECT_EQ(zr::pinyin("\u041F\u0440\u0438\u0432\u0435\u0442", false, true, false, true), "privet");
    EXPECT_EQ(zr::pinyin("\u041F\u0440\u0438\u0432\u0435\u0442", false, true, false, false), "Privet");
    EXPECT_EQ(zr::pinyin("Caf\u00E9 Noir", false, true, false, true), "cafe noir");
    // Initials keep their case unless lower case is asked for.
    EXPECT_EQ(zr::pinyin("Caf\u00E9 Noir", true, false, false, false), "CN");
}

TEST(Pinyin, InitialsSkipEmptyPiecesAndKeepWholeCharacters) {
    // Splitting at spaces leaves empty pieces at both ends and between "ab" and "cd"; they add
    // nothing, and the initials a and c are joined without a separator.
    EXPECT_EQ(zr::pinyin("  ab   cd ", true, false, false, false), "ac");
    // The first character of a piece is a whole character, mark included.
    EXPECT_EQ(zr::pinyin("e\u0301t\u00E9 x", true, false, false, false), "e\u0301x");
    EXPECT_EQ(zr::pinyin("", true, true, true, true), "");
}

}  // namespace

/*
 * Cuts texts at UTF-16 offsets by range, from an offset and up to an offset. The strings
 * themselves are UTF-8, so an offset is not a byte index: in "a\U0001F600b" the a is unit 0, the
 * face units 1 and 2, and b unit 3. Results are checked on character borders, inside a character
 * and outside the text.
 */
#include <gtest/gtest.h>

#include "NSString/StringSubstring.h"

namespace {

const std::string kReplacement = "\uFFFD";

TEST(Substring, ByUTF16Range) {
    EXPECT_EQ(zr::substring("h\u00E9llo", NSMakeRange(1, 3)), "\u00E9ll");
    EXPECT_EQ(zr::substring("a\U0001F600b", NSMakeRange(1, 2)), "\U0001F600");
    EXPECT_EQ(zr::substring("abc", NSMakeRange(0, 3)), "abc");
    // A location equal to the length is still inside the bounds and gives an empty text.
    EXPECT_EQ(zr::substring("abc", NSMakeRange(3, 0)), "");
}

TEST(Substring, FromAndToOffsets) {
    EXPECT_EQ(zr::substringFrom("a\U0001F600b", 1), "\U0001F600b");
    EXPECT_EQ(zr::substringFrom("a\U0001F600b", 3), "b");
    EXPECT_EQ(zr::substringTo("a\U0001F600b", 3), "a\U0001F600");
    EXPECT_EQ(zr::substringTo("abc", 0), "");
    EXPECT_EQ(zr::substringFrom("abc", 3), "");
}

TEST(Substring, OffsetsInsideACharacterCutIt) {
    // Half a surrogate pair cannot stand in a text of its own: it becomes the
    // replacement character.
    EXPECT_EQ(zr::substringFrom("a\U0001F600b", 2), kReplacement + "b");
    EXPECT_EQ(zr::substringTo("a\U0001F600b", 2), "a" + kReplacement);
    EXPECT_EQ(zr::substring("a\U0001F600b", NSMakeRange(2, 1)), kReplacement);
    // A combining mark is a unit of its own.
    EXPECT_EQ(zr::substringTo("e\u0301", 1), "e");
    EXPECT_EQ(zr::substringFrom("e\u0301", 1), "\u0301");
}

TEST(Substring, OutsideTheTextIsClamped) {
    EXPECT_EQ(zr::substring("abc", NSMakeRange(10, 2)), "");
    EXPECT_EQ(zr::substring("abc", NSMakeRange(1, 100)), "bc");
    EXPECT_EQ(zr::substring("abc", NSMakeRange(NSNotFound, 0)), "");
    // The huge length is cut down to the single unit left after offset 2.
    EXPECT_EQ(zr::substring("abc", NSMakeRange(2, NSNotFound)), "c");
    // A negative offset counts as 0, so "from" keeps the whole text while "to" keeps nothing.
    EXPECT_EQ(zr::substringFrom("abc", -1), "abc");
    EXPECT_EQ(zr::substringFrom("abc", 99), "");
    EXPECT_EQ(zr::substringTo("abc", -5), "");
    EXPECT_EQ(zr::substringTo("abc", 99), "abc");
}

}  // namespace

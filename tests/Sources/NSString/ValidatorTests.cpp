/*
 * Runs text validators over tables of inputs and expected answers. The general pattern tests come
 * first, then phone numbers, e-mail addresses, identity numbers, car plates, plain digits and
 * letters, and bank card numbers. Most tables go through expectTable, where rows near a limit sit
 * side by side to show where a rule begins and ends.
 */
#include <gtest/gtest.h>

#include <functional>

#include "NSString/StringValidators.h"

namespace {

// One row of a table, used for the other validators as well as for phone numbers.
struct PhoneCase {
    std::string text;
    bool expected;
};

using Validator = std::function<bool(std::string_view)>;

// EXPECT lets the remaining rows run after a failure. The message quotes the text, so a trailing
// space or an empty input stays visible.
void expectTable(const char* name, const Validator& validator, std::initializer_list<PhoneCase> cases) {
    for (const PhoneCase& c : cases) EXPECT_EQ(validator(c.text), c.expected) << name << "(\"" << c.text << "\")";
}

TEST(Validators, GeneralTestMatchesTheWholeText) {
    EXPECT_TRUE(zr::isValid("abc", "a.c"));
    EXPECT_TRUE(zr::isValid("abc", "^abc$"));
    // The pattern is found inside the text but does not cover it, which is not enough.
    EXPECT_FALSE(zr::isValid("abc", "b"));
    // In a plain search "$" may match before a final line end; here the newline is left uncovered
    // and the text is refused.
    EXPECT_FALSE(zr::isValid("abc\n", "abc$"));
    EXPECT_TRUE(zr::isMatch("2024", "\\d{4}"));
    EXPECT_FALSE(zr::isMatch("20245", "\\d{4}"));
}

TEST(Validators, PatternThatDoesNotCompileAcceptsNothing) {
    // The text equals the pattern, but no literal comparison steps in when the pattern fails to
    // compile.
    EXPECT_FALSE(zr::isValid("(", "("));
    EXPECT_FALSE(zr::isMatch("a", "[a"));
    EXPECT_FALSE(zr::isValid("", "*"));
}

TEST(Validators, ChineseMobileNumber) {
    // The number must be eleven digits with nothing around them; a country code or a final newline
    // fails it. The prefixes 138 and 199 pass, 128 does not.
    expectTable("isChineseMobileNumber", zr::isChineseMobileNumber,
                {{"13812345678", true},
                 {"19912345678", true},
                 {"12812345678", false},
                 {"+8613812345678", false},
                 {"+13812345678", false},
                 {"1381234567", false},
                 {"138123456789", false},
                 {"13812345678\n", false},
                 {"", false}});
}

TEST(Validators, InternationalMobileNumber) {
    // Without +86, 7 to 15 digits pass, with or without a plus: 6 and 16 fail. After +86 the rest
    // must be a Chinese mobile number, which is why 12812345678 fails there too.
    expectTable("isInternationalMobileNumber", zr::isInternationalMobileNumber,
                {{"+8613812345678", true},
                 {"+8612812345678", false},
                 {"+8612345678", false},  // the general pattern alone would accept it
                 {"+12025550123", true},
                 {"1234567", true},
                 {"123456", false},
                 {"123456789012345", true},
                 {"+1234567890123456", false},
                 {"+86", false},
                 {"12-3456789", false}});
}

TEST(Validators, EmailAddress) {
    // The last label may have two to four letters: "cn" and "info" pass, "c" and "abcde" do not.
    expectTable("isEmailAddress", zr::isEmailAddress,
                {{"a@b.cn", true},
                 {"user.name+tag@example.com", true},
                 {"a@b.info", true},
                 {"a@b.abcde", false},
                 {"a@b.c", false},
                 {"a@b", false},
                 {"@b.com", false},
                 {"a b@c.com", false},
                 {"a@b.com ", false}});
}

TEST(Validators, IdentityNumber) {
    // The first 17 digits are multiplied by the weights 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2 and
    // summed. The first row gives 167, which leaves 2 modulo 11, and (12 - 2) modulo 11 is 10,
    // written X. Rows refused for their date or region carry a matching check character, so that
    // the date or region rule alone decides. Keep this when adding rows.
    expectTable("isIDCard", zr::isIDCard,
                {{"11010519491231002X", true},
                 {"11010519491231002x", true},  // lower-case check character
                 {"440524188001010014", true},
                 {"110105194912310021", false},  // wrong check character
                 {"110105200002290013", true},   // 29 February 2000
                 {"110105190002290017", false},  // 1900 was no leap year
                 {"110105190002280011", true},
                 {"110105202402290011", true},
                 {"110105202302290014", false},
                 {"110105194904300016", true},
                 {"110105194904310011", false},  // 31 April
                 {"110105194913010010", false},  // month 13
                 {"110105179912310016", false},  // before 1800
                 {"100105194912310028", false},  // region 10
                 {"990105194912310023", false},  // region 99
                 {"11010519491231002", false},
                 {"11010519491231002XX", false},
                 {"1101051949123100 2X", false},
                 {"", false}});
}

TEST(Validators, IdentityNumberDigitsOfOtherScriptsCountZero) {
    // The shape admits any decimal digit; the check counts other scripts' as
    // 0. Arabic-Indic zero stands where 0 stood: still valid.
    EXPECT_TRUE(zr::isIDCard("11010519491231\u066002X"));
    // Arabic-Indic two where 2 stood takes 2 x 2 off the sum: check 3, not X.
    EXPECT_TRUE(zr::isIDCard("1101051949123100\u06623"));
    // The sum falls from 167 to 163, which leaves 9 modulo 11, and 12 - 9 is 3; the old X no
    // longer fits.
    EXPECT_FALSE(zr::isIDCard("1101051949123100\u0662X"));
    // In the region or the date, such a digit fails the ASCII tables.
    EXPECT_FALSE(zr::isIDCard("\u066110105194912310020"));
}

TEST(Validators, CarNumber) {
    // The shape is one Han character, one Latin letter in either case, a hyphen and five
    // characters, the last of which may be Han.
    expectTable("isCarNumber", zr::isCarNumber,
                {{"\u4EACA-12345", true},
                 {"\u4EACa-ABCD\u5B66", true},
                 {"\u9FFFZ-0000A", true},
                 {"\u4EACA12345", false},  // no hyphen
                 {"AA-12345", false},
                 {"\u4EACA-1234", false},
                 {"\u4EACA-123456", false},
                 {"\u4EAC\u4EAC-12345", false}});
}

TEST(Validators, DigitsAndLetters) {
    // Empty text passes here but fails isNumberOrChar below, so a caller that needs a digit must
    // test for emptiness itself. Both accept ASCII alone.
    expectTable("isNumberText", zr::isNumberText,
                {{"", true}, {"0123", true}, {"12a", false}, {"-1", false}, {"\u0661\u0662", false}});
    expectTable("isNumberOrChar", zr::isNumberOrChar,
                {{"", false}, {"abc123", true}, {"ABC", true}, {"abc_1", false}, {"\u00E9", false}, {"a b", false}});
}

TEST(Validators, LuhnCheck) {
    // From the right, every second digit is doubled, less 9 when above 9, and the sum must divide
    // by 10. For 79927398713 that is 3+2+7+7+9+6+7+4+9+9+7 = 70; with a final 0 it is 67. Empty
    // text sums to 0 and passes. Spaces and hyphens between digits are skipped.
    expectTable("isBankCardNumber", zr::isBankCardNumber,
                {{"", true},
                 {"0", true},
                 {"79927398713", true},
                 {"79927398710", false},
                 {"4111111111111111", true},
                 {"4111 1111 1111 1111", true},
                 {"4111-1111-1111-1111", true},
                 {"4111111111111112", false},
                 {"4111 1111 1111 1112", false},
                 {"5500 0000 0000 0004", true},
                 {"4111111111111111 ", false}});  // the check digit must be the last character
}

}  // namespace

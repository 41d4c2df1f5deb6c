/*
 * Checks form input by pattern, and by checksum where the number carries one. The simple
 * validators pass a constant pattern to isValid(), which converts the text and asks wholeMatch().
 * isIDCard() tests shape, region, date and check character in that order, since the later steps
 * index into a text whose length the shape has settled. isBankCardNumber() uses no pattern and
 * works on characters alone.
 */
#include "NSString/StringValidators.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <unicode/regex.h>

#include "NSString/UnicodeText.h"

namespace zr {

namespace {

constexpr const char* kMobilePattern = "^1[3-9][0-9]{9}$";
constexpr const char* kPhonePattern = "^\\+?[0-9]{7,15}$";
constexpr const char* kEmailPattern = "[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}";
constexpr const char* kIDShapePattern = "^\\d{17}(\\d|[xX])$";
constexpr const char* kIDYearPattern = "^(18|19|20)[0-9]{2}$";
// February is left out on purpose of this list: isIDCard() sends it to one of the two patterns
// below, by leap year.
constexpr const char* kIDMonthDayPattern =
    "(01|03|05|07|08|10|12)(0[1-9]|[1-2][0-9]|3[0-1])|(04|06|09|11)(0[1-9]|[1-2][0-9]|30)";
constexpr const char* kIDLeapFebruaryPattern = "^02(0[1-9]|[1-2][0-9])$";
constexpr const char* kIDFebruaryPattern = "^02(0[1-9]|1[0-9]|2[0-8])$";
constexpr const char* kCarPattern = "^[一-鿿]{1}[a-zA-Z]{1}-[a-zA-Z0-9]{4}[a-zA-Z0-9一-鿿]$";
constexpr const char* kDigitsPattern = "[0-9]*";
constexpr const char* kLettersDigitsPattern = "^[A-Za-z0-9]+$";

constexpr std::array<const char*, 35> kRegionCodes = {
    "11", "12", "13", "14", "15", "21", "22", "23", "31", "32", "33", "34", "35", "36", "37", "41", "42", "43",
    "44", "45", "46", "50", "51", "52", "53", "54", "61", "62", "63", "64", "65", "71", "81", "82", "91"};
// One weight for each character before the check character; the loop in isIDCard() takes its
// length from here.
constexpr std::array<int, 17> kWeights = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
// Indexed by the weighted sum modulo 11, so it must hold 11 characters.
constexpr std::string_view kCheckCharacters = "10X98765432";

// matches() succeeds only when the pattern covers the entire text, which is why unanchored
// patterns work too. The pattern is compiled anew on each call, and an ICU error counts as no
// match.
bool wholeMatch(const icu::UnicodeString& text, std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(text::toUnicode(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return false;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    if (U_FAILURE(status) || !matcher) return false;
    bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

bool isAsciiDigit(const std::string& character) {
    return character.size() == 1 && character[0] >= '0' && character[0] <= '9';
}

// Centuries are leap years only when divisible by 400: 2000 is one, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

bool isValid(std::string_view text, std::string_view pattern) { return wholeMatch(text::toUnicode(text), pattern); }

bool isMatch(std::string_view text, std::string_view pattern) { return isValid(text, pattern); }

bool isChineseMobileNumber(std::string_view text) { return isValid(text, kMobilePattern); }

bool isInternationalMobileNumber(std::string_view text) {
    // Compared by user-perceived characters: a mark on the 6 makes it
    // another character, so the prefix is not there.
    std::vector<std::string> chars = text::characters(text);
    if (chars.size() >= 3 && chars[0] == "+" && chars[1] == "8" && chars[2] == "6") {
        std::string rest;
        for (std::size_t i = 3; i < chars.size(); ++i) rest += chars[i];
        // After "+86" this answer is final: "+8612345678" fails, although the general pattern
        // below would accept its 10 digits.
        return isChineseMobileNumber(rest);
    }
    return isValid(text, kPhonePattern);
}

bool isEmailAddress(std::string_view text) { return isValid(text, kEmailPattern); }

bool isIDCard(std::string_view text) {
    icu::UnicodeString u = text::toUnicode(text);
    if (!wholeMatch(u, kIDShapePattern)) return false;

    // The shape admits only single-scalar digits and X, so characters and
    // scalars coincide from here on.
    std::vector<std::string> chars = text::characters(text);
    if (chars.size() != 18) return false;
    std::string region = chars[0] + chars[1];
    bool knownRegion = false;
    for (const char* code : kRegionCodes) knownRegion = knownRegion || region == code;
    if (!knownRegion) return false;

    // Year and month-day are read at UTF-16 offsets, as the platform's string
    // class would cut them.
    icu::UnicodeString year = u.tempSubString(6, 4);
    if (!wholeMatch(year, kIDYearPattern)) return false;
    icu::UnicodeString monthDay = u.tempSubString(10, 4);
    if (monthDay.startsWith(icu::UnicodeString("02", -1, US_INV))) {
        // stoi cannot throw here, because the year pattern has already admitted exactly four ASCII
        // digits. "0229" then passes for 2000 and fails for 1900.
        int yearValue = std::stoi(text::toUTF8(year));
        if (!wholeMatch(monthDay, isLeapYear(yearValue) ? kIDLeapFebruaryPattern : kIDFebruaryPattern)) return false;
    } else if (!wholeMatch(monthDay, kIDMonthDayPattern)) {
        return false;
    }

    int sum = 0;
    for (std::size_t i = 0; i < kWeights.size(); ++i) {
        int digit = isAsciiDigit(chars[i]) ? chars[i][0] - '0' : 0;
        sum += digit * kWeights[i];
    }
    // A sum of 167 leaves 2 modulo 11, which picks "X".
    std::string expected(1, kCheckCharacters[static_cast<std::size_t>(sum % 11)]);
    // The shape admits a lower-case x, but the table holds only the capital.
    std::string last = chars[17] == "x" ? "X" : chars[17];
    return last == expected;
}

bool isCarNumber(std::string_view text) { return isValid(text, kCarPattern); }

bool isNumberText(std::string_view text) { return isValid(text, kDigitsPattern); }

bool isNumberOrChar(std::string_view text) { return isValid(text, kLettersDigitsPattern); }

bool isBankCardNumber(std::string_view text) {
    std::vector<std::string> chars = text::characters(text);
    int check = !chars.empty() && isAsciiDigit(chars.back()) ? chars.back()[0] - '0' : 0;
    int sum = 0;
    int position = 0;
    // Runs from the character before the last down to the first, as the last is the check digit.
    // The test on size keeps the unsigned subtraction from wrapping round on empty text.
    for (std::size_t i = chars.size() > 0 ? chars.size() - 1 : 0; i-- > 0;) {
        if (!isAsciiDigit(chars[i])) continue;
        int digit = chars[i][0] - '0';
        // position counts digits only, so a space or hyphen does not shift which ones are doubled.
        // The digit next to the check digit is doubled first; 7 becomes 14, then 5, the sum of its
        // two digits. For "18" the sum is 2, and with the check digit 8 it makes 10, which passes.
        if (position % 2 == 0) {
            digit *= 2;
            if (digit > 9) digit -= 9;
        }
        sum += digit;
        ++position;
    }
    return (sum + check) % 10 == 0;
}

}  // namespace zr

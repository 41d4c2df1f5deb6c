#pragma once
// Yes-or-no validators of form input. Each is a pure function of the text and
// answers false for anything it does not accept.

#include <string_view>

namespace zr {

// Whether the pattern matches the whole text (anchors in the pattern or
// not). A pattern that does not compile matches nothing.
bool isValid(std::string_view text, std::string_view pattern);
// The same test with the text as an argument.
bool isMatch(std::string_view text, std::string_view pattern);

// Mainland China mobile number: 1, then 3 to 9, then 9 more digits.
bool isChineseMobileNumber(std::string_view text);
// "+86" and a mainland mobile number, or else an optional plus and 7 to 15 digits.
bool isInternationalMobileNumber(std::string_view text);
bool isEmailAddress(std::string_view text);
// 18-character resident identity number: region, birth date and check character.
bool isIDCard(std::string_view text);
// Vehicle plate: a Han character, a letter, a hyphen and five more characters.
bool isCarNumber(std::string_view text);
// Digits only; the empty text passes.
bool isNumberText(std::string_view text);
// One or more ASCII letters or digits.
bool isNumberOrChar(std::string_view text);
// Luhn check; characters other than ASCII digits are skipped.
bool isBankCardNumber(std::string_view text);

}  // namespace zr

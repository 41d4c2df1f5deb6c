/*
 * Filters text with an ICU regular expression, one user-perceived character at a time. The pattern
 * is compiled once and a new matcher is made for each character.
 */
#include "ZrTextField/TextFieldEditing.h"

#include <unicode/regex.h>

#include "NSString/UnicodeText.h"

namespace zr::textfield {

std::optional<std::string> keepMatchingCharacters(const std::string& text, const std::string& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(zr::text::toUnicode(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return std::nullopt;
    std::string kept;
    for (const auto& character : zr::text::characters(text)) {
        // Each character on its own, over its whole UTF-16 length.
        icu::UnicodeString one = zr::text::toUnicode(character);
        // ICU calls do nothing when handed a failed status, so without this reset one failure
        // would drop all later characters.
        status = U_ZERO_ERROR;
        // The matcher refers to `one` without copying it, so the string has to outlive the
        // matcher.
        std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(one, status));
        if (U_FAILURE(status) || !matcher) continue;
        // A match anywhere inside the character is enough: "[0-9]" turns "a1b2" into "12".
        if (matcher->find(0, status) && U_SUCCESS(status)) kept += character;
    }
    return kept;
}

}  // namespace zr::textfield

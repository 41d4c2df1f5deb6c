/*
 * Trims one end of a text by testing its Unicode scalars against a set. The two general functions
 * scan, one forwards and one backwards, and the whitespace ones only choose the set. A text made
 * up wholly of the set comes out empty.
 */
#include "NSString/StringTrimming.h"

#include "NSString/UnicodeText.h"

namespace zr {

std::string trimmingPrefixCharacters(std::string_view text, const CharacterSet& set) {
    icu::UnicodeString u = text::toUnicode(text);
    // Moves by scalar, so a surrogate pair is stepped over as one and never cut.
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        if (!set.contains(static_cast<char32_t>(u.char32At(i)))) return text::toUTF8(u.tempSubString(i));
    }
    return {};
}

std::string trimmingSuffixCharacters(std::string_view text, const CharacterSet& set) {
    icu::UnicodeString u = text::toUnicode(text);
    for (int32_t end = u.length(); end > 0;) {
        // end is exclusive: the scalar before it starts one unit back, or two for a surrogate
        // pair.
        int32_t start = u.moveIndex32(end, -1);
        if (!set.contains(static_cast<char32_t>(u.char32At(start)))) {
            // Keep the whole character that holds the last kept scalar, even
            // when marks of the set follow it inside that character.
            return text::toUTF8(u.tempSubString(0, text::graphemeEnd(u, start)));
        }
        end = start;
    }
    return {};
}

std::string trimmingPrefixWhitespace(std::string_view text) {
    return trimmingPrefixCharacters(text, CharacterSet::whitespaces());
}

std::string trimmingSuffixWhitespace(std::string_view text) {
    return trimmingSuffixCharacters(text, CharacterSet::whitespaces());
}

std::string trimmingSuffixWhitespaceAndNewline(std::string_view text) {
    return trimmingSuffixCharacters(text, CharacterSet::whitespacesAndNewlines());
}

}  // namespace zr

#pragma once
// Conversions between the package's UTF-8 texts and ICU's UTF-16 strings,
// plus the grapheme boundaries the text operations share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace zr::text {

// Invalid UTF-8 sequences become U+FFFD, as the platform's text type would
// never hold them.
icu::UnicodeString toUnicode(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string toUTF8(const icu::UnicodeString& text);

// Offsets (UTF-16 units) where user-perceived characters begin, plus the
// text's length as the last entry.
std::vector<int32_t> graphemeBoundaries(const icu::UnicodeString& text);
// The end (UTF-16 offset) of the user-perceived character holding the code
// unit at `index`.
int32_t graphemeEnd(const icu::UnicodeString& text, int32_t index);
// The user-perceived characters of a text, each as UTF-8.
std::vector<std::string> characters(std::string_view utf8);

}  // namespace zr::text

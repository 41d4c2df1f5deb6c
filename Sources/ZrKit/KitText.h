#pragma once
// Text chores of the kit's services: repairing UTF-8 and trimming the ends
// of a text by the platform's character classes.

#include <string>
#include <string_view>

namespace zr::detail {

// The bytes as text, each ill-formed sequence replaced by U+FFFD (a text of
// 2 GiB or more becomes one U+FFFD).
std::string utf8TextRepairing(std::string_view bytes);

// Without the white space and line ends at both ends (general category Z*,
// U+0009 to U+000D and U+0085).
std::string trimmingWhitespaceAndNewlines(std::string_view text);
// Without the control and format characters (general categories Cc and Cf)
// at both ends; a text of 2 GiB or more is left as it is.
std::string trimmingControlCharacters(std::string_view text);

}  // namespace zr::detail

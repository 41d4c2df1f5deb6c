#pragma once
// Text chores of the kit's services: UTF-8 checks and trimming of the ends
// of a text by the platform's character classes. Texts of 2 GiB and more
// are beyond them: they count as not UTF-8 and are not trimmed.

#include <optional>
#include <string>
#include <string_view>

namespace zr::detail {

// The bytes as text when they are valid UTF-8, else none.
std::optional<std::string> utf8Text(std::string_view bytes);
// The bytes as text, each ill-formed sequence replaced by U+FFFD.
std::string utf8TextRepairing(std::string_view bytes);

// Without the white space and line ends at both ends (general category Z*,
// U+0009 to U+000D and U+0085).
std::string trimmingWhitespaceAndNewlines(std::string_view text);
// Without the control and format characters (general categories Cc and Cf)
// at both ends.
std::string trimmingControlCharacters(std::string_view text);

}  // namespace zr::detail

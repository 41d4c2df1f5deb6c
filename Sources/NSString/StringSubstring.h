#pragma once
// Substrings by UTF-16 offsets, as the platform's string class takes them.
// An offset inside a surrogate pair leaves a lone half, which comes out as
// U+FFFD. Ranges and offsets outside the text are clamped to it.

#include <string>
#include <string_view>

#include "NSString/NSRange.h"

namespace zr {

std::string substring(std::string_view text, NSRange range);
// From `offset` to the end.
std::string substringFrom(std::string_view text, long offset);
// From the start up to, not including, `offset`.
std::string substringTo(std::string_view text, long offset);

}  // namespace zr

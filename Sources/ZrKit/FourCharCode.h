#pragma once
// Four-character codes: the 32-bit form of keys and type codes, the first
// character in the most significant byte.

#include <cstdint>
#include <string>
#include <string_view>

namespace zr {

// The code of a text's UTF-8 bytes; only the last four bytes count, and a
// shorter text has zero high bytes.
std::uint32_t fourCharCode(std::string_view text);

// The four characters of a code, most significant byte first, each byte the
// code point of one character (U+0000 to U+00FF), as UTF-8.
std::string fourCharText(std::uint32_t code);

}  // namespace zr

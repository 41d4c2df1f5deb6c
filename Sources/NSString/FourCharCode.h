#pragma once
// The 32-bit code of a four-character text ("ssvl" -> 0x7373766c): each of
// the first four bytes in turn, most significant first; a shorter text
// fills the low bytes, a longer one uses its first four.

#include <cstdint>
#include <string_view>

namespace zr {
std::uint32_t fourCharCode(std::string_view text);
}  // namespace zr

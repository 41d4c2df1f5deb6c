#pragma once
// Byte-to-text conversions shared by the JSON, property-list and strings-file
// readers: UTF-8 validation and Unicode texts with or without a byte-order
// mark turned into UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation_detail {

bool isValidUTF8(std::string_view text);

// Text in UTF-8, UTF-16 or UTF-32 as UTF-8. A byte-order mark decides the
// encoding and is dropped; without one the text is UTF-8, unless
// `guessFromZeros` is set and the zero bytes among the first four show a
// UTF-16 or UTF-32 text (the way JSON texts are recognised). None when the
// bytes are not valid in the chosen encoding.
std::optional<std::string> decodeUnicodeText(const std::uint8_t* bytes, std::size_t length, bool guessFromZeros);

// UTF-16 code units in big-endian byte order as UTF-8; none for unpaired
// surrogates.
std::optional<std::string> utf16BigEndianToUTF8(const std::uint8_t* bytes, std::size_t unitCount);

// One code point as UTF-8 (invalid code points become U+FFFD).
void appendUTF8(std::string& out, std::uint32_t codePoint);

}  // namespace foundation_detail

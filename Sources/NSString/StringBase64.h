#pragma once
// Base64 (RFC 4648 standard alphabet, "=" padding, one line) of a text's
// UTF-8 bytes, and back.

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSData.h"

namespace zr {

std::string base64Encode(std::string_view text);
// The decoded text; empty when the input is not strict Base64 (any character
// outside the alphabet, line breaks included, or a malformed end) or the bytes
// are not UTF-8.
std::string base64Decode(std::string_view text);
// The decoded bytes of strict Base64 (as above), whatever they are; none when
// the input is not strict Base64.
std::optional<NSData> base64DecodeData(std::string_view text);

}  // namespace zr

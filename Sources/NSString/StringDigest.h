#pragma once
// Hexadecimal digests of a text's UTF-8 bytes.

#include <string>
#include <string_view>

namespace zr {

// MD5, 32 lower-case hexadecimal digits. MD5 identifies content; it is no
// protection against a forger.
std::string md5Lower(std::string_view text);
// MD5, 32 upper-case hexadecimal digits.
std::string md5Upper(std::string_view text);
// SHA-256, 64 lower-case hexadecimal digits.
std::string sha256(std::string_view text);

}  // namespace zr

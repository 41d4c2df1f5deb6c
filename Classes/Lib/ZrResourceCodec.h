#pragma once
// Stored resource texts and the plain texts they stand for. An encoded text
// is Base64 of a version byte (1), a 16-byte key and the body, each body
// byte combined with its position and a key byte; the combination is its
// own inverse, so the same step encodes.
//
//   std::string requirement = ZrResourceCodec::unpack(kStoredRequirement);

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ZrResourceCodec {
public:
    using Key = std::array<std::uint8_t, 16>;
    static constexpr std::uint8_t version = 1;

    // The plain text, or "" on any failure (each failure logs one line).
    static std::string unpack(const std::string& text);

    // The encoded text of `plain` with `key`.
    static std::string pack(std::string_view plain, const Key& key);

    // Byte i becomes bytes[i] ^ (i mod 256) ^ key[i mod 16].
    static std::vector<std::uint8_t> combine(const std::uint8_t* bytes, std::size_t length, const Key& key);
};

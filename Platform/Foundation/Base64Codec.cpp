/*
 * Turns bytes into Base64 text and back. Encoding reads three bytes as one 24-bit number, writes
 * it as four 6-bit symbols, and pads a remainder of one or two bytes. Decoding looks each
 * character up in a table built at compile time from the same alphabet, shifts its bits into an
 * accumulator and emits a byte whenever eight are ready.
 */
#include "Foundation/Base64Codec.h"

#include <array>

namespace foundation_detail {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeDecodeTable() {
    std::array<int, 256> table{};
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr auto kDecode = makeDecodeTable();

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string base64Encode(const NSData& data) {
    const auto* p = data.bytes();
    std::size_t n = data.length();
    std::string out;
    // Four symbols for each started group of three: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((n + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (n - i == 1) {
        unsigned v = unsigned(p[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        unsigned v = (unsigned(p[i]) << 16) | (unsigned(p[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<NSData> base64Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    unsigned accumulator = 0;
    int bits = 0;
    int symbols = 0;  // symbols in the current quantum
    int padding = 0;
    for (char c : text) {
        if (isSpace(c)) continue;
        if (c == '=') {
            // Padding only completes a quantum of two or three symbols.
            if (symbols < 2) return std::nullopt;
            ++padding;
            if (symbols + padding > 4) return std::nullopt;
            continue;
        }
        if (padding) return std::nullopt;
        int v = kDecode[static_cast<unsigned char>(c)];
        if (v < 0) return std::nullopt;
        // At most 6 bits are still unread here, so 12 are in use after the shift; older bits fall
        // off the top harmlessly.
        accumulator = (accumulator << 6) | static_cast<unsigned>(v);
        bits += 6;
        symbols = (symbols + 1) % 4;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
        }
    }
    // Padding must fill the quantum: "QQ==" has 2 + 2, while "QQ=" has 2 + 1 and fails.
    if (padding && symbols + padding != 4) return std::nullopt;
    // A lone symbol carries six bits, too few for a byte. Unpadded ends of two or three symbols
    // are accepted.
    if (symbols == 1) return std::nullopt;
    return NSData(std::move(out));
}

}  // namespace foundation_detail

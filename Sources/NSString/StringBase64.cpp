#include "NSString/StringBase64.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <openssl/evp.h>

#include "Foundation/NSData.h"
#include "NSString/UnicodeText.h"

namespace zr {

namespace {

// The codec takes int lengths; work in slices that keep it far from the limit
// and stay on group boundaries (3 bytes in, 4 characters out).
constexpr std::size_t kEncodeSlice = 3u << 20;
constexpr std::size_t kDecodeSlice = 4u << 20;

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The bytes of a strict Base64 text: length a multiple of 4, alphabet only,
// at most two "=" and only at the end.
std::optional<NSData> decodeStrict(std::string_view text);

}  // namespace

std::string base64Encode(std::string_view text) {
    std::string out;
    out.reserve((text.size() + 2) / 3 * 4);
    std::vector<unsigned char> buffer(kEncodeSlice / 3 * 4 + 1);
    for (std::size_t offset = 0; offset < text.size(); offset += kEncodeSlice) {
        std::size_t n = std::min(kEncodeSlice, text.size() - offset);
        int written = EVP_EncodeBlock(buffer.data(), reinterpret_cast<const unsigned char*>(text.data() + offset),
                                      static_cast<int>(n));
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(written));
    }
    return out;
}

namespace {

std::optional<NSData> decodeStrict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!inAlphabet(text[i])) return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::vector<unsigned char> buffer(kDecodeSlice / 4 * 3);
    for (std::size_t offset = 0; offset < text.size(); offset += kDecodeSlice) {
        std::size_t n = std::min(kDecodeSlice, text.size() - offset);
        int written = EVP_DecodeBlock(buffer.data(), reinterpret_cast<const unsigned char*>(text.data() + offset),
                                      static_cast<int>(n));
        if (written < 0) return std::nullopt;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + written);
    }
    // The codec yields whole groups; the padding stands for bytes that are not there.
    bytes.resize(bytes.size() - padding);
    return NSData(std::move(bytes));
}

}  // namespace

std::string base64Decode(std::string_view text) {
    std::optional<NSData> data = decodeStrict(text);
    if (!data || !text::isValidUTF8(data->bytes(), data->length())) return {};
    return data->string();
}

}  // namespace zr

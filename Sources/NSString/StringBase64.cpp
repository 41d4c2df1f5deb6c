#include "NSString/StringBase64.h"

#include "Foundation/Base64Codec.h"
#include "Foundation/NSData.h"
#include "Foundation/TextDecoding.h"

namespace zr {

std::string base64Encode(std::string_view text) { return foundation_detail::base64Encode(NSData::fromString(text)); }

std::optional<NSData> base64DecodeData(std::string_view text) {
    // The platform's codec skips white space and accepts a missing end; a
    // strict decoding takes neither. Every other stray character it refuses
    // itself.
    if (text.size() % 4 != 0 || text.find_first_of(" \t\n\r\f\v") != std::string_view::npos) return std::nullopt;
    return foundation_detail::base64Decode(text);
}

std::string base64Decode(std::string_view text) {
    std::optional<NSData> data = base64DecodeData(text);
    if (!data) return {};
    std::string decoded = data->string();
    return foundation_detail::isValidUTF8(decoded) ? decoded : std::string();
}

}  // namespace zr

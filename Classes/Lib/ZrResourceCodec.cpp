/*
 * Converts stored texts in both directions around one shared step, combine(). unpack() undoes
 * Base64, then checks version, length and UTF-8 in that order, leaving at the first failure;
 * pack() builds the same layout without checks. An empty result from unpack() can therefore mean a
 * failure or an empty text.
 */
#include "Lib/ZrResourceCodec.h"

#include <optional>
#include <source_location>

#include "Foundation/TextDecoding.h"
#include "NSString/StringBase64.h"
#include "ZrKit/ZrLog.h"

namespace {

// 1 + 16 = 17: the version is byte 0, the key bytes 1 to 16, and the body starts at byte 17.
constexpr std::size_t kHeaderLength = 1 + std::tuple_size_v<ZrResourceCodec::Key>;

// The default argument is evaluated at the call, so the logged line number is that of the failed
// check.
void logFailure(const std::string& message, std::source_location where = std::source_location::current()) {
    ZrLog({message}, ZrLogStyle::failure(), where.file_name(), "unpack(_:)", static_cast<int>(where.line()));
}

}  // namespace

std::vector<std::uint8_t> ZrResourceCodec::combine(const std::uint8_t* bytes, std::size_t length, const Key& key) {
    std::vector<std::uint8_t> out(length);
    // For example, 0x41 at position 17 with key[1] = 0x02 gives 0x41 ^ 0x11 ^ 0x02 = 0x52.
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>(bytes[i] ^ (i & 0xFF) ^ key[i % key.size()]);
    return out;
}

std::string ZrResourceCodec::unpack(const std::string& text) {
    std::optional<NSData> data = zr::base64DecodeData(text);
    if (!data) {
        logFailure("ZrResourceCodec base64字符串:" + text + " 转 data 失败");
        return "";
    }
    const std::vector<std::uint8_t>& bytes = data->vector();
    if (bytes.empty() || bytes[0] != version) {
        logFailure("ZrResourceCodec 读取算法版本 失败");
        return "";
    }
    // Must come before the copy and the subtraction below: shorter data would be read past its end
    // and the unsigned length would wrap. Exactly 17 bytes pass, with an empty body.
    if (bytes.size() < kHeaderLength) {
        logFailure("ZrResourceCodec 格式不正确 失败");
        return "";
    }
    Key key;
    std::copy(bytes.begin() + 1, bytes.begin() + kHeaderLength, key.begin());
    std::vector<std::uint8_t> plain = combine(bytes.data() + kHeaderLength, bytes.size() - kHeaderLength, key);
    std::string result(plain.begin(), plain.end());
    if (!foundation_detail::isValidUTF8(result)) {
        logFailure("ZrResourceCodec 无效的 UTF-8 内容");
        return "";
    }
    return result;
}

std::string ZrResourceCodec::pack(std::string_view plain, const Key& key) {
    std::vector<std::uint8_t> body =
        combine(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), key);
    std::string bytes;
    bytes.reserve(kHeaderLength + body.size());
    bytes.push_back(static_cast<char>(version));
    bytes.append(key.begin(), key.end());
    bytes.append(body.begin(), body.end());
    return zr::base64Encode(bytes);
}

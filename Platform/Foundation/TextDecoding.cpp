/*
 * Turns byte buffers in one of the Unicode encodings into UTF-8 strings, with ICU doing the
 * conversion and the checking. decodeUnicodeText picks the encoding from the leading bytes; UTF-16
 * and UTF-32 go through convertToUTF8, while text taken as UTF-8 is checked by isValidUTF8 and
 * copied unchanged. Bad input gives an empty optional, which differs from the empty string that
 * empty input gives. appendUTF8 stands apart and builds the bytes by hand.
 */
#include "Foundation/TextDecoding.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <vector>

namespace foundation_detail {

bool isValidUTF8(std::string_view text) {
    if (text.empty()) return true;
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    // A dry run with no output buffer: ICU still walks the whole text, so valid text ends in the
    // overflow status, which counts as success here, and malformed text in another error.
    u_strFromUTF8(nullptr, 0, &needed, text.data(), static_cast<int32_t>(text.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

namespace {

std::optional<std::string> convertToUTF8(const char* encoding, const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) return std::string();
    // ICU takes 32-bit lengths. Half the range leaves room for the worst output below, three bytes
    // for each UTF-16 unit.
    if (length > static_cast<std::size_t>(INT32_MAX / 2)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // Stop at the first malformed sequence instead of substituting, so a
    // damaged file is reported rather than silently altered.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Neither UTF-16 nor UTF-32 input yields more units than it has bytes, so one pass is enough.
    std::vector<UChar> units(length + 1);
    int32_t unitCount = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                                      reinterpret_cast<const char*>(bytes), static_cast<int32_t>(length), &status);
    ucnv_close(converter);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
    // A single unit needs at most three UTF-8 bytes, and a surrogate pair four for its two units.
    std::string out(static_cast<std::size_t>(unitCount) * 3 + 1, '\0');
    int32_t written = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, units.data(), unitCount, &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace

std::optional<std::string> decodeUnicodeText(const std::uint8_t* bytes, std::size_t length, bool guessFromZeros) {
    auto startsWith = [&](std::initializer_list<std::uint8_t> prefix) {
        if (length < prefix.size()) return false;
        std::size_t i = 0;
        for (auto b : prefix)
            if (bytes[i++] != b) return false;
        return true;
    };
    // The four-byte marks must be tested before the two-byte ones: FF FE 00 00 also begins with
    // the UTF-16LE mark FF FE.
    if (startsWith({0x00, 0x00, 0xFE, 0xFF})) return convertToUTF8("UTF-32BE", bytes + 4, length - 4);
    if (startsWith({0xFF, 0xFE, 0x00, 0x00})) return convertToUTF8("UTF-32LE", bytes + 4, length - 4);
    if (startsWith({0xEF, 0xBB, 0xBF})) {
        std::string text(reinterpret_cast<const char*>(bytes) + 3, length - 3);
        if (!isValidUTF8(text)) return std::nullopt;
        return text;
    }
    if (startsWith({0xFE, 0xFF})) return convertToUTF8("UTF-16BE", bytes + 2, length - 2);
    if (startsWith({0xFF, 0xFE})) return convertToUTF8("UTF-16LE", bytes + 2, length - 2);
    if (guessFromZeros && length >= 4) {
        // Relies on the text starting with ASCII characters, whose other bytes are zero: 7B 00 22
        // 00 matches the last pattern and is read as UTF-16LE.
        bool z0 = bytes[0] == 0, z1 = bytes[1] == 0, z2 = bytes[2] == 0, z3 = bytes[3] == 0;
        if (z0 && z1 && z2 && !z3) return convertToUTF8("UTF-32BE", bytes, length);
        if (!z0 && z1 && z2 && z3) return convertToUTF8("UTF-32LE", bytes, length);
        if (z0 && !z1 && z2 && !z3) return convertToUTF8("UTF-16BE", bytes, length);
        if (!z0 && z1 && !z2 && z3) return convertToUTF8("UTF-16LE", bytes, length);
    }
    std::string text(reinterpret_cast<const char*>(bytes), length);
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> utf16BigEndianToUTF8(const std::uint8_t* bytes, std::size_t unitCount) {
    // The count is in 16-bit units, so a surrogate pair counts as two.
    return convertToUTF8("UTF-16BE", bytes, unitCount * 2);
}

void appendUTF8(std::string& out, std::uint32_t cp) {
    // Surrogates and values past the Unicode range have no UTF-8 form.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: the top four bits, then two groups of six.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace foundation_detail

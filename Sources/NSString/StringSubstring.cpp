/*
 * Cuts a text at UTF-16 offsets by converting it to an ICU string and back.
 */
#include "NSString/StringSubstring.h"

#include <algorithm>

#include "NSString/UnicodeText.h"

namespace zr {

namespace {

// A negative offset becomes 0, so substringFrom() gives the whole text and substringTo() none of
// it.
int32_t clampOffset(long offset, int32_t length) {
    return static_cast<int32_t>(std::clamp<long>(offset, 0, length));
}

}  // namespace

std::string substring(std::string_view text, NSRange range) {
    icu::UnicodeString u = text::toUnicode(text);
    auto length = static_cast<NSUInteger>(u.length());
    if (range.location >= length) return {};
    // Subtracting avoids an overflow in location + length, and the check above keeps the
    // difference positive: 5 units, location 3 and a huge length give 2.
    NSUInteger count = std::min(range.length, length - range.location);
    return text::toUTF8(u.tempSubString(static_cast<int32_t>(range.location), static_cast<int32_t>(count)));
}

std::string substringFrom(std::string_view text, long offset) {
    icu::UnicodeString u = text::toUnicode(text);
    return text::toUTF8(u.tempSubString(clampOffset(offset, u.length())));
}

std::string substringTo(std::string_view text, long offset) {
    icu::UnicodeString u = text::toUnicode(text);
    return text::toUTF8(u.tempSubString(0, clampOffset(offset, u.length())));
}

}  // namespace zr

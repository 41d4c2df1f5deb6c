/*
 * Decodes UTF-8 one scalar at a time with ICU, to repair a text or to trim control characters from
 * its ends. White space is trimmed through a shared character set instead. The ICU loops check the
 * size before narrowing it to a 32-bit length.
 */
#include "ZrKit/KitText.h"

#include "NSString/StringTrimming.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace zr::detail {

namespace {

// ICU walks texts with 32-bit offsets.
constexpr std::size_t kLargestText = 0x7fffffff;

bool isControlOrFormat(UChar32 c) {
    int type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Drops the scalars at both ends for which `drop` holds. Ill-formed bytes
// count as characters that stay.
template <class Predicate>
std::string trimming(std::string_view text, Predicate drop) {
    if (text.size() > kLargestText) return std::string(text);
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !drop(c)) break;
        start = next;
    }
    int32_t end = length;
    // Going back no further than start means that a text made only of dropped scalars ends with
    // both offsets equal and gives an empty string.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, start, previous, c);
        if (c < 0 || !drop(c)) break;
        end = previous;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

}  // namespace

std::string utf8TextRepairing(std::string_view bytes) {
    if (bytes.size() > kLargestText) return "\xEF\xBF\xBD";
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = static_cast<int32_t>(bytes.size());
    std::string out;
    // Only a first estimate: one bad byte grows to three, so the result can be longer than the
    // input.
    out.reserve(bytes.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // U8_NEXT moves i past an ill-formed sequence as well, so the loop always advances: bytes
        // 61 FF 62 become 61 EF BF BD 62.
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::string trimmingWhitespaceAndNewlines(std::string_view text) {
    const CharacterSet& set = CharacterSet::whitespacesAndNewlines();
    return zr::trimmingSuffixCharacters(zr::trimmingPrefixCharacters(text, set), set);
}

std::string trimmingControlCharacters(std::string_view text) { return trimming(text, isControlOrFormat); }

}  // namespace zr::detail

#include "NSString/UnicodeText.h"

#include <memory>

#include <unicode/brkiter.h>

namespace zr::text {

icu::UnicodeString toUnicode(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

bool isValidUTF8(const void* bytes, std::size_t length) {
    // Well-formed sequences as RFC 3629 tabulates them: the second byte's
    // range depends on the first, which rules out overlong forms, surrogates
    // and values past U+10FFFF.
    const auto* s = static_cast<const uint8_t*>(bytes);
    std::size_t i = 0;
    while (i < length) {
        uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (length - i - 1 < extra) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (std::size_t k = 2; k <= extra; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        }
        i += extra + 1;
    }
    return true;
}

namespace {

std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) return nullptr;
    it->setText(text);
    return it;
}

}  // namespace

std::vector<int32_t> graphemeBoundaries(const icu::UnicodeString& text) {
    std::vector<int32_t> bounds;
    auto it = characterIterator(text);
    if (!it) {
        // Without break rules, fall back to code points.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) bounds.push_back(i);
        bounds.push_back(text.length());
        return bounds;
    }
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) bounds.push_back(b);
    return bounds;
}

int32_t graphemeEnd(const icu::UnicodeString& text, int32_t index) {
    auto it = characterIterator(text);
    if (!it) return text.moveIndex32(index, 1);
    int32_t end = it->following(index);
    return end == icu::BreakIterator::DONE ? text.length() : end;
}

std::vector<std::string> characters(std::string_view utf8) {
    icu::UnicodeString text = toUnicode(utf8);
    std::vector<int32_t> bounds = graphemeBoundaries(text);
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        out.push_back(toUTF8(text.tempSubStringBetween(bounds[i], bounds[i + 1])));
    }
    return out;
}

}  // namespace zr::text

/*
 * Converts between UTF-8 and ICU's UTF-16 strings and cuts text at grapheme boundaries.
 * characters() decodes its input once, collects the boundaries, then encodes the slice between
 * each neighbouring pair back to UTF-8. Each boundary query builds its own root-locale iterator,
 * so nothing is shared between calls.
 */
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

namespace {

std::unique_ptr<icu::BreakIterator> characterIterator(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) return nullptr;
    // The iterator refers to `text` without copying it, so the string must outlive the iterator
    // and stay unmodified.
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
    // following() looks strictly after `index`, so an index in the middle of a cluster still
    // yields that cluster's end.
    int32_t end = it->following(index);
    return end == icu::BreakIterator::DONE ? text.length() : end;
}

std::vector<std::string> characters(std::string_view utf8) {
    icu::UnicodeString text = toUnicode(utf8);
    std::vector<int32_t> bounds = graphemeBoundaries(text);
    std::vector<std::string> out;
    // Offsets 0, 2, 3 give two characters; empty text has the single offset 0 and gives none.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        out.push_back(toUTF8(text.tempSubStringBetween(bounds[i], bounds[i + 1])));
    }
    return out;
}

}  // namespace zr::text

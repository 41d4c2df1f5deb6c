/*
 * Turns a text into Latin letters with ICU transliterators, then reduces the result in a fixed
 * order: marks, then initials or spaces, then case.
 */
#include "NSString/StringPinyin.h"

#include <memory>

#include <unicode/locid.h>
#include <unicode/translit.h>

#include "NSString/UnicodeText.h"

namespace zr {

namespace {

// A transform that cannot be made leaves the text as it was.
void transform(icu::UnicodeString& text, const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance(icu::UnicodeString(id, -1, US_INV), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !t) return;
    t->transliterate(text);
}

std::string firstCharacters(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t space = text.find(' ', start);
        std::size_t end = space == std::string::npos ? text.size() : space;
        // Repeated, leading or trailing spaces give empty stretches, which add nothing: "zhong
        // guo" gives "zg".
        if (end > start) {
            auto chars = text::characters(std::string_view(text).substr(start, end - start));
            if (!chars.empty()) out += chars.front();
        }
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return out;
}

}  // namespace

std::string pinyin(std::string_view text, bool firstChar, bool stripDiacritics, bool removeSpaces, bool lowercased) {
    icu::UnicodeString u = text::toUnicode(text);
    transform(u, "Any-Latin");
    // NFD parts each letter from its marks so that the marks can be removed alone; NFC joins again
    // what remains.
    if (stripDiacritics) transform(u, "NFD; [:Nonspacing Mark:] Remove; NFC");
    std::string result = text::toUTF8(u);
    if (firstChar) {
        result = firstCharacters(result);
    } else if (removeSpaces) {
        std::erase(result, ' ');
    }
    // The root locale keeps the result independent of the user's language; Turkish rules, for one,
    // would turn "I" into a dotless i.
    if (lowercased) result = text::toUTF8(text::toUnicode(result).toLower(icu::Locale::getRoot()));
    return result;
}

}  // namespace zr

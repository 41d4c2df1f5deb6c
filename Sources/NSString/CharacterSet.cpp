#include "NSString/CharacterSet.h"

#include <unicode/uniset.h>

#include "NSString/UnicodeText.h"

namespace {

std::shared_ptr<const icu::UnicodeSet> frozen(icu::UnicodeSet set) {
    auto made = std::make_shared<icu::UnicodeSet>(std::move(set));
    made->freeze();
    return made;
}

std::shared_ptr<const icu::UnicodeSet> fromPattern(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString(pattern, -1, US_INV), status);
    if (U_FAILURE(status)) set.clear();
    return frozen(std::move(set));
}

}  // namespace

CharacterSet::CharacterSet() : set_(frozen(icu::UnicodeSet())) {}

CharacterSet::CharacterSet(std::shared_ptr<const icu::UnicodeSet> set) : set_(std::move(set)) {}

CharacterSet CharacterSet::charactersIn(std::string_view text) {
    icu::UnicodeSet set;
    set.addAll(zr::text::toUnicode(text));
    return CharacterSet(frozen(std::move(set)));
}

CharacterSet CharacterSet::range(char32_t first, char32_t last) {
    icu::UnicodeSet set;
    if (first <= last && last <= 0x10FFFF) set.add(static_cast<UChar32>(first), static_cast<UChar32>(last));
    return CharacterSet(frozen(std::move(set)));
}

const CharacterSet& CharacterSet::whitespaces() {
    static const CharacterSet set(fromPattern("[\\p{Zs}\\u0009]"));
    return set;
}

const CharacterSet& CharacterSet::whitespacesAndNewlines() {
    // The whitespace set's tabulation belongs here too: a trim of white
    // space and line ends must not stop at a tab that a trim of white space
    // alone would remove.
    static const CharacterSet set(fromPattern("[\\p{Z}\\u0009-\\u000D\\u0085]"));
    return set;
}

bool CharacterSet::contains(char32_t scalar) const {
    return scalar <= 0x10FFFF && set_->contains(static_cast<UChar32>(scalar));
}

CharacterSet CharacterSet::united(const CharacterSet& other) const {
    // Copies of a frozen set stay frozen; start from a thawed one.
    icu::UnicodeSet set;
    set.addAll(*set_);
    set.addAll(*other.set_);
    return CharacterSet(frozen(std::move(set)));
}

CharacterSet CharacterSet::inverted() const {
    icu::UnicodeSet set;
    set.addAll(*set_);
    set.complement();
    return CharacterSet(frozen(std::move(set)));
}

#pragma once
// A set of Unicode scalars, as the platform's character sets are; the two
// predefined sets the trimming operations use are built in.

#include <memory>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class UnicodeSet;
U_NAMESPACE_END

class CharacterSet {
public:
    // The empty set.
    CharacterSet();
    // Every scalar of the given text.
    static CharacterSet charactersIn(std::string_view text);
    // The scalars from `first` to `last`, both included.
    static CharacterSet range(char32_t first, char32_t last);
    // Unicode general category Zs plus the character tabulation U+0009.
    static const CharacterSet& whitespaces();
    // The whitespace set plus the line ends: Unicode general category Z*,
    // U+0009 to U+000D and U+0085.
    static const CharacterSet& whitespacesAndNewlines();

    bool contains(char32_t scalar) const;
    CharacterSet united(const CharacterSet& other) const;
    CharacterSet inverted() const;

private:
    explicit CharacterSet(std::shared_ptr<const icu::UnicodeSet> set);
    // Frozen, so that one set can be shared by any number of threads.
    std::shared_ptr<const icu::UnicodeSet> set_;
};

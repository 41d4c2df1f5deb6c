#pragma once
// A set of Unicode scalars over the platform's character set; the two
// predefined sets the trimming operations use are built in.

#include <string_view>

#include "Foundation/NSCharacterSet.h"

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
    explicit CharacterSet(NSCharacterSet set) : set_(std::move(set)) {}
    // The platform's set underneath; immutable, so shared freely by threads.
    NSCharacterSet set_;
};

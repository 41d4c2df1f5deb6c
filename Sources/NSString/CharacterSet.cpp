#include "NSString/CharacterSet.h"

CharacterSet::CharacterSet() = default;

CharacterSet CharacterSet::charactersIn(std::string_view text) {
    return CharacterSet(NSCharacterSet::characterSetWithCharactersInString(text));
}

CharacterSet CharacterSet::range(char32_t first, char32_t last) {
    if (first > last || last > 0x10FFFF) return CharacterSet();
    return CharacterSet(NSCharacterSet::characterSetWithRange(first, last - first + 1));
}

// Made once and never destroyed, like the platform's sets they wrap.
const CharacterSet& CharacterSet::whitespaces() {
    static const CharacterSet& set = *new CharacterSet(NSCharacterSet::whitespaceCharacterSet());
    return set;
}

const CharacterSet& CharacterSet::whitespacesAndNewlines() {
    // The platform's set holds the tabulation too: a trim of white space and
    // line ends must not stop at a tab that a trim of white space alone
    // would remove.
    static const CharacterSet& set = *new CharacterSet(NSCharacterSet::whitespaceAndNewlineCharacterSet());
    return set;
}

bool CharacterSet::contains(char32_t scalar) const { return set_.characterIsMember(scalar); }

CharacterSet CharacterSet::united(const CharacterSet& other) const {
    return CharacterSet(set_.setByFormingUnionWithCharacterSet(other.set_));
}

CharacterSet CharacterSet::inverted() const { return CharacterSet(set_.invertedSet()); }

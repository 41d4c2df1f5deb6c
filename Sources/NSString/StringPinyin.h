#pragma once
// Transliteration of a text into Latin letters (Han into Hanyu Pinyin).

#include <string>
#include <string_view>

namespace zr {

// Latin transliteration; then, as asked: tone marks and accents removed;
// only the first character of each space-separated syllable kept (which
// makes `removeSpaces` moot) or the spaces removed; lower case.
std::string pinyin(std::string_view text, bool firstChar, bool stripDiacritics, bool removeSpaces, bool lowercased);

}  // namespace zr

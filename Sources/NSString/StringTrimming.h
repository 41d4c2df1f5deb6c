#pragma once
// Leading and trailing trims of a text by a character set. A leading trim
// starts its result at a scalar; a trailing trim ends it on a whole
// user-perceived character.

#include <string>
#include <string_view>

#include "NSString/CharacterSet.h"

namespace zr {

std::string trimmingPrefixCharacters(std::string_view text, const CharacterSet& set);
std::string trimmingSuffixCharacters(std::string_view text, const CharacterSet& set);
std::string trimmingPrefixWhitespace(std::string_view text);
std::string trimmingSuffixWhitespace(std::string_view text);
// Drops trailing white space and line ends; leading white space stays.
std::string trimmingSuffixWhitespaceAndNewline(std::string_view text);

}  // namespace zr

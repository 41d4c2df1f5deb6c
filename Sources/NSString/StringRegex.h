#pragma once
// Regular-expression match ranges over a text, in UTF-16 units.

#include <string_view>
#include <vector>

#include "NSString/NSRange.h"

// The platform's regular-expression options, by their raw values.
enum class NSRegularExpressionOptions : unsigned {
    none = 0,
    caseInsensitive = 1 << 0,
    allowCommentsAndWhitespace = 1 << 1,
    ignoreMetacharacters = 1 << 2,
    dotMatchesLineSeparators = 1 << 3,
    anchorsMatchLines = 1 << 4,
    useUnixLineSeparators = 1 << 5,
    useUnicodeWordBoundaries = 1 << 6,
};

constexpr NSRegularExpressionOptions operator|(NSRegularExpressionOptions a, NSRegularExpressionOptions b) {
    return static_cast<NSRegularExpressionOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

namespace zr {

// For every match, in order, the ranges of groups 0..n (a group that took no
// part gives {NSNotFound, 0}), as one flat list. A pattern that does not
// compile gives the empty list.
std::vector<NSRange> match(std::string_view text, std::string_view pattern,
                           NSRegularExpressionOptions options = NSRegularExpressionOptions::none);
// The non-overlapping occurrences of `part` taken literally, left to right.
std::vector<NSRange> rangesOf(std::string_view text, std::string_view part);

}  // namespace zr

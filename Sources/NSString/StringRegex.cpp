/*
 * Finds regular-expression matches with ICU and reports them as UTF-16 ranges. match() turns the
 * options into ICU flags, compiles the pattern and walks the matches, with groupRange() reading
 * each group; rangesOf() takes the same path with the literal flag set.
 */
#include "NSString/StringRegex.h"

#include <memory>

#include <unicode/regex.h>

#include "NSString/UnicodeText.h"

namespace zr {

namespace {

// The bits must be mapped one by one because the two sets of values differ: caseInsensitive is 1
// here and 2 in ICU.
uint32_t icuFlags(NSRegularExpressionOptions options) {
    auto has = [options](NSRegularExpressionOptions o) {
        return (static_cast<unsigned>(options) & static_cast<unsigned>(o)) != 0;
    };
    uint32_t flags = 0;
    if (has(NSRegularExpressionOptions::caseInsensitive)) flags |= UREGEX_CASE_INSENSITIVE;
    if (has(NSRegularExpressionOptions::allowCommentsAndWhitespace)) flags |= UREGEX_COMMENTS;
    if (has(NSRegularExpressionOptions::ignoreMetacharacters)) flags |= UREGEX_LITERAL;
    if (has(NSRegularExpressionOptions::dotMatchesLineSeparators)) flags |= UREGEX_DOTALL;
    if (has(NSRegularExpressionOptions::anchorsMatchLines)) flags |= UREGEX_MULTILINE;
    if (has(NSRegularExpressionOptions::useUnixLineSeparators)) flags |= UREGEX_UNIX_LINES;
    if (has(NSRegularExpressionOptions::useUnicodeWordBoundaries)) flags |= UREGEX_UWORD;
    return flags;
}

NSRange groupRange(const icu::RegexMatcher& matcher, int32_t group) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t start = matcher.start(group, status);
    int32_t end = matcher.end(group, status);
    // ICU gives -1 as the start of a group that took no part in the match.
    if (U_FAILURE(status) || start < 0 || end < start) return NSRange{NSNotFound, 0};
    return NSRange{static_cast<NSUInteger>(start), static_cast<NSUInteger>(end - start)};
}

}  // namespace

std::vector<NSRange> match(std::string_view text, std::string_view pattern, NSRegularExpressionOptions options) {
    std::vector<NSRange> ranges;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(zr::text::toUnicode(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled) return ranges;
    // Needs a name and must outlive the matcher, which refers to this string and does not copy it.
    icu::UnicodeString subject = zr::text::toUnicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return ranges;
    // An error in mid-search ends the loop, and the ranges found up to then are returned.
    while (matcher->find(status) && U_SUCCESS(status)) {
        // groupCount() leaves out group 0, hence "<=". A pattern with two groups adds three ranges
        // a match, so group g of match m is at index 3 * m + g.
        for (int32_t group = 0; group <= matcher->groupCount(); ++group) ranges.push_back(groupRange(*matcher, group));
    }
    return ranges;
}

std::vector<NSRange> rangesOf(std::string_view text, std::string_view part) {
    // The part goes in as it is: under literal matching an escaped pattern
    // would have to match its own backslashes.
    return match(text, part, NSRegularExpressionOptions::ignoreMetacharacters);
}

}  // namespace zr

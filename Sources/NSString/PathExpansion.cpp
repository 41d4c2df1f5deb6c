/*
 * Quotes a text for a shell and expands shell-like text into paths. parseFilePaths lets
 * shell_words::split do the parsing, keeps plain words as they are, sends wildcard words through
 * match, and finally cuts the values into lines. It is all or nothing: one bad word empties the
 * whole result.
 */
#include "NSString/PathExpansion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <glob.h>

#include "Foundation/TextDecoding.h"
#include "NSString/ShellWords.h"

namespace zr {

std::string shellFilePath(std::string_view text) {
    if (text.empty()) return "''";
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and opens them again: it's becomes
            // 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

namespace {

enum class MatchResult { matched, noMatch, failed };

// Appends matches to `out` only on success, so values from earlier words stay in front in word
// order.
MatchResult match(const std::string& pattern, std::vector<std::string>& out) {
    glob_t found{};
    int status = glob(pattern.c_str(), 0, nullptr, &found);
    MatchResult result = MatchResult::matched;
    if (status == 0) {
        for (std::size_t i = 0; i < found.gl_pathc; ++i) out.emplace_back(found.gl_pathv[i]);
    } else if (status == GLOB_NOMATCH) {
        result = MatchResult::noMatch;
    } else {
        // Only resource failures get here: the expansion could not be done.
        const char* reason = status == GLOB_NOSPACE ? std::strerror(ENOMEM) : std::strerror(EIO);
        std::printf("parseFilePaths error: %s\n", reason);
        std::fflush(stdout);
        result = MatchResult::failed;
    }
    globfree(&found);
    return result;
}

}  // namespace

std::vector<std::string> parseFilePaths(std::string_view text) {
    auto words = shell_words::split(text);
    if (!words) return {};
    std::vector<std::string> values;
    for (const auto& word : *words) {
        if (!word.hasWildcard()) {
            // Taken without checking that such a path exists.
            values.push_back(word.text);
        } else if (match(word.pattern(), values) != MatchResult::matched) {
            return {};
        }
    }
    // One entry per line of the printed words: a value with a line feed in
    // it gives two entries, empty ones none.
    std::vector<std::string> paths;
    for (const auto& value : values) {
        // File names on disk can hold arbitrary bytes, so matches need this check too.
        if (!foundation_detail::isValidUTF8(value)) return {};
        std::size_t start = 0;
        // For "a\n\nb" the pieces start at 0, 2 and 3; the middle one is empty and dropped. The
        // last `end` is the size, so `start` passes it and the loop stops.
        while (start <= value.size()) {
            std::size_t end = value.find('\n', start);
            if (end == std::string::npos) end = value.size();
            if (end > start) paths.push_back(value.substr(start, end - start));
            start = end + 1;
        }
    }
    return paths;
}

}  // namespace zr

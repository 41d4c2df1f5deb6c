#pragma once
// Shell words as typed at a prompt, expanded without running anything:
// quoting and escapes removed, a leading tilde and plain variable references
// replaced. Wildcards are left for the caller to match.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zr::shell_words {

struct Word {
    std::string text;
    // Per byte of `text`: true for an unquoted "*", "?", "[" or "]" typed by
    // the user, which act as pattern characters. Quoted characters and the
    // results of expansions never do.
    std::vector<bool> wildcard;

    // True when the word is a pattern to match: it has an unquoted "*", "?"
    // or "[".
    bool hasWildcard() const;
    // The word as a glob(3) pattern: literal characters escaped.
    std::string pattern() const;
};

// The words of `text`, or none when the text is malformed (an open quote, a
// trailing backslash, an unknown user after a tilde) or asks for more than
// these expansions: command, process or arithmetic substitution, special
// parameters, parameter operators, or an unquoted command separator, pipe,
// redirection, background sign or subshell.
std::optional<std::vector<Word>> split(std::string_view text);

}  // namespace zr::shell_words

#pragma once
// Texts written the way one types paths at a shell prompt: quoting a path
// for a POSIX shell, and expanding typed paths into the paths they name.

#include <string>
#include <string_view>
#include <vector>

namespace zr {

// The text as one single-quoted POSIX shell word: '' for the empty text,
// each single quote written as '\''.
std::string shellFilePath(std::string_view text);

// The paths that `text` names as shell words: quotes and escapes removed, a
// leading tilde and plain $NAME / ${NAME} references expanded (values are
// neither split nor matched), wildcard words replaced by their matches in
// sorted order. The expansion happens in this process and never runs
// anything: a text asking for a command, process or arithmetic substitution,
// or holding an unquoted separator, pipe or redirection, gives the empty
// list, as do a malformed text and a wildcard word without matches. Values
// holding line feeds come back split at them; empty entries are dropped.
std::vector<std::string> parseFilePaths(std::string_view text);

}  // namespace zr

#pragma once
// File-path operations on texts and their conversions into URLs, as the
// platform's string class gives them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSURL.h"

namespace zr {

// The last component's extension without the dot; empty when there is none.
std::string pathExtension(std::string_view path);
// The last component, trailing separators ignored; the root stays "/".
std::string lastPathComponent(std::string_view path);
// The path without the last component's extension and its dot.
std::string deletingPathExtension(std::string_view path);
// The path without its last component; the root stays the root, a lone name
// gives the empty text.
std::string deletingLastPathComponent(std::string_view path);
// The components in order; leading and trailing separators are components.
std::vector<std::string> pathComponents(std::string_view path);
// The standardized path with the symbolic links of existing items resolved.
std::string resolvingSymlinksInPath(std::string_view path);
// Leading tilde expanded, "." and empty components dropped, ".." resolved in
// absolute paths, trailing separator removed: the same item as a plain path.
std::string standardizingPath(std::string_view path);
// The path and the component joined by exactly one separator.
std::string appendingPathComponent(std::string_view path, std::string_view component);
// The path, a dot and the extension; none where the platform gives none.
std::optional<std::string> appendingPathExtension(std::string_view path, std::string_view extension);

// A file URL of the path; a relative path is taken from the current folder.
NSURLPtr fileUrl(std::string_view path);
// The URL of a URL text, or null when the text is not a valid URL.
NSURLPtr url(std::string_view text);

}  // namespace zr

#pragma once
// File paths as "file://" URL texts and back, for the URL-returning calls of
// bundles and user defaults.

#include <optional>
#include <string>
#include <string_view>

namespace foundation_detail {

// "file://" and the absolute path, percent-encoded; folders end in "/".
std::string fileURLFromPath(std::string_view path, bool isDirectory);
// The path of a "file://" URL (percent escapes decoded); none for another
// scheme or a malformed escape. A text without a scheme is taken as a path.
std::optional<std::string> pathFromFileURL(std::string_view url);
// True when the text starts with a URL scheme ("https:", "file:").
bool hasURLScheme(std::string_view text);

}  // namespace foundation_detail

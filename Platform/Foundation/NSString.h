#pragma once
// The platform string class's path and percent-escape methods, as free
// functions on UTF-8 texts: NSString::lastPathComponent(path) stands for
// [path lastPathComponent]. The receiver always comes first.
//
// Path syntax: components separated by "/", an optional leading "~" or
// "~user" for a home folder, an extension after the last "." of the last
// component (a name that only starts with "." has none).
//
// Linux has no "/private" folder, so standardizing never adds or removes a
// "/private" prefix; and ".." in an absolute path is resolved by dropping
// the component before it, without consulting the file system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NSCharacterSet;

namespace NSString {

// "/tmp/scratch.tiff" -> "scratch.tiff"; "/tmp/" -> "tmp"; "/" -> "/".
std::string lastPathComponent(std::string_view path);
// "/tmp/scratch.tiff" -> "tiff"; "/tmp/" and ".tiff" -> "".
std::string pathExtension(std::string_view path);
// "/tmp/scratch.tiff" -> "/tmp/scratch"; "scratch..tiff" -> "scratch.";
// ".tiff" -> ".tiff"; "/tmp/" -> "/tmp"; "/" -> "/".
std::string stringByDeletingPathExtension(std::string_view path);
// "/tmp/scratch.tiff" -> "/tmp"; "/tmp/lock/" -> "/tmp"; "/tmp" -> "/";
// "/" -> "/"; "scratch.tiff" -> "".
std::string stringByDeletingLastPathComponent(std::string_view path);
// "tmp/scratch" -> [tmp, scratch]; "/tmp/scratch/" -> [/, tmp, scratch, /].
// Empty components between separators are dropped.
std::vector<std::string> pathComponents(std::string_view path);
// The inverse of pathComponents: [/, tmp, x] -> "/tmp/x".
std::string pathWithComponents(const std::vector<std::string>& components);
// Joined by exactly one separator, redundant and trailing separators removed:
// "/tmp/" + "scratch.tiff" -> "/tmp/scratch.tiff"; "" + "x" -> "x".
std::string stringByAppendingPathComponent(std::string_view path, std::string_view component);
// "/tmp/scratch.old" + "tiff" -> "/tmp/scratch.old.tiff"; "/tmp/" + "tiff" ->
// "/tmp.tiff". None for an empty path, the root, a lone "~" or an extension
// holding "/".
std::optional<std::string> stringByAppendingPathExtension(std::string_view path, std::string_view extension);
// A leading "~" (the current user's home) or "~user" (that user's home from
// the user database) replaced; an unknown user leaves the text unchanged.
std::string stringByExpandingTildeInPath(std::string_view path);
// The current user's home folder at the start replaced by "~".
std::string stringByAbbreviatingWithTildeInPath(std::string_view path);
// Tilde expanded, empty and "." components and the trailing separator
// removed, ".." resolved in absolute paths (kept in relative ones).
std::string stringByStandardizingPath(std::string_view path);
// The standardized path with every symbolic link of an existing item
// resolved; relative paths are only standardized.
std::string stringByResolvingSymlinksInPath(std::string_view path);
// Starts with "/" or "~".
bool isAbsolutePath(std::string_view path);

// Every UTF-8 character outside `allowed` written as %XX escapes of its
// bytes (upper-case hex). None when the text is not valid UTF-8.
std::optional<std::string> stringByAddingPercentEncodingWithAllowedCharacters(std::string_view text,
                                                                              const NSCharacterSet& allowed);
// Every %XX escape decoded. None when an escape is malformed or the result
// is not valid UTF-8.
std::optional<std::string> stringByRemovingPercentEncoding(std::string_view text);

}  // namespace NSString

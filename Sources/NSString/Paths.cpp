/*
 * Hands each path operation straight to the static functions of NSString and NSURL, with no checks
 * or state of its own, so edge cases are decided there.
 */
#include "NSString/Paths.h"

#include "Foundation/NSString.h"

namespace zr {

std::string pathExtension(std::string_view path) { return NSString::pathExtension(path); }

std::string lastPathComponent(std::string_view path) { return NSString::lastPathComponent(path); }

std::string deletingPathExtension(std::string_view path) { return NSString::stringByDeletingPathExtension(path); }

std::string deletingLastPathComponent(std::string_view path) {
    return NSString::stringByDeletingLastPathComponent(path);
}

std::vector<std::string> pathComponents(std::string_view path) { return NSString::pathComponents(path); }

std::string resolvingSymlinksInPath(std::string_view path) { return NSString::stringByResolvingSymlinksInPath(path); }

std::string standardizingPath(std::string_view path) { return NSString::stringByStandardizingPath(path); }

std::string appendingPathComponent(std::string_view path, std::string_view component) {
    return NSString::stringByAppendingPathComponent(path, component);
}

// The optional is passed through as it comes, so callers must test it before use.
std::optional<std::string> appendingPathExtension(std::string_view path, std::string_view extension) {
    return NSString::stringByAppendingPathExtension(path, extension);
}

// The view need not be null-terminated, because an owned string is built from it.
NSURLPtr fileUrl(std::string_view path) { return NSURL::fileURLWithPath(std::string(path)); }

// Expects URL text, where fileUrl expects a path; the null for invalid text reaches the caller.
NSURLPtr url(std::string_view text) { return NSURL::URLWithString(text); }

}  // namespace zr

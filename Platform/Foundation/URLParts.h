#pragma once
// URL texts taken apart into their RFC 3986 components and put together
// again: the record behind NSURL and NSURLComponents, and the escaping
// helpers they share. Components are kept exactly as written, escapes
// included, so that recomposing gives back the text.

#include <optional>
#include <string>
#include <string_view>

struct URLParts {
    std::optional<std::string> scheme;
    bool hasAuthority = false;  // "//" followed
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;  // IP literals with their brackets
    std::optional<std::string> port;  // digits as written; may be empty
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    std::string string() const;
};

// The components of a URL or relative reference that RFC 3986 accepts; none
// for the empty text, a malformed one, or a port beyond 32 bits.
std::optional<URLParts> parseURL(std::string_view text);
// A reference resolved against an absolute base URL (RFC 3986 section 5).
std::optional<std::string> resolveURL(std::string_view reference, std::string_view base);
// RFC 3986 dot-segment removal for paths that start with "/"; in relative
// paths "." segments go and "x/.." pairs cancel, leading ".." stay.
std::string removeDotSegments(std::string_view path);

// %XX escapes decoded byte for byte (file names need not be UTF-8); none
// for a malformed escape.
std::optional<std::string> percentDecodeBytes(std::string_view text);

class NSCharacterSet;
// Every byte that is not an ASCII member of `allowed` written as %XX; works
// on any bytes (file names need not be UTF-8).
std::string percentEncodeBytes(std::string_view text, const NSCharacterSet& allowed);

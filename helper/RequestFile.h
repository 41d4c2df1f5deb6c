#pragma once
// Reading the request file that the console user wrote for the root
// helper, without letting that user steer the read.

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

// A path is at most a few thousand bytes; anything longer is no request.
inline constexpr std::size_t kRequestFileLimit = 16 * 1024;

// The whole file as UTF-8 text, when it is a regular file owned by `owner`
// of at most kRequestFileLimit bytes (see readBoundedRegularFileAt). None
// otherwise, at once: nothing here can block on what the path names.
std::optional<std::string> readRequestFile(const std::string& path, uid_t owner);

#pragma once
// Reading a request file that another user's program wrote for the root
// helper, without letting that user steer the read.

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

// A path is at most a few thousand bytes; anything longer is no request.
inline constexpr std::size_t kRequestFileLimit = 16 * 1024;

// The whole file as UTF-8 text, when it is a regular file (a final symbolic
// link is not followed, a pipe or device is never waited on) owned by
// `owner`, at most kRequestFileLimit bytes long. None otherwise.
std::optional<std::string> readRequestFile(const std::string& path, uid_t owner);

#pragma once
// Reading a file that another user named or wrote for the root helper,
// without letting that user steer the read.

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

// A path is at most a few thousand bytes; anything longer is no request.
inline constexpr std::size_t kRequestFileLimit = 16 * 1024;

// The whole file, when it is a regular file (a final symbolic link is not
// followed, a pipe, socket or device is never waited on nor read) of at
// most `limit` bytes, owned by `owner` when one is given. None otherwise,
// at once: nothing here can block on what the path names.
std::optional<std::string> readBoundedRegularFile(const std::string& path, std::size_t limit,
                                                  std::optional<uid_t> owner = std::nullopt);

// The whole file as UTF-8 text, when it is a regular file owned by `owner`
// of at most kRequestFileLimit bytes (see readBoundedRegularFile).
std::optional<std::string> readRequestFile(const std::string& path, uid_t owner);

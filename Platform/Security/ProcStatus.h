#pragma once
// Reading another process's /proc/<pid>/status: its "Name:\tvalue..." lines.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Everything `fd` holds, or none when it holds more than `limit` bytes or
// cannot be read.
std::optional<std::string> readProcText(int fd, std::size_t limit);

// The status file of `pid` as it reads now.
std::optional<std::string> readProcStatus(pid_t pid);

// The `index`-th blank-separated number of the line `name` of a status
// text (Uid and Gid: real, effective, saved, file system).
std::optional<std::uint64_t> procStatusField(std::string_view status, std::string_view name, int index = 0);

// How many values the line `name` holds (NSpid: one per pid namespace the
// process lives in, from the one /proc belongs to down to its own).
std::optional<std::size_t> procStatusFieldCount(std::string_view status, std::string_view name);

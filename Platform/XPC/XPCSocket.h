#pragma once
// Unix stream sockets for XPC: connecting to and listening on a service's
// path, taking over a socket that systemd passed in, and whole-buffer reads
// and writes.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Foundation/FileStat.h"

// A socket connected to `path`, or an empty descriptor with the reason.
UniqueFd connectXPCSocket(const std::string& path, std::string* error);
// A listening socket bound at `path` (folders created 0755, a stale socket
// left by an earlier run replaced, anything else at the path left alone)
// with the socket file's mode set to `mode`.
UniqueFd listenXPCSocket(const std::string& path, mode_t mode, std::string* error);
// The listening Unix stream socket that systemd socket activation handed to
// this process, if any (the activation variables are cleared, so children
// do not take it for theirs).
UniqueFd adoptActivatedXPCSocket();

// Sends every byte (MSG_NOSIGNAL: a closed peer is an error, not a signal).
bool sendAllBytes(int fd, const std::uint8_t* bytes, std::size_t length);
// Reads exactly `length` bytes; false on end of stream or error.
bool readAllBytes(int fd, std::uint8_t* bytes, std::size_t length);

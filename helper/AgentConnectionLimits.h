#pragma once
// What the helper lets the connections of its callers cost it. Any local
// user's program that is admitted can open connections, send what it likes
// and never read a reply; what that holds of the helper stays small.

#include <unistd.h>

#include <algorithm>

#include "XPC/XPCConnectionLimits.h"
#include "helper/XPCProtocolInterface.h"

namespace agent {

// A caller that reads its replies keeps next to nothing waiting; this holds
// some fifteen hundred small replies for one that is slow to (and a reply
// that finds nothing waiting may wait whatever its size).
inline constexpr std::size_t kMaximumQueuedBytes = 64 * 1024;

// Room for the largest call arriving and a full queue while every other
// connection the user may hold has its first page of input. The reader
// takes its buffers in whole pages of the system, so the room follows the
// page size: half a megabyte with 4 KiB pages, more with larger pages.
constexpr std::size_t bufferedBytesPerUser(std::size_t pageSize) {
    const auto pages = [pageSize](std::size_t bytes) { return (bytes + pageSize - 1) / pageSize * pageSize; };
    const std::size_t needed = pages(kXPCFrameHeaderSize + xpcprotocol::kLargestCall) + kMaximumQueuedBytes +
                               XPCConnectionLimits{}.maximumConnectionsPerUser * pageSize;
    return std::max<std::size_t>(512 * 1024, needed);
}
static_assert(bufferedBytesPerUser(4096) == 512 * 1024, "a user's connections cost half a megabyte with 4 KiB pages");

inline XPCConnectionLimits connectionLimits(std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    XPCConnectionLimits limits;
    // Nothing longer than the protocol's largest call is a call of ours.
    limits.maximumMessageSize = static_cast<std::uint32_t>(xpcprotocol::kLargestCall);
    limits.maximumQueuedBytes = kMaximumQueuedBytes;
    limits.maximumBufferedBytesPerUser = bufferedBytesPerUser(pageSize);
    return limits;
}

}  // namespace agent

#pragma once
// What the helper lets the connections of its callers cost it. Any local
// user's program that is admitted can open connections, send what it likes
// and never read a reply; what that holds of the helper stays small.

#include "XPC/XPCConnectionLimits.h"
#include "helper/XPCProtocolInterface.h"

namespace agent {

// A caller that reads its replies keeps next to nothing waiting; this holds
// some fifteen hundred small replies for one that is slow to (and a reply
// that finds nothing waiting may wait whatever its size).
inline constexpr std::size_t kMaximumQueuedBytes = 64 * 1024;
// Room for the largest call arriving and a full queue while every other
// connection the user may hold has its first page of input; a user's
// connections together cost the helper half a megabyte at most.
inline constexpr std::size_t kMaximumBufferedBytesPerUser = 512 * 1024;
static_assert(xpcprotocol::kLargestCall + kMaximumQueuedBytes +
                  XPCConnectionLimits{}.maximumConnectionsPerUser * 4096 <
              kMaximumBufferedBytesPerUser);

inline XPCConnectionLimits connectionLimits() {
    XPCConnectionLimits limits;
    // Nothing longer than the protocol's largest call is a call of ours.
    limits.maximumMessageSize = static_cast<std::uint32_t>(xpcprotocol::kLargestCall);
    limits.maximumQueuedBytes = kMaximumQueuedBytes;
    limits.maximumBufferedBytesPerUser = kMaximumBufferedBytesPerUser;
    return limits;
}

}  // namespace agent

// The XPC message decoder on arbitrary bodies: whatever it accepts encodes
// again, and the encoding decodes again.
#include <cstdlib>

#include "XPC/XPCMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto message = decodeXPCMessage(std::span<const std::uint8_t>(data, size));
    if (!message) return 0;
    auto body = encodeXPCMessage(*message);
    if (!body || !decodeXPCMessage(*body)) std::abort();
    return 0;
}

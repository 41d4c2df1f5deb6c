/*
 * Translates between interface readings and the byte stream of routing messages. Building appends
 * one fixed-size message per reading, 160 bytes each, so two interfaces give 320 bytes; walking
 * steps through such a stream by the length each message states. The built list is remembered per
 * thread for the current sampling scope, which keeps a size query and the fetch after it
 * consistent.
 */
#include "Darwin/RouteMessages.h"

#include <cstring>

#include "Darwin/NetworkInterfaces.h"
#include "Foundation/SamplingScope.h"

namespace Darwin {

bool forEachInterfaceMessage(const void* buffer, std::size_t length,
                             const std::function<void(const if_msghdr2&)>& visit) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::size_t offset = 0;
    constexpr std::size_t kCommonHeader = 4;  // length, version, type
    while (offset < length) {
        std::size_t remaining = length - offset;
        if (remaining < kCommonHeader) return false;
        std::uint16_t messageLength = 0;
        std::memcpy(&messageLength, bytes + offset, sizeof messageLength);
        // The lower bound also keeps the walk moving: a stated length of 0 would otherwise leave
        // offset where it is forever.
        if (messageLength < kCommonHeader || messageLength > remaining) return false;
        // Byte 3 is the type, after the two-byte length and the version. Messages of other types
        // are stepped over by their length.
        if (bytes[offset + 3] == RTM_IFINFO2) {
            if (messageLength < sizeof(if_msghdr2)) return false;
            if_msghdr2 message;
            std::memcpy(&message, bytes + offset, sizeof message);
            visit(message);
        }
        offset += messageLength;
    }
    return true;
}

}  // namespace Darwin

namespace darwin_detail {

namespace {

// Flags both platforms number alike: up, broadcast, loopback,
// point-to-point, running.
constexpr std::uint64_t kSharedFlags = 0x1 | 0x2 | 0x8 | 0x10 | 0x40;

// Fields not set here stay zero from the initialiser. The counters are picked by their
// /proc/net/dev column: 0 to 7 are receive, 8 to 15 transmit, so c[8] is the bytes sent.
void appendMessage(const InterfaceReading& reading, std::vector<std::uint8_t>& out) {
    const std::uint64_t* c = reading.counters;
    Darwin::if_msghdr2 message{};
    message.ifm_msglen = sizeof message;
    message.ifm_version = Darwin::RTM_VERSION;
    message.ifm_type = Darwin::RTM_IFINFO2;
    message.ifm_index = reading.index;
    message.ifm_flags = static_cast<std::int32_t>(reading.flags & kSharedFlags);
    auto& data = message.ifm_data;
    data.ifi_type = reading.kind;
    data.ifi_mtu = reading.mtu;
    data.ifi_ibytes = c[0];
    data.ifi_ipackets = c[1];
    data.ifi_ierrors = c[2];
    data.ifi_iqdrops = c[3];
    data.ifi_imcasts = c[7];
    data.ifi_obytes = c[8];
    data.ifi_opackets = c[9];
    data.ifi_oerrors = c[10];
    data.ifi_collisions = c[13];
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&message);
    out.insert(out.end(), bytes, bytes + sizeof message);
}

}  // namespace

bool buildInterfaceList(std::vector<std::uint8_t>& out) {
    // Callers ask for the size first and then for the list: inside one
    // sampling scope both get the list built at the first question.
    thread_local std::uint64_t builtInScope = 0;
    thread_local std::vector<std::uint8_t> built;
    const std::uint64_t scope = SamplingScope::current();
    // Scope 0 means no sampling scope, so nothing is reused or stored and the list is built anew.
    if (scope != 0 && scope == builtInScope) {
        out.assign(built.begin(), built.end());
        return true;
    }
    out.clear();
    if (!ReadNetworkInterfaces([&out](const InterfaceReading& reading) { appendMessage(reading, out); })) {
        // Forgets the stored list, so a later call in this scope tries the files again.
        builtInScope = 0;
        return false;
    }
    if (scope != 0) {
        built.assign(out.begin(), out.end());
        builtInScope = scope;
    }
    return true;
}

}  // namespace darwin_detail

#pragma once
// The network interfaces of /proc/net/dev with their counters and the
// attributes of /sys/class/net/<name> that the interface list reports.
// What an interface keeps for its life (index, kind) is read when it first
// appears and again only when its attribute files were replaced (the
// interface went away and came back under its name); flags and MTU are
// read from descriptors kept open for as long as the interface is listed.
// Interfaces that leave the list are forgotten with their descriptors.
// Safe from any thread; snapshots are taken one at a time.

#include <cstdint>
#include <functional>
#include <string_view>

namespace darwin_detail {

struct InterfaceReading {
    std::string_view name;
    std::uint16_t index = 0;
    std::uint8_t kind = 0;   // Darwin::IFT_*
    std::uint64_t flags = 0;  // the kernel's flags, unmasked
    std::uint32_t mtu = 0;
    // rx bytes, packets, errs, drop, fifo, frame, compressed, multicast,
    // then tx bytes, packets, errs, drop, fifo, colls, carrier, compressed
    std::uint64_t counters[16] = {};
};

// Calls `visit` once per interface, in the order of /proc/net/dev; false
// when that file cannot be read. The reading's name is valid during the call.
bool ReadNetworkInterfaces(const std::function<void(const InterfaceReading&)>& visit);

}  // namespace darwin_detail

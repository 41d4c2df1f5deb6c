#pragma once
// The routing socket's interface list (NET_RT_IFLIST2): one RTM_IFINFO2
// message per network interface with its 64-bit counters, built from
// /proc/net/dev and /sys/class/net (NetworkInterfaces.h), and a walk over
// such a buffer that checks every length before it trusts it.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Linux names its netlink family PF_ROUTE too; here PF_ROUTE is the routing
// socket family of the platform (Darwin::PF_ROUTE). Linux code says
// PF_NETLINK.
#undef PF_ROUTE

namespace Darwin {

inline constexpr int PF_ROUTE = 17;
inline constexpr int NET_RT_IFLIST2 = 6;
inline constexpr std::uint8_t RTM_IFINFO2 = 0x12;
inline constexpr std::uint8_t RTM_VERSION = 5;

// Interface kinds (ifi_type). Ethernet includes Wi-Fi. Virtual Ethernet
// devices (bridges, veth pairs, taps) are "other": their traffic also
// passes a physical port, where it is counted once.
inline constexpr std::uint8_t IFT_OTHER = 0x01;
inline constexpr std::uint8_t IFT_ETHER = 0x06;
inline constexpr std::uint8_t IFT_PPP = 0x17;
inline constexpr std::uint8_t IFT_LOOP = 0x18;

struct timeval32 {
    std::int32_t tv_sec;
    std::int32_t tv_usec;
};

struct if_data64 {
    std::uint8_t ifi_type;
    std::uint8_t ifi_typelen;
    std::uint8_t ifi_physical;
    std::uint8_t ifi_addrlen;
    std::uint8_t ifi_hdrlen;
    std::uint8_t ifi_recvquota;
    std::uint8_t ifi_xmitquota;
    std::uint8_t ifi_unused1;
    std::uint32_t ifi_mtu;
    std::uint32_t ifi_metric;
    std::uint64_t ifi_baudrate;
    std::uint64_t ifi_ipackets;
    std::uint64_t ifi_ierrors;
    std::uint64_t ifi_opackets;
    std::uint64_t ifi_oerrors;
    std::uint64_t ifi_collisions;
    std::uint64_t ifi_ibytes;
    std::uint64_t ifi_obytes;
    std::uint64_t ifi_imcasts;
    std::uint64_t ifi_omcasts;
    std::uint64_t ifi_iqdrops;
    std::uint64_t ifi_noproto;
    std::uint32_t ifi_recvtiming;
    std::uint32_t ifi_xmittiming;
    timeval32 ifi_lastchange;
};

struct if_msghdr2 {
    std::uint16_t ifm_msglen;
    std::uint8_t ifm_version;
    std::uint8_t ifm_type;
    std::int32_t ifm_addrs;
    std::int32_t ifm_flags;
    std::uint16_t ifm_index;
    std::int32_t ifm_snd_len;
    std::int32_t ifm_snd_maxlen;
    std::int32_t ifm_snd_drops;
    std::int32_t ifm_timer;
    if_data64 ifm_data;
};

// Walks the messages of an interface-list buffer in order and hands every
// RTM_IFINFO2 message to `visit` (copied, so the buffer need not be
// aligned). Stops and returns false at a message whose length is shorter
// than its header or runs past the end of the buffer.
bool forEachInterfaceMessage(const void* buffer, std::size_t length,
                             const std::function<void(const if_msghdr2&)>& visit);

}  // namespace Darwin

namespace darwin_detail {
// Builds the interface list into `out` (replacing its contents); false when
// /proc/net/dev cannot be read. Inside a sampling scope every call on the
// thread gives the list its first call in the scope built.
bool buildInterfaceList(std::vector<std::uint8_t>& out);
}  // namespace darwin_detail

#include "Darwin/RouteMessages.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "Darwin/KernelFile.h"
#include "Foundation/PlatformSettings.h"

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
        if (messageLength < kCommonHeader || messageLength > remaining) return false;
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

using namespace kernel_text;

constexpr unsigned kArphrdEther = 1;
constexpr unsigned kArphrdPpp = 512;
constexpr unsigned kArphrdLoopback = 772;
// Flags both platforms number alike: up, broadcast, loopback,
// point-to-point, running.
constexpr std::uint64_t kSharedFlags = 0x1 | 0x2 | 0x8 | 0x10 | 0x40;

std::optional<std::uint64_t> interfaceNumber(KernelFileBuffer& buffer, const std::string& folder, const char* file,
                                             int base = 10) {
    auto text = buffer.readPlatformPath(folder + file);
    if (!text) return std::nullopt;
    std::string_view value = trim(*text);
    if (base == 16) {
        if (value.starts_with("0x")) value.remove_prefix(2);
        std::uint64_t result = 0;
        if (value.empty() || value.size() > 16) return std::nullopt;
        for (char c : value) {
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return std::nullopt;
            result = result * 16 + static_cast<std::uint64_t>(digit);
        }
        return result;
    }
    return unsignedNumber(value);
}

std::uint8_t interfaceKind(KernelFileBuffer& buffer, const std::string& folder) {
    auto type = interfaceNumber(buffer, folder, "/type");
    if (!type) return Darwin::IFT_OTHER;
    switch (*type) {
        case kArphrdEther: {
            std::string device = folder + "/device";
            return ::access(device.c_str(), F_OK) == 0 ? Darwin::IFT_ETHER : Darwin::IFT_OTHER;
        }
        case kArphrdPpp:
            return Darwin::IFT_PPP;
        case kArphrdLoopback:
            return Darwin::IFT_LOOP;
        default:
            return Darwin::IFT_OTHER;
    }
}

// One line of /proc/net/dev: "  eth0: 1234 5 0 0 0 0 0 0 5678 6 0 0 0 0 0 0".
bool parseDeviceLine(std::string_view line, std::string_view& name, std::uint64_t counters[16]) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    name = trim(line.substr(0, colon));
    if (name.empty() || name.size() >= 16) return false;
    Fields fields(line.substr(colon + 1));
    for (int i = 0; i < 16; ++i) {
        std::string_view field;
        if (!fields.next(field)) return false;
        auto value = unsignedNumber(field);
        if (!value) return false;
        counters[i] = *value;
    }
    return true;
}

}  // namespace

bool buildInterfaceList(std::vector<std::uint8_t>& out) {
    thread_local KernelFileBuffer devices;
    thread_local KernelFileBuffer attributes;
    out.clear();
    auto text = devices.read("/proc/net/dev");
    if (!text) return false;
    const std::string classFolder = PlatformPath("/sys/class/net/");
    std::string folder;
    Lines lines(*text);
    std::string_view line;
    while (lines.next(line)) {
        std::string_view name;
        std::uint64_t c[16];
        if (!parseDeviceLine(line, name, c)) continue;  // the two heading lines, malformed lines
        folder.assign(classFolder).append(name);
        Darwin::if_msghdr2 message{};
        message.ifm_msglen = sizeof message;
        message.ifm_version = Darwin::RTM_VERSION;
        message.ifm_type = Darwin::RTM_IFINFO2;
        message.ifm_index = static_cast<std::uint16_t>(interfaceNumber(attributes, folder, "/ifindex").value_or(0));
        message.ifm_flags =
            static_cast<std::int32_t>(interfaceNumber(attributes, folder, "/flags", 16).value_or(0) & kSharedFlags);
        auto& data = message.ifm_data;
        data.ifi_type = interfaceKind(attributes, folder);
        data.ifi_mtu = static_cast<std::uint32_t>(interfaceNumber(attributes, folder, "/mtu").value_or(0));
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
    return true;
}

}  // namespace darwin_detail

#pragma once
// Facts about the machine (names, model, processor, memory, cores, serial
// number, hardware UUID, local IPv4 address) and a lookup of its public
// address and rough location from a public IP-information service.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Any.h"

struct ifaddrs;

namespace Device {

struct Core {
    // Physical processor cores.
    int total = 0;
    // No source tells the two kinds apart; always 0.
    int performance = 0;
    int efficiency = 0;
};

// The service's answer, each field as it came.
struct NetworkIp {
    std::string ip;  // never empty
    std::optional<std::string> city;
    std::optional<std::string> region;
    std::optional<std::string> country;
    std::optional<std::string> timezone;
    std::optional<std::string> loc;

    bool operator==(const NetworkIp&) const = default;
};

// Read on first use and kept; empty when the machine does not tell.
const std::string& modelName();
const std::string& modelIdentifier();
const std::string& modelNumber();
const std::string& chip();
std::uint64_t memory();
const Core& core();
const std::string& serialNumber();
const std::string& uuid();

// Read at every call: the machine's display name ("Unknown" when it has
// none) and its IPv4 address on the wired or wireless network (empty when
// there is none).
std::string localizedName();
std::string localIp();

// The last lookup's answer; none before the first and after a failed one.
std::optional<NetworkIp> networkIp();
// Asks the service (setting ZR_PUBLIC_IP_SERVICE, default
// "https://ipinfo.io", path "/json") and returns at once. The answer is
// stored in networkIp() and then handed to `completion`, exactly once, on the
// lookup's own thread.
void updateNetworkIp(std::function<void(const std::optional<NetworkIp>&)> completion = {});
// The service's base URL in force.
std::string publicIpService();

// Registry and sysctl readers behind the facts.
unsigned ioKitPort();
std::optional<Any> ioRegistrySearchProperty(std::string_view serviceName, std::string_view key);
std::optional<Any> ioRegistryProperty(std::string_view serviceName, std::string_view key);
// A registry value as text: a text, or bytes that are UTF-8; trimmed of
// control characters and then of white space and line ends.
std::optional<std::string> string(const std::optional<Any>& from);
std::optional<std::string> sysctlString(const std::string& name);
std::optional<std::int32_t> sysctlInt(const std::string& name);
// A dictionary value as text: a text unchanged, a number's (or boolean's)
// description, bytes that are UTF-8; none otherwise.
std::optional<std::string> textValue(std::string_view key, const Any::Dictionary& in);

}  // namespace Device

namespace zr::detail {
// The address of the last IPv4 entry of `list` on a wired or wireless
// interface; empty when there is none.
std::string localIPv4(const ifaddrs* list);
// Whether an interface name is one of the machine's wired or wireless ports:
// "en0"/"en1" and the names Linux gives them ("en..." and "eth..." for
// Ethernet, "wl..." for Wi-Fi).
bool isNetworkPortName(std::string_view name);
}  // namespace zr::detail

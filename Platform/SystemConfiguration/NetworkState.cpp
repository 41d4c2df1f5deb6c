/*
 * Answers dynamic store keys from live kernel data. A key is matched by prefix and suffix, the
 * interface name is cut out of it, and the reply is built from the route table, the interface's
 * sysfs folder or getifaddrs. Service and interface keys are answered after the interface is found
 * to exist, so an unknown name gives a null value. Since a service is named after its interface,
 * the PrimaryService value of the global key can be put straight into a service key.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "Darwin/KernelFile.h"
#include "Foundation/PlatformSettings.h"
#include "Foundation/SamplingScope.h"
#include "SystemConfiguration/SCDynamicStore.h"

namespace {

using namespace kernel_text;

constexpr std::string_view kServiceSetup = "Setup:/Network/Service/";
constexpr std::string_view kInterfaceState = "State:/Network/Interface/";
// The flag bit of a route that is up; entries without it are passed over.
constexpr std::uint64_t kRouteUp = 0x1;

// Owns its texts, since the fields they come from are views into the read buffer.
struct DefaultRoute {
    std::string interface;
    std::string gateway;
};

// Hexadecimal digits filling the text: exactly eight for a word, one to
// eight for flags.
std::optional<std::uint32_t> hexWord(std::string_view text, bool exactlyEight = true) {
    // Eight digits are the most a 32-bit value can hold, so the shifts below cannot lose any.
    if (exactlyEight ? text.size() != 8 : text.empty() || text.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (d < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(d);
    }
    return value;
}

// The route table prints addresses as the kernel stores them (network
// order read as a little-endian word).
std::string dottedAddress(std::uint32_t word) {
    in_addr address{};
    address.s_addr = htole32(word);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Scans the IPv4 route table once and keeps the best candidate so far. None when the table cannot
// be read or holds no usable default route.
std::optional<DefaultRoute> defaultRoute() {
    // One buffer per thread, so that concurrent callers do not overwrite the text being parsed.
    thread_local KernelFileBuffer buffer;
    // Never destroyed: a worker may still sample while the process exits.
    static KeptFile& routes = *new KeptFile("/proc/net/route");
    auto text = buffer.read(routes);
    if (!text) return std::nullopt;
    std::optional<DefaultRoute> best;
    std::uint64_t bestMetric = 0;
    Lines lines(*text);
    std::string_view line;
    while (lines.next(line)) {
        Fields fields(line);
        std::string_view iface, destination, gateway, flags, metric, mask;
        // The columns are interface, destination, gateway, flags, reference count, use, metric and
        // mask; the two counters are skipped.
        if (!fields.next(iface) || !fields.next(destination) || !fields.next(gateway) || !fields.next(flags) ||
            !fields.skip(2) || !fields.next(metric) || !fields.next(mask))
            continue;
        // The heading line is dropped by these checks, as its column titles are not eight
        // hexadecimal digits. Flags are printed with four digits, such as 0003.
        auto dest = hexWord(destination), m = hexWord(mask), gw = hexWord(gateway),
             f = flags.size() == 4 ? hexWord(flags, false) : std::nullopt;
        auto metricValue = unsignedNumber(metric);
        // A default route has both destination and mask zero. Checking the mask as well keeps out
        // a narrower route that starts at 0.0.0.0.
        if (!dest || !m || !gw || !f || !metricValue || *dest != 0 || *m != 0 || !(*f & kRouteUp)) continue;
        // On equal metrics the earlier entry stays: with metrics 600, 100 and 100 the second route
        // is the answer.
        if (best && *metricValue >= bestMetric) continue;
        best = DefaultRoute{std::string(iface), dottedAddress(*gw)};
        bestMetric = *metricValue;
    }
    return best;
}

enum class Kind { wifi, ethernet, ppp, other };

struct InterfaceFacts {
    bool exists = false;
    Kind kind = Kind::other;
};

// Looks the interface up in sysfs without any caching. A name that does not exist keeps the
// defaults.
InterfaceFacts readInterfaceFacts(const std::string& name) {
    InterfaceFacts facts;
    // The name comes from a caller's key and becomes one path component, so separators and dot
    // names are refused.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return facts;
    const std::string folder = PlatformPath("/sys/class/net/" + name);
    facts.exists = ::access(folder.c_str(), F_OK) == 0;
    if (!facts.exists) return facts;
    // Wireless is tested first because Wi-Fi interfaces also report link type 1 and would
    // otherwise read as Ethernet.
    if (::access((folder + "/wireless").c_str(), F_OK) == 0 || ::access((folder + "/phy80211").c_str(), F_OK) == 0) {
        facts.kind = Kind::wifi;
        return facts;
    }
    KernelFileBuffer buffer;
    auto type = buffer.readPlatformPath(folder + "/type");
    auto number = type ? unsignedNumber(*type) : std::nullopt;
    // An unreadable or unparsable type matches neither number and leaves the kind as other, as
    // does loopback with its 772.
    if (number == 1u) facts.kind = Kind::ethernet;
    if (number == 512u) facts.kind = Kind::ppp;
    return facts;
}

// Whether the interface exists and what kind it is. The keys of one
// service ask about its interface several times: inside a sampling scope
// the first answer serves the rest of the scope.
InterfaceFacts interfaceFacts(const std::string& name) {
    // The remembered answer is per thread and needs no lock. It holds a single name, so asking
    // about another interface in the same scope replaces it.
    thread_local std::uint64_t answeredInScope = 0;
    thread_local std::string answeredName;
    thread_local InterfaceFacts answer;
    const std::uint64_t scope = SamplingScope::current();
    // Scope 0 means no sampling scope is open; then nothing is remembered and each call reads
    // sysfs again.
    if (scope != 0 && scope == answeredInScope && name == answeredName) return answer;
    InterfaceFacts facts = readInterfaceFacts(name);
    if (scope != 0) {
        answeredInScope = scope;
        answeredName = name;
        answer = facts;
    }
    return facts;
}

bool interfaceExists(const std::string& name) { return interfaceFacts(name).exists; }

Kind interfaceKind(const std::string& name) { return interfaceFacts(name).kind; }

// Callers check that the interface exists first; for a missing one the kind would be other and the
// name would simply be echoed.
Any serviceSetup(const std::string& service) {
    switch (interfaceKind(service)) {
        case Kind::wifi:
            return Any::Dictionary{{"UserDefinedName", "Wi-Fi"}};
        case Kind::ethernet:
            return Any::Dictionary{{"UserDefinedName", "Ethernet"}};
        case Kind::ppp:
            return Any::Dictionary{{"UserDefinedName", "PPP"}};
        case Kind::other:
            return Any::Dictionary{{"UserDefinedName", service}};
    }
    // Reached by no named kind; it gives the function a value on every path.
    return Any();
}

// A Wi-Fi interface differs from a wired one in "Hardware" alone, as both have the type
// "Ethernet". Other kinds carry nothing but the device name.
Any interfaceSetup(const std::string& name) {
    Any::Dictionary d{{"DeviceName", name}};
    switch (interfaceKind(name)) {
        case Kind::wifi:
            d["Hardware"] = "AirPort";
            d["Type"] = "Ethernet";
            break;
        case Kind::ethernet:
            d["Hardware"] = "Ethernet";
            d["Type"] = "Ethernet";
            break;
        case Kind::ppp:
            d["Hardware"] = "PPP";
            d["Type"] = "PPP";
            break;
        case Kind::other:
            break;
    }
    return d;
}

// getifaddrs lists one entry per address, so an interface with two IPv4 addresses contributes two
// elements, in list order.
Any interfaceAddresses(const std::string& name) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return Any();
    Any::Array addresses, masks;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // ifa_addr is null for an interface without an address, so it is tested before its family
        // is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name || name != entry->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        addresses.emplace_back(std::string(text));
        if (entry->ifa_netmask) {
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr, text,
                        sizeof text);
            masks.emplace_back(std::string(text));
        }
    }
    ::freeifaddrs(list);
    // An interface that exists but has no IPv4 address gives null, not a dictionary of empty
    // arrays.
    if (addresses.empty()) return Any();
    return Any::Dictionary{{"Addresses", std::move(addresses)}, {"SubnetMasks", std::move(masks)}};
}

}  // namespace

SCDynamicStoreRef SCDynamicStoreCreate(CFAllocatorRef, CFStringRef name, SCDynamicStoreCallBack callout,
                                       SCDynamicStoreContext*) {
    // Refusing a callout tells the caller at once that no change notice would ever come.
    if (!name || callout) return nullptr;
    return std::make_shared<SCDynamicStore>(name.string());
}

// The store argument is not used, so a null store gets the same answers.
CFPropertyListRef SCDynamicStoreCopyValue(const SCDynamicStoreRef&, CFStringRef key) {
    std::string_view k = key.string();
    if (k == "State:/Network/Global/IPv4") {
        auto route = defaultRoute();
        if (!route) return Any();
        return Any::Dictionary{
            {"PrimaryInterface", route->interface}, {"PrimaryService", route->interface}, {"Router", route->gateway}};
    }
    if (k.starts_with(kServiceSetup)) {
        std::string_view rest = k.substr(kServiceSetup.size());
        bool wantsInterface = rest.ends_with("/Interface");
        // "/Interface" is 10 characters long: "eth0/Interface" leaves "eth0".
        std::string service(wantsInterface ? rest.substr(0, rest.size() - 10) : rest);
        // Any other trailing part, as in "eth0/DNS", stays in the name, whose slash makes the
        // lookup fail, so such keys are null.
        if (!interfaceExists(service)) return Any();
        return wantsInterface ? interfaceSetup(service) : serviceSetup(service);
    }
    if (k.starts_with(kInterfaceState) && k.ends_with("/IPv4")) {
        // Drops the prefix and the 5 characters of "/IPv4": a 34-character key for eth0 gives 34 -
        // 25 - 5 = 4 characters.
        std::string name(k.substr(kInterfaceState.size(), k.size() - kInterfaceState.size() - 5));
        if (!interfaceExists(name)) return Any();
        return interfaceAddresses(name);
    }
    return Any();
}

/*
 * Collects facts about the machine from registry entries, sysctl names, process information and
 * the interface list, and turns the values into text or numbers. Most facts sit in function-local
 * statics: the first call reads, later calls return the same result, and a failed read is kept as
 * well. The host name and the IPv4 address are read at each call. The registry readers find a
 * service, fetch one property, release the service and turn a null value into none.
 */
#include "ZrKit/Device.h"

#include <cstdio>
#include <cstdlib>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

#include "Darwin/Sysctl.h"
#include "Foundation/NSHost.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/PlatformSettings.h"
#include "IOKit/IOKitLib.h"
#include "ZrKit/KitText.h"
#include "ZrKit/ValueText.h"

namespace Device {

namespace {

std::string orEmpty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

// NSNumber's description of a double: the shortest text that reads back as
// the same value, without a fractional zero.
std::string numberDescription(double value) {
    // Tries 1 to 17 significant digits and stops at the first text that reads back equal: 1.25
    // fails as "1" and "1.2" and stops at three digits. Seventeen are enough for any finite
    // double.
    char buffer[40];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}

// A text property of the platform expert; empty when it is missing or not text.
std::string platformExpertText(std::string_view key) {
    // Takes a text property only and does not trim it; bytes, which string() would accept, give an
    // empty result here.
    auto property = ioRegistryProperty("IOPlatformExpertDevice", key);
    const std::string* text = property ? property->asString() : nullptr;
    return text ? *text : std::string();
}

}  // namespace

const std::string& modelName() {
    static const std::string value = orEmpty(string(ioRegistrySearchProperty("IOPlatformExpertDevice", "product-name")));
    return value;
}

const std::string& modelIdentifier() {
    static const std::string value = orEmpty(sysctlString("hw.model"));
    return value;
}

const std::string& modelNumber() {
    static const std::string value = [] {
        // The entry is owned here and must be released once, after both properties have been read.
        io_registry_entry_t entry = IORegistryEntryFromPath(ioKitPort(), "IODeviceTree:/");
        if (!entry) return std::string();
        auto text = [&](const char* key) -> std::string {
            Any value = IORegistryEntryCreateCFProperty(entry, key, kCFAllocatorDefault, 0);
            return value.isNull() ? std::string() : orEmpty(string(value));
        };
        // A missing half counts as empty, so either property alone still gives a number.
        std::string number = text("model-number") + text("region-info");
        IOObjectRelease(entry);
        return number;
    }();
    return value;
}

const std::string& chip() {
    static const std::string value = orEmpty(sysctlString("machdep.cpu.brand_string"));
    return value;
}

std::uint64_t memory() {
    static const std::uint64_t value = NSProcessInfo::processInfo()->physicalMemory();
    return value;
}

const Core& core() {
    static const Core value = [] {
        Core c;
        // The fallback may count hardware threads, so it is used only when the physical count
        // cannot be read.
        if (auto cores = sysctlInt("hw.physicalcpu"))
            c.total = *cores;
        else
            c.total = static_cast<int>(NSProcessInfo::processInfo()->processorCount());
        return c;
    }();
    return value;
}

const std::string& serialNumber() {
    static const std::string value = platformExpertText("IOPlatformSerialNumber");
    return value;
}

const std::string& uuid() {
    static const std::string value = platformExpertText("IOPlatformUUID");
    return value;
}

std::string localizedName() { return NSHost::currentHost()->localizedName().value_or("Unknown"); }

std::string localIp() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return "";
    // The address is copied into a string before the list it came from is freed.
    std::string address = zr::detail::localIPv4(list);
    ::freeifaddrs(list);
    return address;
}

unsigned ioKitPort() {
    // The default port's constant has a new name from version 12 on, so the version picks which
    // one is used.
    static const OperatingSystemVersion twelve{12, 0, 0};
    return OperatingSystemVersionCompare(PlatformSettings::current()->macOSVersion, twelve) >= 0 ? kIOMainPortDefault
                                                                                            : kIOMasterPortDefault;
}

namespace {

// The first service of a class, released by the caller; 0 when none.
io_service_t matchingService(std::string_view serviceName) {
    // IOServiceGetMatchingService consumes the matching dictionary, so only the returned service
    // needs releasing.
    return IOServiceGetMatchingService(ioKitPort(), IOServiceMatching(std::string(serviceName).c_str()));
}

std::optional<Any> present(Any value) {
    if (value.isNull()) return std::nullopt;
    return value;
}

}  // namespace

// Looks at the service and, recursively, at its children in the service plane, whereas
// ioRegistryProperty reads the service's own properties only.
std::optional<Any> ioRegistrySearchProperty(std::string_view serviceName, std::string_view key) {
    io_service_t service = matchingService(serviceName);
    if (!service) return std::nullopt;
    Any value = IORegistryEntrySearchCFProperty(service, kIOServicePlane, std::string(key), kCFAllocatorDefault,
                                                kIORegistryIterateRecursively);
    IOObjectRelease(service);
    return present(std::move(value));
}

std::optional<Any> ioRegistryProperty(std::string_view serviceName, std::string_view key) {
    io_service_t service = matchingService(serviceName);
    if (!service) return std::nullopt;
    Any value = IORegistryEntryCreateCFProperty(service, std::string(key), kCFAllocatorDefault, 0);
    IOObjectRelease(service);
    return present(std::move(value));
}

std::optional<std::string> string(const std::optional<Any>& from) {
    if (!from) return std::nullopt;
    std::optional<std::string> text;
    if (const auto* s = from->asString())
        text = *s;
    else if (const auto* data = from->asData())
        text = zr::detail::utf8Text(*data);
    if (!text) return std::nullopt;
    // Control characters go first: "Mac \0" loses the NUL and then the space. In the other order
    // the NUL would shield the space. A text trimmed to nothing is returned empty, not as none.
    return zr::detail::trimmingWhitespaceAndNewlines(zr::detail::trimmingControlCharacters(*text));
}

std::optional<std::string> sysctlString(const std::string& name) {
    std::size_t size = 0;
    // The first call passes no buffer and only asks for the size; the second fills a buffer of
    // that size.
    if (Darwin::sysctlbyname(name.c_str(), nullptr, &size, nullptr, 0) != 0 || size == 0) return std::nullopt;
    std::vector<char> buffer(size, '\0');
    if (Darwin::sysctlbyname(name.c_str(), buffer.data(), &size, nullptr, 0) != 0) return std::nullopt;
    // The second call may report another length, so the view is held to the buffer and then cut at
    // the first NUL. Six bytes "arm64\0" give five characters.
    std::string_view bytes(buffer.data(), std::min(size, buffer.size()));
    bytes = bytes.substr(0, bytes.find('\0'));
    return zr::detail::utf8TextRepairing(bytes);
}

std::optional<std::int32_t> sysctlInt(const std::string& name) {
    std::int32_t value = 0;
    // The size tells the call how much room there is; a value longer than four bytes makes it fail
    // and gives none.
    std::size_t size = sizeof value;
    if (Darwin::sysctlbyname(name.c_str(), &value, &size, nullptr, 0) != 0) return std::nullopt;
    return value;
}

// Tries each type in turn. A text is returned untrimmed, unlike in string(), and a missing key or
// a value such as a nested dictionary gives none.
std::optional<std::string> textValue(std::string_view key, const Any::Dictionary& in) {
    auto found = in.find(std::string(key));
    if (found == in.end()) return std::nullopt;
    const Any& value = found->second;
    if (const auto* text = value.asString()) return *text;
    // Numbers and booleans are both number objects, whose description comes
    // first: a boolean true reads "1".
    if (const auto* b = value.asBool()) return std::string(*b ? "1" : "0");
    if (const auto* i = value.asInteger()) return std::to_string(*i);
    if (const auto* u = value.asUnsigned()) return std::to_string(*u);
    if (const auto* d = value.asReal()) return numberDescription(*d);
    if (const auto* data = value.asData())
        return zr::detail::utf8Text(*data);
    return std::nullopt;
}

}  // namespace Device

namespace zr::detail {

bool isNetworkPortName(std::string_view name) {
    // Prefixes are enough: "en0", "enp3s0" and "wlan0" pass, while "lo0" and "utun3" do not.
    return name.starts_with("en") || name.starts_with("eth") || name.starts_with("wl");
}

std::string localIPv4(const ifaddrs* list) {
    std::string address;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the family
        // is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!entry->ifa_name || !isNetworkPortName(entry->ifa_name)) continue;
        char host[1025] = {};
        // NI_NUMERICHOST writes the digits without a name lookup. A later match overwrites an
        // earlier one, and a failed conversion keeps the address found so far.
        if (::getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
            address = host;
    }
    return address;
}

}  // namespace zr::detail

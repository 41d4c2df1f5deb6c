#include "CoreWLAN/CWWiFiClient.h"

#include <systemd/sd-bus.h>

#include <vector>

namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kDevice = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";
constexpr std::uint32_t kDeviceTypeWiFi = 2;

// A private connection per question: the answers are rare (once per
// refresh at most) and a private connection keeps threads apart.
struct Bus {
    sd_bus* bus = nullptr;
    Bus() {
        if (sd_bus_open_system(&bus) < 0) bus = nullptr;
    }
    ~Bus() { sd_bus_flush_close_unref(bus); }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
};

std::vector<std::string> devicePaths(sd_bus* bus) {
    std::vector<std::string> paths;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(bus, kService, kManagerPath, kService, "GetDevices", &error, &reply, "") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "o") >= 0) {
        const char* path = nullptr;
        while (sd_bus_message_read(reply, "o", &path) > 0) paths.emplace_back(path);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return paths;
}

std::optional<std::uint32_t> uintProperty(sd_bus* bus, const std::string& path, const char* interface,
                                          const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    std::uint32_t value = 0;
    int r = sd_bus_get_property_trivial(bus, kService, path.c_str(), interface, name, &error, 'u', &value);
    sd_bus_error_free(&error);
    if (r < 0) return std::nullopt;
    return value;
}

std::optional<std::string> textProperty(sd_bus* bus, const std::string& path, const char* interface, const char* name,
                                        char type) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::optional<std::string> text;
    const char signature[2] = {type, '\0'};
    if (sd_bus_get_property(bus, kService, path.c_str(), interface, name, &error, &reply, signature) >= 0) {
        const char* value = nullptr;
        // The reply is already opened at the variant's contents.
        if (sd_bus_message_read(reply, signature, &value) > 0 && value) text = value;
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return text;
}

// The Wi-Fi devices' object paths and interface names.
std::optional<std::pair<std::string, std::string>> firstWiFiDevice(sd_bus* bus) {
    for (const auto& path : devicePaths(bus)) {
        if (uintProperty(bus, path, kDevice, "DeviceType") != kDeviceTypeWiFi) continue;
        if (auto name = textProperty(bus, path, kDevice, "Interface", 's')) return std::make_pair(path, *name);
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<CWWiFiClient> CWWiFiClient::sharedWiFiClient() {
    // Never destroyed: a worker may still sample the network while the process exits.
    static const auto& client = *new std::shared_ptr<CWWiFiClient>(std::make_shared<CWWiFiClient>());
    return client;
}

CWInterfacePtr CWWiFiClient::interface() const {
    Bus b;
    if (!b.bus) return nullptr;
    auto device = firstWiFiDevice(b.bus);
    if (!device) return nullptr;
    return std::make_shared<CWInterface>(device->second);
}

std::optional<std::string> CWInterface::ssid() const {
    Bus b;
    if (!b.bus) return std::nullopt;
    for (const auto& path : devicePaths(b.bus)) {
        if (uintProperty(b.bus, path, kDevice, "DeviceType") != kDeviceTypeWiFi) continue;
        if (textProperty(b.bus, path, kDevice, "Interface", 's') != name_) continue;
        auto accessPoint = textProperty(b.bus, path, kWireless, "ActiveAccessPoint", 'o');
        if (!accessPoint || *accessPoint == "/") return std::nullopt;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::optional<std::string> name;
        if (sd_bus_get_property(b.bus, kService, accessPoint->c_str(), kAccessPoint, "Ssid", &error, &reply, "ay") >=
            0) {
            const void* bytes = nullptr;
            std::size_t size = 0;
            if (sd_bus_message_read_array(reply, 'y', &bytes, &size) >= 0 && size > 0 && size <= 32)
                name = std::string(static_cast<const char*>(bytes), size);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return name;
    }
    return std::nullopt;
}

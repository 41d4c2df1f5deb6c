#include "CoreWLAN/CWWiFiClient.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kDevice = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";
constexpr std::uint32_t kDeviceTypeWiFi = 2;

// How long one question (all its calls together) may wait for
// NetworkManager. Its answers take milliseconds; the bus's own default of
// 25 seconds per call would hold a refresh of the sampling for minutes when
// NetworkManager hangs.
constexpr std::chrono::milliseconds kPatience{500};

// One question to NetworkManager: a private connection (the questions are
// rare, once per refresh at most, and a private connection keeps threads
// apart) and one deadline for all of its calls.
class Question {
public:
    Question() : deadline_(std::chrono::steady_clock::now() + kPatience) {
        if (sd_bus_open_system(&bus_) < 0) bus_ = nullptr;
    }
    ~Question() { sd_bus_flush_close_unref(bus_); }
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;

    bool connected() const { return bus_ != nullptr; }
    // True once a call found no answer within the question's time.
    bool timedOut() const { return timedOut_; }

    std::vector<std::string> devicePaths() {
        std::vector<std::string> paths;
        if (!callable()) return paths;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int r = sd_bus_call_method(bus_, kService, kManagerPath, kService, "GetDevices", &error, &reply, "");
        note(r);
        if (r >= 0 && sd_bus_message_enter_container(reply, 'a', "o") >= 0) {
            const char* path = nullptr;
            while (sd_bus_message_read(reply, "o", &path) > 0) paths.emplace_back(path);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return paths;
    }

    std::optional<std::uint32_t> uintProperty(const std::string& path, const char* interface, const char* name) {
        if (!callable()) return std::nullopt;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        std::uint32_t value = 0;
        int r = sd_bus_get_property_trivial(bus_, kService, path.c_str(), interface, name, &error, 'u', &value);
        note(r);
        sd_bus_error_free(&error);
        if (r < 0) return std::nullopt;
        return value;
    }

    std::optional<std::string> textProperty(const std::string& path, const char* interface, const char* name,
                                            char type) {
        if (!callable()) return std::nullopt;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::optional<std::string> text;
        const char signature[2] = {type, '\0'};
        int r = sd_bus_get_property(bus_, kService, path.c_str(), interface, name, &error, &reply, signature);
        note(r);
        if (r >= 0) {
            const char* value = nullptr;
            // The reply is already opened at the variant's contents.
            if (sd_bus_message_read(reply, signature, &value) > 0 && value) text = value;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return text;
    }

    // The network name of an access point: 1 ... 32 bytes.
    std::optional<std::string> ssid(const std::string& accessPoint) {
        if (!callable()) return std::nullopt;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::optional<std::string> name;
        int r = sd_bus_get_property(bus_, kService, accessPoint.c_str(), kAccessPoint, "Ssid", &error, &reply, "ay");
        note(r);
        if (r >= 0) {
            const void* bytes = nullptr;
            std::size_t size = 0;
            if (sd_bus_message_read_array(reply, 'y', &bytes, &size) >= 0 && size > 0 && size <= 32)
                name = std::string(static_cast<const char*>(bytes), size);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return name;
    }

private:
    // Whether a call may still be made; it gets what is left of the time.
    bool callable() {
        if (!bus_ || timedOut_) return false;
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut_ = true;
            return false;
        }
        return sd_bus_set_method_call_timeout(bus_, static_cast<std::uint64_t>(left.count())) >= 0;
    }
    void note(int result) {
        if (result == -ETIMEDOUT) timedOut_ = true;
    }

    sd_bus* bus_ = nullptr;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
};

// The first Wi-Fi device's object path and interface name.
std::optional<std::pair<std::string, std::string>> firstWiFiDevice(Question& q) {
    for (const auto& path : q.devicePaths()) {
        if (q.uintProperty(path, kDevice, "DeviceType") != kDeviceTypeWiFi) continue;
        if (auto name = q.textProperty(path, kDevice, "Interface", 's')) return std::make_pair(path, *name);
    }
    return std::nullopt;
}

// The last answers NetworkManager gave, for the questions it does not
// answer in time: a hung NetworkManager leaves the machine on the network it
// last reported.
struct LastAnswers {
    std::mutex mutex;
    std::optional<std::string> interface;
    std::map<std::string, std::optional<std::string>> ssids;  // by interface name
};

LastAnswers& lastAnswers() {
    // Never destroyed: a worker may still sample the network while the process exits.
    static auto& answers = *new LastAnswers;
    return answers;
}

}  // namespace

std::shared_ptr<CWWiFiClient> CWWiFiClient::sharedWiFiClient() {
    // Never destroyed: a worker may still sample the network while the process exits.
    static const auto& client = *new std::shared_ptr<CWWiFiClient>(std::make_shared<CWWiFiClient>());
    return client;
}

CWInterfacePtr CWWiFiClient::interface() const {
    Question q;
    if (!q.connected()) return nullptr;
    auto device = firstWiFiDevice(q);
    auto& last = lastAnswers();
    std::lock_guard lock(last.mutex);
    if (q.timedOut()) return last.interface ? std::make_shared<CWInterface>(*last.interface) : nullptr;
    last.interface = device ? std::optional<std::string>(device->second) : std::nullopt;
    return device ? std::make_shared<CWInterface>(device->second) : nullptr;
}

std::optional<std::string> CWInterface::ssid() const {
    Question q;
    if (!q.connected()) return std::nullopt;
    std::optional<std::string> name;
    for (const auto& path : q.devicePaths()) {
        if (q.uintProperty(path, kDevice, "DeviceType") != kDeviceTypeWiFi) continue;
        if (q.textProperty(path, kDevice, "Interface", 's') != name_) continue;
        auto accessPoint = q.textProperty(path, kWireless, "ActiveAccessPoint", 'o');
        if (accessPoint && *accessPoint != "/") name = q.ssid(*accessPoint);
        break;
    }
    auto& last = lastAnswers();
    std::lock_guard lock(last.mutex);
    if (q.timedOut()) {
        auto found = last.ssids.find(name_);
        return found != last.ssids.end() ? found->second : std::nullopt;
    }
    last.ssids[name_] = name;
    return name;
}

/*
 * Tests the Wi-Fi client against imitation NetworkManager services on a private message bus. One
 * imitation serves a small device tree from a thread of its own; the other owns the service name
 * but leaves calls unanswered, so that time limits and remembered answers can be checked. A test
 * starts the bus first, then a service, waits for it to be ready and then questions the client.
 * Only one service can own the name at a time, so the order in which they come and go matters.
 */
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CoreWLAN/CWWiFiClient.h"
#include "PrivateBus.h"

namespace {

// A stand-in for NetworkManager on the private bus: an Ethernet device and
// a Wi-Fi device, joined to `ssid` when `joined`.
class FakeNetworkManager {
public:
    // The type is reported as DeviceType. Type 2 is the one that also gets the Wireless interface
    // below.
    struct Device {
        std::uint32_t type;
        std::string interface;
        std::string accessPoint;  // "/" when not joined
    };

    // The list is filled before anything is registered and must not grow afterwards: the bus
    // tables keep pointers to its elements, and a reallocation would leave them dangling.
    FakeNetworkManager(const std::string& address, std::string ssid, bool joined) : ssid_(std::move(ssid)) {
        devices_ = {{1, "enp3s0", "/"}, {2, "wlp2s0", joined ? kAccessPoint : "/"}};
        // On failure ready_ stays false and no thread is started, which the destructor allows for
        // by testing joinable().
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
            return;
        sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                                 managerTable, this);
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            std::string path = devicePath(i);
            // The element's address comes back to the property handlers as their data pointer, so
            // one table serves all devices.
            sd_bus_add_object_vtable(bus_, nullptr, path.c_str(), "org.freedesktop.NetworkManager.Device", deviceTable,
                                     &devices_[i]);
            if (devices_[i].type == 2)
                sd_bus_add_object_vtable(bus_, nullptr, path.c_str(), "org.freedesktop.NetworkManager.Device.Wireless",
                                         wirelessTable, &devices_[i]);
        }
        // This object exists even when not joined; the Wi-Fi device then gives "/" as its access
        // point, so nothing leads to it.
        sd_bus_add_object_vtable(bus_, nullptr, kAccessPoint, "org.freedesktop.NetworkManager.AccessPoint",
                                 accessPointTable, this);
        // The name is requested after the objects are in place, so a client that finds the name
        // also finds the whole tree. It also happens before the thread starts, since the
        // connection must not be used from two threads at once.
        ready_ = sd_bus_request_name(bus_, "org.freedesktop.NetworkManager", 0) >= 0;
        loop_ = std::thread([this] {
            while (!stop_) {
                // Handles queued messages without pausing, and waits only when there are none. The
                // wait is limited to 20000 microseconds, so a stop request is noticed within about
                // 20 ms.
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                sd_bus_wait(bus_, 20000);
            }
        });
    }
    // The thread has to end before the connection is closed, because it uses the connection until
    // its loop exits.
    ~FakeNetworkManager() {
        stop_ = true;
        if (loop_.joinable()) loop_.join();
        sd_bus_flush_close_unref(bus_);
    }
    bool ready() const { return ready_; }

private:
    static constexpr const char* kAccessPoint = "/org/freedesktop/NetworkManager/AccessPoint/7";
    // Paths count from 1: the device at index 0 is Devices/1. Registration and the GetDevices
    // reply both use this, so they agree.
    static std::string devicePath(std::size_t i) {
        return "/org/freedesktop/NetworkManager/Devices/" + std::to_string(i + 1);
    }

    // The reply is built by hand because the number of paths varies: the array is opened, filled
    // and closed before sending. Sending with a null bus uses the connection the message belongs
    // to.
    static int getDevices(sd_bus_message* call, void* data, sd_bus_error*) {
        auto* self = static_cast<FakeNetworkManager*>(data);
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(call, &reply);
        sd_bus_message_open_container(reply, 'a', "o");
        for (std::size_t i = 0; i < self->devices_.size(); ++i)
            sd_bus_message_append(reply, "o", devicePath(i).c_str());
        sd_bus_message_close_container(reply);
        int r = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return r;
    }
    static int deviceType(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
                          sd_bus_error*) {
        return sd_bus_message_append(reply, "u", static_cast<Device*>(data)->type);
    }
    static int interfaceName(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
                             sd_bus_error*) {
        return sd_bus_message_append(reply, "s", static_cast<Device*>(data)->interface.c_str());
    }
    static int activeAccessPoint(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
                                 sd_bus_error*) {
        return sd_bus_message_append(reply, "o", static_cast<Device*>(data)->accessPoint.c_str());
    }
    // The network name goes out as an array of bytes, not as a string, since an SSID need not be
    // valid text. The length is passed along, so "é" simply counts as its two UTF-8 bytes.
    static int ssidBytes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* data,
                         sd_bus_error*) {
        const std::string& ssid = static_cast<FakeNetworkManager*>(data)->ssid_;
        return sd_bus_message_append_array(reply, 'y', ssid.data(), ssid.size());
    }

    static const sd_bus_vtable managerTable[];
    static const sd_bus_vtable deviceTable[];
    static const sd_bus_vtable wirelessTable[];
    static const sd_bus_vtable accessPointTable[];

    sd_bus* bus_ = nullptr;
    std::string ssid_;
    std::vector<Device> devices_;
    // Atomic because the destructor sets it while the loop's thread reads it.
    std::atomic<bool> stop_{false};
    bool ready_ = false;
    std::thread loop_;
};

const sd_bus_vtable FakeNetworkManager::managerTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetDevices", "", "ao", getDevices, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};
const sd_bus_vtable FakeNetworkManager::deviceTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("DeviceType", "u", deviceType, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Interface", "s", interfaceName, 0, SD_BUS_VTABLE_PROPERTY_CONST), SD_BUS_VTABLE_END};
const sd_bus_vtable FakeNetworkManager::wirelessTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ActiveAccessPoint", "o", activeAccessPoint, 0, SD_BUS_VTABLE_PROPERTY_CONST), SD_BUS_VTABLE_END};
const sd_bus_vtable FakeNetworkManager::accessPointTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("Ssid", "ay", ssidBytes, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// A NetworkManager that holds its name on the private bus and never
// answers: calls to it wait until they time out, or until it leaves.
class SilentNetworkManager {
public:
    // Once the constructor returns, nothing processes this connection any more, so incoming calls
    // stay unanswered.
    explicit SilentNetworkManager(const std::string& address) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
            sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
            return;
        sd_bus_request_name(bus_, "org.freedesktop.NetworkManager", 0);
        // The name may be queued behind an owner that is leaving: wait until
        // it is ours.
        const char* unique = nullptr;
        // The bus reports an owner by its unique name, so ownership is checked against this
        // connection's own.
        sd_bus_get_unique_name(bus_, &unique);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready_ && unique && std::chrono::steady_clock::now() < deadline) {
            sd_bus_error error = SD_BUS_ERROR_NULL;
            const char* owner = nullptr;
            sd_bus_message* reply = nullptr;
            // The lookup fails while nobody owns the name. The reply is then not read, and the
            // loop tries again after a short sleep until the ten seconds are up.
            if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetNameOwner", &error, &reply, "s", "org.freedesktop.NetworkManager") >= 0 &&
                sd_bus_message_read(reply, "s", &owner) > 0)
                ready_ = std::string(owner) == unique;
            sd_bus_message_unref(reply);
            sd_bus_error_free(&error);
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Leaving makes the bus answer every waiting call with an error.
    ~SilentNetworkManager() { sd_bus_close_unref(bus_); }
    bool ready() const { return ready_; }

private:
    sd_bus* bus_ = nullptr;
    bool ready_ = false;
};

struct WiFiAnswers {
    std::string interface;  // empty: none
    std::optional<std::string> ssid;
};

// Asks for the interface and its network on a thread of its own, as the
// sampling does; false when that takes longer than `bound` seconds.
bool askWithin(double bound, WiFiAnswers& answers, std::optional<SilentNetworkManager>& silent) {
    // The promise is shared with the thread, which fulfils it last, after both questions have been
    // answered.
    auto done = std::make_shared<std::promise<WiFiAnswers>>();
    auto result = done->get_future();
    std::thread asking([done] {
        WiFiAnswers a;
        if (auto interface = CWWiFiClient::sharedWiFiClient()->interface()) {
            a.interface = interface->interfaceName();
            a.ssid = interface->ssid();
        }
        done->set_value(std::move(a));
    });
    // The wait ends at the bound even when the thread is still stuck in a call.
    bool inTime = result.wait_for(std::chrono::duration<double>(bound)) == std::future_status::ready;
    // A silent NetworkManager that leaves ends whatever still waits on it.
    if (!inTime) silent.reset();
    // Joined on both paths, so no thread outlives the call. A late answer is still stored, and the
    // return value alone tells that it was late.
    asking.join();
    answers = result.get();
    return inTime;
}

// The phases build on one another: what the client remembers from one carries into the next, so
// their order is part of the test. It goes from no service, to a silent one, to one that answers,
// to a silent one again, and back to none.
TEST(WiFiClient, AHungNetworkManagerGetsItsLastAnswerInTime) {
    zrtest::PrivateBus bus;
    ASSERT_TRUE(bus.running()) << bus.error();
    std::optional<SilentNetworkManager> silent;
    WiFiAnswers answers;
    // Without NetworkManager there is nothing to remember.
    ASSERT_TRUE(askWithin(5, answers, silent));
    EXPECT_EQ(answers.interface, "");

    // Hung from the start: no answer, in time.
    silent.emplace(bus.address());
    // Without this check, a service that failed to take the name would look like an absent one,
    // and the quick empty answer would pass for the wrong reason.
    ASSERT_TRUE(silent->ready());
    EXPECT_TRUE(askWithin(5, answers, silent));
    EXPECT_EQ(answers.interface, "");
    // The silent service has to give up the name first; otherwise the next one would merely be
    // queued behind it.
    silent.reset();

    {
        FakeNetworkManager manager(bus.address(), "Café Wi-Fi", true);
        ASSERT_TRUE(manager.ready());
        ASSERT_TRUE(askWithin(5, answers, silent));
        EXPECT_EQ(answers.interface, "wlp2s0");
        EXPECT_EQ(answers.ssid, "Café Wi-Fi");
    }
    // Hung after answering: the last answers, in time, every time.
    silent.emplace(bus.address());
    ASSERT_TRUE(silent->ready());
    // The second round shows that a call that got no reply does not wipe out the remembered
    // answers.
    for (int refresh = 0; refresh < 2; ++refresh) {
        EXPECT_TRUE(askWithin(5, answers, silent));
        EXPECT_EQ(answers.interface, "wlp2s0");
        EXPECT_EQ(answers.ssid, "Café Wi-Fi");
    }
    silent.reset();

    // Gone for good: nothing, as before it ever answered.
    ASSERT_TRUE(askWithin(5, answers, silent));
    // With no owner of the name, the remembered interface is dropped instead of being shown for a
    // service that has left.
    EXPECT_EQ(answers.interface, "");
}

TEST(WiFiClient, TheWiFiDeviceAndItsNetwork) {
    zrtest::PrivateBus bus;
    ASSERT_TRUE(bus.running()) << bus.error();
    FakeNetworkManager manager(bus.address(), "Café Wi-Fi", true);
    ASSERT_TRUE(manager.ready());
    auto interface = CWWiFiClient::sharedWiFiClient()->interface();
    ASSERT_NE(interface, nullptr);
    EXPECT_EQ(interface->interfaceName(), "wlp2s0");
    EXPECT_EQ(interface->ssid(), "Café Wi-Fi");
    // The Ethernet device has no Wireless interface on the bus, so there is no access point to ask
    // for a name.
    EXPECT_EQ(CWInterface("enp3s0").ssid(), std::nullopt);
}

TEST(WiFiClient, NotJoinedHasNoNetworkName) {
    zrtest::PrivateBus bus;
    ASSERT_TRUE(bus.running()) << bus.error();
    FakeNetworkManager manager(bus.address(), "Home", false);
    ASSERT_TRUE(manager.ready());
    auto interface = CWWiFiClient::sharedWiFiClient()->interface();
    ASSERT_NE(interface, nullptr);
    // The interface itself is still found when not joined; only its network name is missing.
    EXPECT_EQ(interface->ssid(), std::nullopt);
}

// Nobody owns the service name on this bus. Neither the shared client nor an interface built
// directly from a name has anything to report, and both say so without failing.
TEST(WiFiClient, NoInterfaceWithoutNetworkManager) {
    zrtest::PrivateBus bus;
    ASSERT_TRUE(bus.running()) << bus.error();
    EXPECT_EQ(CWWiFiClient::sharedWiFiClient()->interface(), nullptr);
    EXPECT_EQ(CWInterface("wlan0").ssid(), std::nullopt);
}

}  // namespace

/*
 * Samples the primary network service and the interface byte counters into sampled_, then copies
 * that into the published values_. The service facts are looked up step by step in the dynamic
 * store, each key built from an earlier answer. The rates come from the difference between two
 * counter readings, so the previous totals and their time are carried from one refresh to the
 * next. publish() acts only after an update() has set pending_.
 */
#include "HardwareManager/Network.h"

#include <cerrno>
#include <strings.h>

#include "CoreWLAN/CWWiFiClient.h"
#include "Darwin/Mach.h"
#include "Darwin/Sysctl.h"
#include "HardwareManager/BoundedHistory.h"
#include "SystemConfiguration/SCDynamicStore.h"
#include "ZrKit/DictionaryGetters.h"
#include "ZrKit/ZrLog.h"

namespace {

void logFailure(const std::string& text, const char* function) {
    ZrLog({text}, ZrLogStyle::failure(), __FILE__, function, __LINE__);
}

const AnyDictionary* dictionaryOf(const CFPropertyListRef& value) { return value.asDictionary(); }

// Bytes per second of a counter that moved from `previous` to `current`;
// a counter that went back (an interface went away or was reset) gives 0.
std::uint64_t rate(std::uint64_t current, std::uint64_t previous, double elapsed) {
    // This test also keeps the unsigned subtraction below from wrapping to a huge number.
    if (current <= previous) return 0;
    // From 3,000,000 to 5,000,000 bytes in 2 seconds gives 1,000,000 per second.
    const double perSecond = static_cast<double>(current - previous) / elapsed;
    constexpr double limit = 18446744073709551616.0;  // 2^64
    // Capped before the cast, because converting a double of 2^64 or more to a 64-bit integer is
    // undefined.
    return perSecond >= limit ? UINT64_MAX : static_cast<std::uint64_t>(perSecond);
}

}  // namespace

void Network::update() {
    getNetworkBaseInfo();
    getNetworkSpeed();
    // Set even when a half returned early, so the refresh still adds a history point, with the
    // earlier rates if no new ones were found.
    pending_ = true;
}

void Network::publish() {
    if (!pending_) return;
    pending_ = false;
    // Copied, not moved: the next sampling may leave fields untouched and relies on sampled_ still
    // holding them.
    values_ = sampled_;
    appendBounded(records_, NetworkRecord{values_.up, values_.down}, kRecordLimit);
}

void Network::getNetworkBaseInfo() {
    auto store = SCDynamicStoreCreate(nullptr, "OrvessaLib", nullptr, nullptr);
    if (!store) {
        logFailure("Network getNetworkBaseInfo create dynamic store error", "getNetworkBaseInfo()");
        return;
    }
    const CFPropertyListRef global = SCDynamicStoreCopyValue(store, "State:/Network/Global/IPv4");
    const AnyDictionary* globalState = dictionaryOf(global);
    // Without a global IPv4 state or a primary service, the facts of the last successful lookup
    // stay in place.
    if (!globalState) return;
    const auto interface = zr::string(*globalState, "PrimaryInterface");
    const auto service = zr::string(*globalState, "PrimaryService");
    if (!interface || !service) return;

    const CFPropertyListRef serviceSetup = SCDynamicStoreCopyValue(store, "Setup:/Network/Service/" + *service);
    if (const AnyDictionary* d = dictionaryOf(serviceSetup))
        sampled_.userDefinedName = zr::string(*d, "UserDefinedName").value_or("");

    const CFPropertyListRef interfaceSetup =
        SCDynamicStoreCopyValue(store, "Setup:/Network/Service/" + *service + "/Interface");
    if (const AnyDictionary* d = dictionaryOf(interfaceSetup)) {
        sampled_.deviceName = zr::string(*d, "DeviceName").value_or("");
        auto hardware = zr::string(*d, "Hardware");
        // "Type" stands in only when "Hardware" is absent; the Wi-Fi step below depends on this
        // value.
        sampled_.hardware = hardware ? *hardware : zr::string(*d, "Type").value_or("");
    }

    const CFPropertyListRef ipv4 = SCDynamicStoreCopyValue(store, "State:/Network/Interface/" + *interface + "/IPv4");
    if (const AnyDictionary* d = dictionaryOf(ipv4)) {
        // An absent address list keeps the previous address, while an empty list clears it.
        if (auto addresses = zr::array<std::string>(*d, "Addresses"))
            sampled_.ip = addresses->empty() ? "" : addresses->front();
    }

    // Must follow the interface lookup, which fills both hardware and deviceName. The store's
    // network name is preferred, and CoreWLAN is asked only when that is missing or empty.
    if (strcasecmp(sampled_.hardware.c_str(), "AirPort") == 0) {
        const CFPropertyListRef airPort =
            SCDynamicStoreCopyValue(store, "State:/Network/Interface/" + sampled_.deviceName + "/AirPort");
        if (const AnyDictionary* d = dictionaryOf(airPort)) {
            auto name = zr::string(*d, "SSID_STR");
            if (name && !name->empty()) {
                sampled_.ssid = std::move(name);
                return;
            }
        }
        if (auto client = CWWiFiClient::sharedWiFiClient())
            if (auto wifi = client->interface())
                if (auto name = wifi->ssid()) sampled_.ssid = std::move(name);
    }
}

void Network::getNetworkSpeed() {
    const int name[] = {Darwin::CTL_NET, Darwin::PF_ROUTE, 0, 0, Darwin::NET_RT_IFLIST2, 0};
    std::size_t size = 0;
    // With no buffer, sysctl only reports the size needed; the second call fills the table and
    // sets size to the bytes written, which bounds the walk.
    if (Darwin::sysctl(name, 6, nullptr, &size, nullptr, 0) == -1) {
        logFailure("Network getNetworkSpeed get iflist2 info size fail: " + std::to_string(errno), "getNetworkSpeed()");
        return;
    }
    table_.resize(size);
    if (Darwin::sysctl(name, 6, table_.data(), &size, nullptr, 0) == -1) {
        logFailure("Network getNetworkSpeed get iflist2 info data fail: " + std::to_string(errno), "getNetworkSpeed()");
        return;
    }
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    // The walk stops at a message whose length does not fit; what it summed
    // up to there counts.
    Darwin::forEachInterfaceMessage(table_.data(), size, [&](const Darwin::if_msghdr2& message) {
        const auto type = message.ifm_data.ifi_type;
        // Interfaces of other types, such as loopback, are left out of the totals.
        if (type != Darwin::IFT_ETHER && type != Darwin::IFT_PPP) return;
        sent += message.ifm_data.ifi_obytes;
        received += message.ifm_data.ifi_ibytes;
    });

    mach_timebase_info_data_t timebase{};
    mach_timebase_info(&timebase);
    // Ticks times numer / denom are nanoseconds: with 125/3, 24,000,000 ticks make one second. A
    // denom of 0 is replaced by 1 to avoid dividing by zero.
    const double nanoseconds =
        static_cast<double>(mach_absolute_time()) * timebase.numer / (timebase.denom ? timebase.denom : 1);
    const double now = nanoseconds / 1e9;

    const double elapsed = now - lastUpdateTime_;
    // The first reading has nothing to compare with and only sets the baseline; otherwise the
    // whole counter totals would appear as a rate.
    if (lastUpdateTime_ != 0 && elapsed > 0) {
        sampled_.down = rate(received, lastReveiveBytes_, elapsed);
        sampled_.up = rate(sent, lastSendByts_, elapsed);
    }
    // Time and totals move together. A failed read returns before this point, so the next rate is
    // averaged over the longer gap.
    lastUpdateTime_ = now;
    lastSendByts_ = sent;
    lastReveiveBytes_ = received;
}

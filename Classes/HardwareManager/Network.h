#pragma once
// The network reader: the primary service's interface, name, hardware kind,
// IPv4 address and Wi-Fi network name, and the upload and download rates of
// the machine's Ethernet-type and PPP interfaces with a 50-sample history.
//
// Threads: update() runs on the refresh task, one refresh at a time; it
// works on the reader's sampling copy (which keeps the last values that
// were found) and the previous counter reading. publish() copies the sample
// into the fields the interface reads and appends the history sample, on
// the main thread.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "HardwareManager/HardwareProtocol.h"

struct NetworkRecord {
    std::uint64_t up = 0;    // bytes per second sent
    std::uint64_t down = 0;  // bytes per second received
    bool operator==(const NetworkRecord&) const = default;
};

class Network : public NSObject, public HardwareProtocol {
public:
    static constexpr std::size_t kRecordLimit = 50;

    static std::shared_ptr<Network> create() { return std::make_shared<Network>(); }
    std::string className() const override { return "Network"; }

    // Published: main thread.
    const std::string& ip() const { return values_.ip; }
    const std::string& userDefinedName() const { return values_.userDefinedName; }
    const std::string& deviceName() const { return values_.deviceName; }
    const std::optional<std::string>& ssid() const { return values_.ssid; }
    const std::string& hardware() const { return values_.hardware; }
    std::uint64_t up() const { return values_.up; }
    std::uint64_t down() const { return values_.down; }
    const std::deque<NetworkRecord>& records() const { return records_; }

    // Sampling state: the previous counter reading.
    double lastUpdateTime() const { return lastUpdateTime_; }
    std::uint64_t lastSendByts() const { return lastSendByts_; }
    std::uint64_t lastReveiveBytes() const { return lastReveiveBytes_; }

    // One refresh: the service facts, then the rates.
    void update();
    // Publishes the sample and appends (up, down) to the history.
    void publish() override;

    void getNetworkBaseInfo();
    void getNetworkSpeed();

private:
    struct Values {
        std::string ip;
        std::string userDefinedName;
        std::string deviceName;
        std::optional<std::string> ssid;
        std::string hardware;
        std::uint64_t up = 0;
        std::uint64_t down = 0;
    };

    Values values_;
    Values sampled_;
    bool pending_ = false;
    std::deque<NetworkRecord> records_;

    double lastUpdateTime_ = 0;
    std::uint64_t lastSendByts_ = 0;
    std::uint64_t lastReveiveBytes_ = 0;
    std::vector<std::uint8_t> table_;  // the interface list, reused between refreshes
};

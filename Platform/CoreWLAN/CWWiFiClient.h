#pragma once
// The Wi-Fi client: the machine's Wi-Fi interface and the network it is
// joined to, asked of NetworkManager on the system bus at each call (the
// bus the environment names, as DBusConnection does). Without
// NetworkManager, or without a Wi-Fi device, there is no interface; an
// interface that is not joined has no network name. A NetworkManager that
// does not answer within half a second gets the last answer it gave (none
// when it never answered). Safe from any thread.

#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"

class CWInterface : public NSObject {
public:
    explicit CWInterface(std::string name) : name_(std::move(name)) {}
    // The interface's name ("wlan0").
    const std::string& interfaceName() const { return name_; }
    // The network's name (SSID); none when not joined or unreadable.
    std::optional<std::string> ssid() const;

private:
    std::string name_;
};
using CWInterfacePtr = std::shared_ptr<CWInterface>;

class CWWiFiClient : public NSObject {
public:
    static std::shared_ptr<CWWiFiClient> sharedWiFiClient();
    // The first Wi-Fi device NetworkManager manages; none without one.
    CWInterfacePtr interface() const;
};

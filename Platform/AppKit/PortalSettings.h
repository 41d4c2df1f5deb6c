#pragma once
// The desktop portal's settings on D-Bus: reading org.freedesktop.appearance
// color-scheme (ReadOne, or Read on portals older than ReadOne) and
// following its SettingChanged signal.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/DBusConnection.h"

namespace PortalSettings {

// The colour-scheme value, none when the portal cannot say (no portal, no
// such setting, a value of another type).
using SchemeAnswer = std::function<void(std::optional<std::uint32_t>)>;

// One reading on its way; dropping it drops the answer.
class SchemeReading {
public:
    std::unique_ptr<DBusConnection::PendingCall> call;
    SchemeAnswer answer;
};

// Reads the setting once; `answer` runs once from the connection's
// processing. Null when the question could not be sent (no answer comes).
std::shared_ptr<SchemeReading> readColorScheme(const std::shared_ptr<DBusConnection>& connection,
                                               SchemeAnswer answer);
// Calls `changed` with every new value the portal announces. The match's
// id on the connection (for removeMatch), -1 when the bus refused it.
int watchColorScheme(const std::shared_ptr<DBusConnection>& connection, SchemeAnswer changed);

// Reads a colour-scheme value at the message's position: a u inside one or
// more variants (Read wraps the value once more than ReadOne).
std::optional<std::uint32_t> readSchemeValue(sd_bus_message* message);

}  // namespace PortalSettings

/*
 * Reads the desktop's colour scheme from the settings portal and follows its changes.
 * readColorScheme puts the answer into a SchemeReading and sends the question; the reply takes the
 * answer out of it and runs it. A caller has to hold the reading until then, since the reply
 * handler has only a weak reference. Replies and change signals are decoded by the same
 * readSchemeValue.
 */
#include "AppKit/PortalSettings.h"

#include <string>

#include "AppKit/DesktopPortal.h"

namespace {

constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

void ask(const std::shared_ptr<DBusConnection>& connection, const std::shared_ptr<PortalSettings::SchemeReading>& reading,
         const char* method) {
    // The reading owns the call and the call owns this handler. A strong reference here would
    // close a cycle, and dropping the reading would no longer cancel anything.
    std::weak_ptr<PortalSettings::SchemeReading> weak = reading;
    std::weak_ptr<DBusConnection> weakConnection = connection;
    bool first = std::string(method) == "ReadOne";
    reading->call = connection->callMethodAsync(
        kDesktopPortalService, kDesktopPortalPath, kSettingsInterface, method,
        [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", kNamespace, kKey); },
        [weak, weakConnection, first](sd_bus_message* reply, const std::string& errorName, const std::string&) {
            auto reading = weak.lock();
            if (!reading) return;
            // Portals before ReadOne know only Read.
            if (!reply && first && errorName == "org.freedesktop.DBus.Error.UnknownMethod") {
                if (auto connection = weakConnection.lock()) {
                    // The second try stores its own call in the reading and answers later. Its
                    // method is not ReadOne, so it cannot try again; if it cannot be sent, control
                    // falls through and the answer is none.
                    ask(connection, reading, "Read");
                    if (reading->call) return;
                }
            }
            // Taken out before it runs, so it cannot run twice. The local shared pointer keeps the
            // reading alive even if the answer drops the caller's.
            auto answer = std::move(reading->answer);
            reading->answer = nullptr;
            if (answer) answer(reply ? PortalSettings::readSchemeValue(reply) : std::nullopt);
        });
}

}  // namespace

namespace PortalSettings {

std::optional<std::uint32_t> readSchemeValue(sd_bus_message* message) {
    int depth = 0;
    std::optional<std::uint32_t> value;
    for (;;) {
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(message, &type, &contents) <= 0) break;
        // Unwraps at most four variants. A value 1 inside two variants is entered twice, read at
        // depth 2, and both containers are left again below. The limit keeps a deeply nested
        // message from holding the loop.
        if (type == SD_BUS_TYPE_VARIANT && contents && depth < 4) {
            if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) < 0) break;
            ++depth;
            continue;
        }
        std::uint32_t u = 0;
        if (type == SD_BUS_TYPE_UINT32 && sd_bus_message_read(message, "u", &u) > 0) value = u;
        break;
    }
    while (depth-- > 0) sd_bus_message_exit_container(message);
    return value;
}

std::shared_ptr<SchemeReading> readColorScheme(const std::shared_ptr<DBusConnection>& connection,
                                               SchemeAnswer answer) {
    if (!connection) return nullptr;
    auto reading = std::make_shared<SchemeReading>();
    reading->answer = std::move(answer);
    ask(connection, reading, "ReadOne");
    // The reading goes away here with its answer inside, so a null result means the answer never
    // runs.
    if (!reading->call) return nullptr;
    return reading;
}

int watchColorScheme(const std::shared_ptr<DBusConnection>& connection, SchemeAnswer changed) {
    if (!connection || !changed) return -1;
    std::string rule = std::string("type='signal',sender='") + kDesktopPortalService + "',interface='" + kSettingsInterface +
                       "',member='SettingChanged',path='" + kDesktopPortalPath + "'";
    return connection->addRemovableMatch(rule, [changed](sd_bus_message* message) {
        const char* ns = nullptr;
        const char* key = nullptr;
        // Reading the two strings also moves the message on to the value, where readSchemeValue
        // expects it.
        if (sd_bus_message_read(message, "ss", &ns, &key) < 0 || !ns || !key) return;
        if (std::string(ns) != kNamespace || std::string(key) != kKey) return;
        changed(readSchemeValue(message));
    });
}

}  // namespace PortalSettings

#include "AppKit/SleepWatcher.h"

#include "Foundation/DBusConnection.h"

std::string SleepWatcher::matchRule() {
    // The sender clause makes the bus deliver the signal only from the owner
    // of logind's name, so that no other program can fake a sleep.
    return "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.login1.Manager',"
           "member='PrepareForSleep',path='/org/freedesktop/login1'";
}

std::unique_ptr<SleepWatcher> SleepWatcher::watch(const std::shared_ptr<DBusConnection>& connection,
                                                  Handler handler) {
    if (!connection || !handler) return nullptr;
    bool added = connection->addMatch(matchRule(), [handler](sd_bus_message* message) {
        if (sd_bus_message_is_signal(message, "org.freedesktop.login1.Manager", "PrepareForSleep") <= 0) return;
        int goingToSleep = 0;
        if (sd_bus_message_rewind(message, 1) < 0 || sd_bus_message_read(message, "b", &goingToSleep) < 0) return;
        handler(goingToSleep != 0);
    });
    if (!added) return nullptr;
    return std::unique_ptr<SleepWatcher>(new SleepWatcher());
}

/*
 * Answers as the tray's watcher and keeps what reaches it for the test to inspect. The
 * registration handler appends to `registrations`, while the host property reads hostRegistered_
 * afresh at each ask. hostAppears() turns that flag on and announces it, which plays a tray whose
 * host starts late. The handlers capture `this`, so the object must stay at its address.
 */
#pragma once
// A stand-in for the desktop's tray: org.kde.StatusNotifierWatcher on its
// own connection, recording what registers and saying whether a host runs.

#include <memory>
#include <string>
#include <vector>

#include "Foundation/DBusConnection.h"
#include "Foundation/DBusExportedObject.h"

namespace desktoptest {

class FakeTray {
public:
    FakeTray(std::shared_ptr<DBusConnection> connection, bool hostRegistered) : hostRegistered_(hostRegistered) {
        connection_ = std::move(connection);
        object_ = DBusExportedObject::create(
            connection_, "/StatusNotifierWatcher",
            {{"org.kde.StatusNotifierWatcher",
              {{"RegisterStatusNotifierItem", "s", "",
                [this](sd_bus_message* call) {
                    const char* service = nullptr;
                    sd_bus_message_read(call, "s", &service);
                    // The caller's unique bus name is kept beside its text, so a test can tell who
                    // registered whatever was passed.
                    registrations.push_back({service ? service : "", sd_bus_message_get_sender(call)});
                    return DBusMethodResult{};
                }}},
              {{"IsStatusNotifierHostRegistered", "b",
                [this](sd_bus_message* m) { return sd_bus_message_append(m, "b", hostRegistered_ ? 1 : 0); }}},
              {{"StatusNotifierHostRegistered", ""}}}});
        // Taken after the export, so the object is there once the name appears.
        owned = object_ && connection_->acquireName("org.kde.StatusNotifierWatcher") ==
                               DBusConnection::NameResult::owned;
    }

    void hostAppears() {
        // Set before the signal, so a listener that asks again finds true.
        hostRegistered_ = true;
        object_->emitSignal("org.kde.StatusNotifierWatcher", "StatusNotifierHostRegistered");
    }

    struct Registration {
        std::string service;
        std::string sender;
    };
    std::vector<Registration> registrations;
    bool owned = false;

private:
    std::shared_ptr<DBusConnection> connection_;
    std::unique_ptr<DBusExportedObject> object_;
    bool hostRegistered_;
};

}  // namespace desktoptest

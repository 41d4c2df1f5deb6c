#pragma once
// A status icon offered to the desktop's tray through the StatusNotifierItem
// protocol: the object /StatusNotifierItem with org.kde.StatusNotifierItem
// on a name of its own (org.kde.StatusNotifierItem-<pid>-<n>), registered
// with org.kde.StatusNotifierWatcher, and registered again whenever a
// watcher appears. It tells its owner whether a tray shows it (a watcher
// took it and a host is registered with the watcher), so that the owner can
// stand in for the tray while none does. Main thread (the connection's
// processing) only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/DBusConnection.h"

class DBusExportedObject;

// One icon picture: ARGB32 pixels in network byte order, row by row.
struct StatusIconPixmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> argb;
};

class StatusNotifierItem {
public:
    struct Callbacks {
        // A click on the icon (primary, secondary or context): the desktop
        // point the tray reports (pixels, origin top left).
        std::function<void(std::int32_t x, std::int32_t y)> activate;
        // The pictures to show now.
        std::function<std::vector<StatusIconPixmap>()> pixmaps;
        // The tray's showing changed.
        std::function<void(bool shown)> shownChanged;
    };

    // `index` numbers the process's items from 1. Null when the object
    // cannot be exported.
    static std::unique_ptr<StatusNotifierItem> create(std::shared_ptr<DBusConnection> connection, int index,
                                                      std::string id, std::string title, Callbacks callbacks);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    const std::string& serviceName() const { return serviceName_; }
    const std::string& objectPath() const { return path_; }
    // True while a watcher holds the item and a tray host runs.
    bool isShown() const { return shown_; }

    // Offers the item (owns the name, registers) or withdraws it (gives the
    // name up, so that the watcher drops it).
    void setOffered(bool offered);
    bool isOffered() const { return offered_; }
    // The pictures changed: NewIcon.
    void iconChanged();

private:
    StatusNotifierItem() = default;
    void registerWithWatcher();
    void askHostRegistered();
    void setShown(bool shown);
    void watchWatcher();

    std::shared_ptr<DBusConnection> connection_;
    std::unique_ptr<DBusExportedObject> object_;
    std::string serviceName_;
    std::string path_;
    std::string id_;
    std::string title_;
    Callbacks callbacks_;
    bool offered_ = false;
    bool registered_ = false;
    bool shown_ = false;
    // The first verdict is told even when it is "not shown".
    bool decided_ = false;
    std::unique_ptr<DBusConnection::PendingCall> registration_;
    std::unique_ptr<DBusConnection::PendingCall> hostQuestion_;
    std::vector<int> matches_;
    // Queued work reaches the item through this, which the item clears when
    // it goes.
    std::shared_ptr<StatusNotifierItem*> self_;
};

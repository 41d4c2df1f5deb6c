#pragma once
// The process's one connection to the session bus for the desktop services
// (tray, portals, URL hand-over), served on the main run loop. Opened on
// first use; null when no session bus can be reached.

#include <memory>

class DBusConnection;

std::shared_ptr<DBusConnection> DesktopSessionBus();

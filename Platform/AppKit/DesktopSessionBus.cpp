/*
 * Keeps one shared session-bus connection and its run-loop source under a mutex, replacing both
 * once the connection has dropped.
 */
#include "AppKit/DesktopSessionBus.h"

#include <mutex>

#include "Foundation/DBusConnection.h"
#include "Foundation/DBusRunLoopSource.h"

std::shared_ptr<DBusConnection> DesktopSessionBus() {
    static std::mutex mutex;
    static std::shared_ptr<DBusConnection> connection;
    static std::unique_ptr<DBusRunLoopSource> source;
    std::lock_guard lock(mutex);
    // A connection the bus dropped is opened afresh on the next use.
    if (connection && connection->isConnected()) return connection;
    // The source serves the old connection, so it goes first; after a failed open both are null
    // and the next call retries.
    source.reset();
    connection = DBusConnection::open(DBusConnection::Bus::session);
    if (connection) source = std::make_unique<DBusRunLoopSource>(connection);
    return connection;
}

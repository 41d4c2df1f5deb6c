#pragma once
// Makes a D-Bus connection a descriptor source of the main run loop: what
// arrives is dispatched there, on the main thread.

#include <functional>
#include <memory>

class DBusConnection;

class DBusRunLoopSource {
public:
    // `lost` runs on the main thread once, when the bus drops the connection;
    // the source has stopped watching it by then.
    DBusRunLoopSource(std::shared_ptr<DBusConnection> connection, std::function<void()> lost = {});
    ~DBusRunLoopSource();
    DBusRunLoopSource(const DBusRunLoopSource&) = delete;
    DBusRunLoopSource& operator=(const DBusRunLoopSource&) = delete;

    const std::shared_ptr<DBusConnection>& connection() const { return connection_; }

private:
    struct State;
    // One bounded turn of reading; the rest on a later turn of the main run
    // loop, so that timers and the main queue are served in between.
    static void serve(const std::weak_ptr<State>& weakState, const std::weak_ptr<DBusConnection>& weakConnection);
    static void continueLater(const std::shared_ptr<State>& state, const std::weak_ptr<DBusConnection>& weakConnection);
    std::shared_ptr<DBusConnection> connection_;
    std::shared_ptr<State> state_;
};

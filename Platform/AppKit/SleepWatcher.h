#pragma once
// Sleep and wake of the machine from systemd-logind: its PrepareForSleep(b)
// signal on the system bus, true before sleeping and false after waking.
// Only the owner of org.freedesktop.login1 is listened to.

#include <functional>
#include <memory>
#include <string>

class DBusConnection;

class SleepWatcher {
public:
    // `goingToSleep` is true before the machine sleeps, false once it woke.
    using Handler = std::function<void(bool goingToSleep)>;

    // Subscribes on `connection`; none when the bus refuses the match.
    static std::unique_ptr<SleepWatcher> watch(const std::shared_ptr<DBusConnection>& connection, Handler handler);

    static std::string matchRule();

private:
    SleepWatcher() = default;
};

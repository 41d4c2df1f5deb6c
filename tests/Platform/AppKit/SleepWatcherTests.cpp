// Sleep and wake signals from logind, on a private bus standing in for the
// system bus.

#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>

#include "AppKit/SleepWatcher.h"
#include "Foundation/DBusConnection.h"
#include "PrivateBus.h"

namespace {

bool emitPrepareForSleep(DBusConnection& connection, bool goingToSleep) {
    return connection.emitSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                                 [&](sd_bus_message* m) { return sd_bus_message_append(m, "b", goingToSleep); });
}

TEST(SleepWatcher, ReportsSleepAndWakeFromLogindOnly) {
    zrtest::PrivateBus bus;
    ASSERT_TRUE(bus.running()) << bus.error();
    auto logind = DBusConnection::open(DBusConnection::Bus::system);
    auto impostor = DBusConnection::open(DBusConnection::Bus::system);
    auto listener = DBusConnection::open(DBusConnection::Bus::system);
    ASSERT_TRUE(logind && impostor && listener);
    ASSERT_TRUE(logind->requestName("org.freedesktop.login1"));

    std::vector<bool> events;
    auto watcher = SleepWatcher::watch(listener, [&](bool sleeping) { events.push_back(sleeping); });
    ASSERT_TRUE(watcher);

    ASSERT_TRUE(emitPrepareForSleep(*impostor, true));
    ASSERT_TRUE(emitPrepareForSleep(*logind, true));
    ASSERT_TRUE(emitPrepareForSleep(*impostor, false));
    ASSERT_TRUE(emitPrepareForSleep(*logind, false));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{listener->fileDescriptor(), POLLIN, 0};
        ::poll(&p, 1, 100);
        listener->processPending();
    }
    // The impostor's signals were sent before logind's second one, so by now
    // they would have arrived had the bus let them through.
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
}

}  // namespace

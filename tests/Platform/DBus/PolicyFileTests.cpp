// The shipped system-bus policy lets the notification signal through a bus
// that otherwise refuses signals.

#include <chrono>
#include <gtest/gtest.h>
#include <poll.h>

#include "Foundation/DBusConnection.h"
#include "Foundation/DistributedNotificationMessage.h"
#include "PrivateBus.h"

namespace {

// Signals are refused except the sentinel, as on a locked-down system bus.
std::string lockedPolicy(bool withShippedPolicy) {
    // The daemon lets the last matching rule win, so the two sentinel rules must stay below the
    // signal denials; above them they would have no effect. Calls to org.freedesktop.DBus stay
    // allowed because connecting and adding matches are themselves method calls to the daemon.
    std::string policy =
        "  <policy context=\"default\">\n"
        "    <allow user=\"*\"/>\n"
        "    <allow send_destination=\"org.freedesktop.DBus\"/>\n"
        "    <allow send_type=\"method_return\"/>\n"
        "    <allow send_type=\"error\"/>\n"
        "    <allow receive_type=\"method_return\"/>\n"
        "    <allow receive_type=\"error\"/>\n"
        "    <deny send_type=\"signal\"/>\n"
        "    <deny receive_type=\"signal\"/>\n"
        "    <allow send_type=\"signal\" send_interface=\"org.example.Sentinel\"/>\n"
        "    <allow receive_type=\"signal\" receive_interface=\"org.example.Sentinel\"/>\n"
        "  </policy>\n";
    // The include goes after the policy block, so the rules of the shipped file are read after the
    // denials and can override them.
    if (withShippedPolicy)
        policy += "  <include>" + std::string(ZR_TEST_SOURCE_DIR) +
                  "/resources/dbus/com.quarnix.velmora.notifications.conf</include>\n";
    return policy;
}

TEST(SystemBusPolicy, AllowsExactlyTheNotificationSignal) {
    // The round without the shipped policy is the control: it shows that this bus really drops the
    // notification, so its arrival in the second round must come from the included file.
    for (bool shipped : {false, true}) {
        SCOPED_TRACE(shipped ? "with the shipped policy" : "without it");
        // Only the system address is exported, which is the one both connections below ask for.
        // The bus is declared before them and therefore outlives their handles in each round.
        zrtest::PrivateBus bus(true, false, lockedPolicy(shipped));
        ASSERT_TRUE(bus.running()) << bus.error();
        auto poster = DBusConnection::open(DBusConnection::Bus::system);
        auto listener = DBusConnection::open(DBusConnection::Bus::system);
        ASSERT_TRUE(poster && listener);
        int ours = 0, other = 0, sentinel = 0;
        // The matches are in place before anything is emitted, since the bus does not replay
        // signals to a listener that subscribes later.
        ASSERT_TRUE(listener->addMatch(DistributedNotificationWire::matchRule(), [&](sd_bus_message*) { ++ours; }));
        ASSERT_TRUE(listener->addMatch("type='signal',interface='org.example.Other'", [&](sd_bus_message*) { ++other; }));
        ASSERT_TRUE(
            listener->addMatch("type='signal',interface='org.example.Sentinel'", [&](sd_bus_message*) { ++sentinel; }));

        auto plain = [](sd_bus_message*) { return 0; };
        DistributedNotificationMessage message;
        message.name = "Policy";
        poster->emitSignal("/x", "org.example.Other", "Post", plain);
        poster->emitSignal(DistributedNotificationWire::kPath, DistributedNotificationWire::kInterface,
                           DistributedNotificationWire::kMember,
                           [&](sd_bus_message* m) { return DistributedNotificationWire::append(m, message); });
        // Signals of one sender arrive in order: once the sentinel is here,
        // anything let through before it is here too.
        poster->emitSignal("/x", "org.example.Sentinel", "Mark", plain);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Each poll waits at most 100 ms, so the deadline is looked at regularly. If the sentinel
        // never comes, the loop ends after about ten seconds and the count below reports it.
        while (sentinel == 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{listener->fileDescriptor(), POLLIN, 0};
            ::poll(&p, 1, 100);
            listener->processPending();
        }
        EXPECT_EQ(sentinel, 1);
        EXPECT_EQ(ours, shipped ? 1 : 0);
        EXPECT_EQ(other, 0);
    }
}

}  // namespace

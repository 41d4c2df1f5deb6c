/*
 * Looks up network keys in the dynamic store and checks the dictionaries that come back. Tests
 * that make a ScopedMachine run against one of its named fixtures, while the last one reads the
 * machine it runs on. "Setup:" keys describe services and their hardware, "State:" keys hold
 * addresses and the default route. The interface name found in the global state leads to the key
 * of that interface's own addresses, and a key with nothing behind it gives null.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/MachineFixture.h"
#include "SystemConfiguration/SCDynamicStore.h"

namespace {

using zrtest::ScopedMachine;

// A new store is created for each lookup, so none is kept from one machine to the next. A null
// store counts as a failure but does not end the test, and the lookup still runs.
Any value(const std::string& key) {
    auto store = SCDynamicStoreCreate(kCFAllocatorDefault, "OrvessaLib", nullptr, nullptr);
    EXPECT_NE(store, nullptr);
    return SCDynamicStoreCopyValue(store, key);
}

TEST(NetworkState, ThePrimaryServiceIsTheDefaultRouteWithTheLowestMetric) {
    ScopedMachine machine("laptop");
    Any global = value("State:/Network/Global/IPv4");
    EXPECT_EQ(global["PrimaryInterface"], Any("wlan0"));
    EXPECT_EQ(global["PrimaryService"], Any("wlan0"));
    EXPECT_EQ(global["Router"], Any("192.168.1.1"));
}

TEST(NetworkState, ServicesAndInterfacesByKind) {
    ScopedMachine machine("laptop");
    struct Case {
        const char* name;
        Any userDefinedName, hardware, type;
    } cases[] = {
        {"wlan0", "Wi-Fi", "AirPort", "Ethernet"},
        {"docker0", "Ethernet", "Ethernet", "Ethernet"},
        {"ppp0", "PPP", "PPP", "PPP"},
        {"lo", "lo", Any(), Any()},
    };
    for (const auto& c : cases) {
        std::string service = std::string("Setup:/Network/Service/") + c.name;
        EXPECT_EQ(value(service)["UserDefinedName"], c.userDefinedName) << c.name;
        Any setup = value(service + "/Interface");
        EXPECT_EQ(setup["DeviceName"], Any(c.name));
        EXPECT_EQ(setup["Hardware"], c.hardware) << c.name;
        EXPECT_EQ(setup["Type"], c.type) << c.name;
    }
    EXPECT_TRUE(value("Setup:/Network/Service/eth9").isNull());
    // The last part of the key names an interface, so path steps in its place must find nothing.
    EXPECT_TRUE(value("Setup:/Network/Service/../../etc").isNull());
    EXPECT_TRUE(value("State:/Network/Interface/wlan0/AirPort").isNull());
}

TEST(NetworkState, AddressesOfTheRunningMachine) {
    ScopedMachine machine("laptop");
    Any state = value("State:/Network/Interface/lo/IPv4");
    const Any::Array* addresses = state["Addresses"].asArray();
    // These two stop the test on failure, because the next line reads the first element through
    // the pointer.
    ASSERT_NE(addresses, nullptr);
    ASSERT_FALSE(addresses->empty());
    EXPECT_EQ((*addresses)[0], Any("127.0.0.1"));
    EXPECT_EQ(state["SubnetMasks"].asArray()->at(0), Any("255.0.0.0"));
    // An interface of the fixture that this machine lacks has no addresses.
    EXPECT_TRUE(value("State:/Network/Interface/ppp0/IPv4").isNull());
}

TEST(NetworkState, NoDefaultRouteNoGlobalState) {
    {
        // The inner braces end this machine before the next one is made, so the two never overlap.
        ScopedMachine machine("malformed");
        EXPECT_TRUE(value("State:/Network/Global/IPv4").isNull());
    }
    ScopedMachine machine("laptop");
    // With this file the same fixture gives wlan0 as primary in the first test, so the null below
    // comes from the missing routes alone.
    machine.remove("/proc/net/route");
    EXPECT_TRUE(value("State:/Network/Global/IPv4").isNull());
}

TEST(NetworkState, StoresNeedANameAndTakeNoCallout) {
    EXPECT_EQ(SCDynamicStoreCreate(kCFAllocatorDefault, nullptr, nullptr, nullptr), nullptr);
    auto callout = [](SCDynamicStoreRef, CFArrayRef, void*) {};
    EXPECT_EQ(SCDynamicStoreCreate(kCFAllocatorDefault, "x", callout, nullptr), nullptr);
}

TEST(NetworkState, TheRealMachinesPrimaryInterfaceHasAnAddress) {
    Any global = value("State:/Network/Global/IPv4");
    if (global.isNull()) GTEST_SKIP() << "no default route";
    const std::string* name = global["PrimaryInterface"].asString();
    ASSERT_NE(name, nullptr);
    EXPECT_NE(value("State:/Network/Interface/" + *name + "/IPv4")["Addresses"].asArray(), nullptr);
}

}  // namespace

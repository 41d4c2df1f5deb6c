/*
 * Checks the two views of a laptop battery: the AppleSmartBattery registry entry and the power
 * source descriptions. Each test sets up a fixture machine, reads it through smartBattery() or
 * descriptions(), and compares the values by key. A key with no usable reading is expected to be
 * null, not zero. Several tests lay a second fixture over the laptop, or change single files, to
 * reach other states.
 */
#include <gtest/gtest.h>

#include <string>

#include "IOKit/IOKitLib.h"
#include "IOKit/IOPowerSources.h"
#include "Support/MachineFixture.h"

namespace {

using zrtest::ScopedMachine;

// Looks up the battery service and copies its properties. A machine without the service gives a
// null value, so callers check for that first. The service is released once the copy is made, and
// the properties stay usable after it.
Any smartBattery() {
    io_service_t service =
        IOServiceGetMatchingService(kIOMasterPortDefault, IOServiceNameMatching("AppleSmartBattery"));
    if (!service) return Any();
    CFMutableDictionaryRef properties;
    EXPECT_EQ(IORegistryEntryCreateCFProperties(service, &properties, kCFAllocatorDefault, 0), kIOReturnSuccess);
    IOObjectRelease(service);
    return properties;
}

// The descriptions of every power source, as a reader walks them.
Any::Array descriptions() {
    // The list and each description are taken from this one snapshot, so they describe the same
    // moment.
    CFTypeRef info = IOPSCopyPowerSourcesInfo();
    CFArrayRef list = IOPSCopyPowerSourcesList(info);
    Any::Array result;
    // asArray() gives null for anything but an array, which leaves the result empty.
    if (const Any::Array* sources = list.asArray())
        for (const auto& source : *sources) result.push_back(IOPSGetPowerSourceDescription(info, source));
    return result;
}

TEST(SmartBattery, ChargingLaptopInThePlatformsUnits) {
    ScopedMachine machine("laptop");
    Any p = smartBattery();
    ASSERT_FALSE(p.isNull());
    // CurrentCapacity and MaxCapacity form a percentage, 64 of 100, while the raw and design
    // capacities are in mAh. TimeRemaining is in minutes. ManufactureDate packs the years since
    // 1980, the month and the day into one integer: 43 * 512 + 5 * 32 + 17 = 22193.
    struct Case {
        const char* key;
        Any value;
    } cases[] = {
        {"DesignCapacity", 5000},
        {"AppleRawMaxCapacity", 4500},
        {"AppleRawCurrentCapacity", 3200},
        {"NominalChargeCapacity", 4500},
        {"CurrentCapacity", 64},
        {"MaxCapacity", 100},
        {"CycleCount", 123},
        {"Temperature", 3120},
        {"Voltage", 12600},
        {"Amperage", 1500},
        {"InstantAmperage", 1500},
        {"IsCharging", true},
        {"FullyCharged", false},
        {"ExternalConnected", true},
        {"BatteryInstalled", true},
        {"built-in", true},
        {"Serial", "SN1234"},
        {"DeviceName", "5B10W13975"},
        {"Manufacturer", "SMP"},
        {"ManufactureDate", (43 << 9) | (5 << 5) | 17},
        {"TimeRemaining", 60},
    };
    for (const auto& c : cases) EXPECT_EQ(p[c.key], c.value) << c.key;
    EXPECT_TRUE(p["VirtualTemperature"].isNull());
    // The nested dictionary repeats the capacities under keys of its own, and they must agree with
    // the outer ones.
    EXPECT_EQ(p["BatteryData"]["FullChargeCapacity"], Any(4500));
    EXPECT_EQ(p["BatteryData"]["DesignCapacity"], Any(5000));
    EXPECT_NE(p["UpdateTime"].asInteger(), nullptr);
}

TEST(SmartBattery, DischargingAndEnergyReportingBatteries) {
    // The second fixture is laid over the first and changes the state to discharging. The current
    // then turns negative, and the remaining time counts towards empty.
    ScopedMachine machine({"laptop", "laptop-on-battery"});
    Any p = smartBattery();
    EXPECT_EQ(p["Amperage"], Any(-1800));
    EXPECT_EQ(p["IsCharging"], Any(false));
    EXPECT_EQ(p["ExternalConnected"], Any(false));
    EXPECT_EQ(p["TimeRemaining"], Any(105));

    // A battery that counts energy: µWh over the design voltage.
    for (const char* f : {"charge_now", "charge_full", "charge_full_design"})
        machine.remove(std::string("/sys/class/power_supply/BAT0/") + f);
    // 57000000 µWh is 57 Wh; at 11.4 V that is 5 Ah, the 5000 expected below. The full charge
    // works out likewise: 51.3 / 11.4 = 4.5 Ah, or 4500. No present energy is written, so the
    // current raw capacity stays null.
    machine.write("/sys/class/power_supply/BAT0/energy_full_design", "57000000\n");
    machine.write("/sys/class/power_supply/BAT0/energy_full", "51300000\n");
    p = smartBattery();
    EXPECT_EQ(p["DesignCapacity"], Any(5000));
    EXPECT_EQ(p["AppleRawMaxCapacity"], Any(4500));
    EXPECT_TRUE(p["AppleRawCurrentCapacity"].isNull());
}

// A bad value costs only its own key: the battery is still found, and its readable values are
// still reported.
TEST(SmartBattery, MalformedValuesAreLeftOut) {
    ScopedMachine machine("malformed");
    Any p = smartBattery();
    ASSERT_FALSE(p.isNull());
    for (const char* key : {"CurrentCapacity", "AppleRawMaxCapacity", "DesignCapacity", "Temperature"})
        EXPECT_TRUE(p[key].isNull()) << key;
    EXPECT_EQ(p["CycleCount"], Any(-1));  // the kernel's own "unknown" goes through as it is
    EXPECT_EQ(p["IsCharging"], Any(true));
}

// Time to Full Charge and Time to Empty are not both given: while charging, the second is null.
// The inner block removes the first machine before the next is set up.
TEST(PowerSources, TheLaptopsBatteryOnMainsThenOnBattery) {
    {
        ScopedMachine machine("laptop");
        auto list = descriptions();
        ASSERT_EQ(list.size(), 1u);  // the mouse's battery is not the machine's
        const Any& d = list[0];
        EXPECT_EQ(d["Current Capacity"], Any(64));
        EXPECT_EQ(d["Max Capacity"], Any(100));
        EXPECT_EQ(d["Is Charging"], Any(true));
        EXPECT_EQ(d["Is Charged"], Any(false));
        EXPECT_EQ(d["Power Source State"], Any("AC Power"));
        EXPECT_EQ(d["Time to Full Charge"], Any(60));
        EXPECT_TRUE(d["Time to Empty"].isNull());
        EXPECT_EQ(d["Name"], Any("InternalBattery-0"));
        EXPECT_EQ(d["Type"], Any("InternalBattery"));
        EXPECT_EQ(d["Transport Type"], Any("Internal"));
        EXPECT_EQ(d["BatteryHealth"], Any("Good"));
        EXPECT_EQ(d["Hardware Serial Number"], Any("SN1234"));
        EXPECT_EQ(d["Is Present"], Any(true));
        // On mains there is no end to estimate, so the answer is the constant for unlimited time.
        EXPECT_EQ(IOPSGetTimeRemainingEstimate(), kIOPSTimeRemainingUnlimited);
    }
    ScopedMachine machine({"laptop", "laptop-on-battery"});
    auto list = descriptions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["Power Source State"], Any("Battery Power"));
    EXPECT_EQ(list[0]["Is Charging"], Any(false));
    EXPECT_EQ(list[0]["Time to Empty"], Any(105));
    EXPECT_EQ(list[0]["Current"], Any(-1800));
    // The description counts minutes and this function seconds: 105 minutes are 6300.
    EXPECT_EQ(IOPSGetTimeRemainingEstimate(), 105 * 60.0);
}

// Having no battery is a normal state with an empty list. An unknown source, or a value that is no
// snapshot, gives null.
TEST(PowerSources, ADesktopHasNone) {
    ScopedMachine machine("desktop");
    EXPECT_TRUE(descriptions().empty());
    EXPECT_TRUE(IOPSGetPowerSourceDescription(IOPSCopyPowerSourcesInfo(), Any(0ULL)).isNull());
    EXPECT_TRUE(IOPSCopyPowerSourcesList(Any("not a snapshot")).isNull());
}

// The source stays in the list even though its charge cannot be read; only that key is null.
TEST(PowerSources, MalformedBatteryStillDescribed) {
    ScopedMachine machine("malformed");
    auto list = descriptions();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0]["Current Capacity"].isNull());
    // No external supply reports, and the battery charges: on mains.
    EXPECT_EQ(list[0]["Power Source State"], Any("AC Power"));
}

}  // namespace

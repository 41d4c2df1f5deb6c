/*
 * Checks how the power source, service, adapter and charger records are filled from dictionaries.
 * The tests build a dictionary literal, hand it to a record's constructor and compare the
 * resulting fields, so no machine state is involved and the tests do not depend on one another.
 * Two starting points are kept apart: a default-constructed record holds its initial values, while
 * a record built from a dictionary gives zero, false, empty or nullopt for a key it cannot find.
 */
#include <gtest/gtest.h>

#include "HardwareManager/PowerSourceInfo.h"
#include "HardwareManager/ServiceInfo.h"

namespace {

// The two constructors must not be merged: an empty dictionary gives a maxCapacity of 0, not the
// initial 100, and isPresent turns false. A reading that lacks a key therefore differs from having
// had no reading yet.
TEST(PowerSourceInfo, MissingKeysAndInitialValuesDiffer) {
    const PowerSourceInfo initial;
    EXPECT_EQ(initial.maxCapacity, 100);
    EXPECT_EQ(initial.designCycleCount, 1000);
    EXPECT_TRUE(initial.batteryProvidesTimeRemaining);
    EXPECT_TRUE(initial.isPresent);
    const PowerSourceInfo empty(AnyDictionary{});
    EXPECT_EQ(empty.maxCapacity, 0);
    EXPECT_EQ(empty.designCycleCount, 0);
    EXPECT_FALSE(empty.batteryProvidesTimeRemaining);
    EXPECT_FALSE(empty.isPresent);
    EXPECT_EQ(empty.timeToEmpty, std::nullopt);
    EXPECT_EQ(empty.current, std::nullopt);
}

// Values are converted instead of being required in one type: "YES" and "true" give true, 0 gives
// false, and the text "700" gives the number 700.
TEST(PowerSourceInfo, ReadsLeniently) {
    struct Case {
        AnyDictionary dictionary;
        bool isCharging;
        // DesignCycleCount wins when it can be read, so 500 beats 1000. When it is absent, or is
        // text such as "x" that is no number, DesignCycleCount9C supplies the value.
        std::int64_t designCycleCount;
    } cases[] = {
        {{{"Is Charging", "YES"}, {"DesignCycleCount9C", 1000}}, true, 1000},
        {{{"Is Charging", 0}, {"DesignCycleCount", 500}, {"DesignCycleCount9C", 1000}}, false, 500},
        {{{"Is Charging", "true"}, {"DesignCycleCount", "x"}, {"DesignCycleCount9C", "700"}}, true, 700},
    };
    for (const auto& c : cases) {
        const PowerSourceInfo info(c.dictionary);
        EXPECT_EQ(info.isCharging, c.isCharging);
        EXPECT_EQ(info.designCycleCount, c.designCycleCount);
    }
    // The conversion works towards text as well: the number 7 under "Name" is kept as "7".
    const PowerSourceInfo info(AnyDictionary{{"Power Source State", "Battery Power"}, {"Time to Empty", 42},
                                             {"Current", -1200}, {"Name", 7}, {"LPM Active", true}});
    EXPECT_EQ(info.powerSourceState, "Battery Power");
    EXPECT_EQ(info.timeToEmpty, 42);
    EXPECT_EQ(info.current, -1200);
    EXPECT_EQ(info.name, "7");
    EXPECT_TRUE(info.lpmActive);
}

TEST(ServiceInfo, InitialValues) {
    const ServiceInfo initial;
    EXPECT_TRUE(initial.builtIn);
    EXPECT_TRUE(initial.batteryInstalled);
    EXPECT_TRUE(initial.ioReportLegendPublic);
    EXPECT_EQ(initial.designCapacity, 0);
    // Nested records exist even when their keys are missing, so adapterDetails or chargerData can
    // be read without a check first.
    const ServiceInfo empty(AnyDictionary{});
    EXPECT_FALSE(empty.builtIn);
    EXPECT_FALSE(empty.batteryInstalled);
    EXPECT_FALSE(empty.ioReportLegendPublic);
    EXPECT_EQ(empty.adapterDetails.name, "");
    EXPECT_FALSE(empty.adapterDetails.isWireless);
    EXPECT_TRUE(empty.adapterDetails.usbHvcMenu.empty());
    EXPECT_EQ(empty.powerTelemetryData.batteryPower, 0);
    EXPECT_EQ(empty.chargerData.chargerStatus.length(), 0u);
}

// A key at the top level comes before the same one inside BatteryData: 6000 is kept over the
// nested 1. FullChargeCapacity counts only inside BatteryData, so the outer 1 and the lone outer
// 4500 are both passed over. A BatteryData that is text acts like a missing one and leaves zeros.
TEST(ServiceInfo, CapacitiesFallBackOnBatteryData) {
    struct Case {
        AnyDictionary dictionary;
        std::int64_t design, rawMax, rawCurrent, nominal, absolute;
    } cases[] = {
        {{{"BatteryData", AnyDictionary{{"DesignCapacity", 5000}, {"FullChargeCapacity", 4500},
                                        {"RemainingCapacity", 3000}, {"NominalChargeCapacity", 4400},
                                        {"AbsoluteCapacity", 2900}}},
          {"FullChargeCapacity", 1}},
         5000, 4500, 3000, 4400, 2900},
        {{{"DesignCapacity", 6000}, {"AppleRawMaxCapacity", 5500}, {"BatteryData", AnyDictionary{{"DesignCapacity", 1}}}},
         6000, 5500, 0, 0, 0},
        {{{"FullChargeCapacity", 4500}}, 0, 0, 0, 0, 0},
        {{{"BatteryData", "not a dictionary"}}, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const ServiceInfo info(c.dictionary);
        EXPECT_EQ(info.designCapacity, c.design);
        EXPECT_EQ(info.appleRawMaxCapacity, c.rawMax);
        EXPECT_EQ(info.appleRawCurrentCapacity, c.rawCurrent);
        EXPECT_EQ(info.nominalChargeCapacity, c.nominal);
        EXPECT_EQ(info.absoluteCapacity, c.absolute);
    }
}

TEST(ServiceInfo, SecondKeysOnlyWhenTheFirstGivesNothing) {
    // A first key that is present settles the matter even when its value is false; falling back on
    // any false value would wrongly take true from "BuiltIn".
    const ServiceInfo first(AnyDictionary{{"built-in", false}, {"BuiltIn", true}, {"DesignCycleCount9C", 1000}});
    EXPECT_FALSE(first.builtIn);
    EXPECT_EQ(first.designCycleCount, 1000);
    const ServiceInfo second(AnyDictionary{{"BuiltIn", true}});
    EXPECT_TRUE(second.builtIn);
    // 0xe000400a lies above 2147483647, so passing it through a signed 32-bit integer would make
    // it negative and fail the comparison below.
    const Adapter adapter(AnyDictionary{{"AdapterId", 3}, {"isWireless", "yes"}, {"FamilyCode", 0xe000400aull}});
    EXPECT_EQ(adapter.adapterId, 3);
    EXPECT_TRUE(adapter.isWireless);
    EXPECT_EQ(adapter.familyCode, 0xe000400aull);
    const ChargerData charger(AnyDictionary{{"TimeChargingThermallyLimi", 9}, {"NotChargingReason", -2}});
    EXPECT_EQ(charger.timeChargingThermallyLimi, 9);
    EXPECT_EQ(charger.notChargingReason, -2);
}

TEST(ServiceInfo, NestedRecordsAndLists) {
    // Some values have the wrong shape on purpose: the number under "UpdateTime" becomes text,
    // while text under "ManufacturerData" leaves the data empty.
    const ServiceInfo info(AnyDictionary{
        {"AppleRawAdapterDetails",
         AnyArray{AnyDictionary{{"Watts", 96}, {"UsbHvcMenu", AnyArray{AnyDictionary{{"Index", 1}, {"MaxVoltage", 20000}}}}},
                  AnyDictionary{{"Watts", 30}}}},
        {"AdapterDetails", AnyDictionary{{"Name", "USB-C"}, {"Watts", 96}}},
        {"CarrierMode", AnyDictionary{{"CarrierModeStatus", 1}}},
        {"PowerTelemetryData", AnyDictionary{{"SystemLoad", 12}, {"BatteryPower", 7}}},
        {"ChargerData", AnyDictionary{{"ChargerStatus", NSData::fromString("ab")}, {"ChargingCurrent", 3000}}},
        {"UpdateTime", 42},
        {"ManufacturerData", "text, not data"},
        {"IOReportLegend", AnyArray{1, "two"}},
        {"KioskMode", AnyDictionary{{"KioskModeMode", 0}}},
        {"FedDetails", AnyArray{AnyDictionary{{"FedPortIndex", 0}}}},
    });
    // The size is asserted, not just expected, because the lines below index the list and would
    // read past its end if it were short.
    ASSERT_EQ(info.appleRawAdapterDetails.size(), 2u);
    EXPECT_EQ(info.appleRawAdapterDetails[0].watts, 96);
    ASSERT_EQ(info.appleRawAdapterDetails[0].usbHvcMenu.size(), 1u);
    EXPECT_EQ(info.appleRawAdapterDetails[0].usbHvcMenu[0].maxVoltage, 20000);
    EXPECT_EQ(info.appleRawAdapterDetails[1].watts, 30);
    EXPECT_EQ(info.adapterDetails.name, "USB-C");
    EXPECT_EQ(info.carrierMode.carrierModeStatus, 1);
    EXPECT_EQ(info.powerTelemetryData.systemLoad, 12);
    EXPECT_EQ(info.powerTelemetryData.batteryPower, 7);
    EXPECT_EQ(info.chargerData.chargerStatus.length(), 2u);
    EXPECT_EQ(info.chargerData.chargingCurrent, 3000);
    EXPECT_EQ(info.updateTime, "42");
    EXPECT_EQ(info.manufacturerData.length(), 0u);
    EXPECT_EQ(info.ioReportLegend.size(), 2u);
    EXPECT_EQ(info.kioskMode.size(), 1u);
    EXPECT_EQ(info.fedDetails.size(), 1u);
    // Text where a list belongs gives an empty list, not a list of one blank adapter.
    const ServiceInfo text(AnyDictionary{{"AppleRawAdapterDetails", "text"}});
    EXPECT_TRUE(text.appleRawAdapterDetails.empty());
}

}  // namespace

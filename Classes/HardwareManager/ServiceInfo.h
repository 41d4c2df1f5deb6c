/*
 * Groups one battery reading under ServiceInfo, which holds the adapter, carrier, charger and
 * telemetry records as members or vector elements. Data flows one way: the registry dictionary
 * enters ServiceInfo's constructor, which hands sub-dictionaries to the smaller records'
 * constructors. The fields are public and no method updates them afterwards, so a new reading
 * means a new ServiceInfo. Numbers keep the registry's own units, since nothing is scaled on the
 * way in.
 */
#pragma once
// The smart battery's registry properties as records: what each field is
// read from, what a missing property gives and where a second key or the
// nested "BatteryData" dictionary stands in. The records hold values only.
//
// A record made without a dictionary holds the initial values; one made
// from a dictionary starts from them and overwrites every field, so a
// missing property stores its "missing" value (no "BatteryInstalled" reads
// false).

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/NSData.h"

// One entry of Adapter::usbHvcMenu.
struct UsbHvc {
    // Read from the entry's own "Index" property; it need not equal the entry's position in the
    // vector.
    std::int64_t index = 0;
    std::int64_t maxCurrent = 0;
    std::int64_t maxVoltage = 0;

    UsbHvc() = default;
    // Explicit here and in the other records, so a dictionary does not silently turn into a record
    // where one is expected.
    explicit UsbHvc(const AnyDictionary& dictionary);
};

// Used in two places of ServiceInfo: adapterDetails holds one, appleRawAdapterDetails a list that
// may be empty.
struct Adapter {
    std::string serialString;
    std::int64_t watts = 0;
    std::string description;
    std::string model;
    std::int64_t pmuConfiguration = 0;
    std::int64_t current = 0;
    std::string name;
    // Unsigned, unlike the other numbers, so that the full 64-bit range is kept.
    std::uint64_t familyCode = 0;
    std::string fwVersion;
    std::int64_t adapterVoltage = 0;
    std::vector<UsbHvc> usbHvcMenu;
    std::int64_t adapterId = 0;
    // Stored as read and not checked against usbHvcMenu, so compare it with the menu's size before
    // using it as a position.
    std::int64_t usbHvcHvcIndex = 0;
    bool isWireless = false;
    std::string hwVersion;
    std::string manufacturer;

    Adapter() = default;
    explicit Adapter(const AnyDictionary& dictionary);
};

// All zeros can mean either a missing dictionary or stored zeros.
struct CarrierMode {
    std::int64_t carrierModeLowVoltage = 0;
    std::int64_t carrierModeHighVoltage = 0;
    std::int64_t carrierModeStatus = 0;

    CarrierMode() = default;
    explicit CarrierMode(const AnyDictionary& dictionary);
};

// Holds nothing: the registry's "BatteryData" only stands in for missing
// capacities of ServiceInfo.
struct BatteryData {};

// Filled from the "ChargerData" sub-dictionary. Both the default and the missing values are zeros
// and empty data.
struct ChargerData {
    NSData chargerStatus;
    std::int64_t vacVoltageLimit = 0;
    std::int64_t notChargingReason = 0;
    std::int64_t chargerID = 0;
    // The constructor first tries "TimeChargingThermallyLimited" and then the shortened key that
    // matches this name.
    std::int64_t timeChargingThermallyLimi = 0;
    std::int64_t chargingVoltage = 0;
    std::int64_t chargerInhibitReason = 0;
    std::int64_t chargingCurrent = 0;

    ChargerData() = default;
    explicit ChargerData(const AnyDictionary& dictionary);
};

// Totals and their counts are separate fields, and a count can be 0.
struct PowerTelemetry {
    std::int64_t wallEnergyEstimate = 0;
    std::int64_t accumulatedSystemPowerIn = 0;
    std::int64_t adapterEfficiencyLossAccumulatorCount = 0;
    std::int64_t accumulatedWallEnergyEstimate = 0;
    std::int64_t systemPowerInAccumulatorCount = 0;
    std::int64_t systemEnergyConsumed = 0;
    std::int64_t systemVoltageIn = 0;
    std::int64_t systemPowerIn = 0;
    std::int64_t systemCurrentIn = 0;
    std::int64_t systemLoad = 0;
    std::int64_t accumulatedSystemLoad = 0;
    std::int64_t systemLoadAccumulatorCount = 0;
    std::int64_t accumulatedBatteryPower = 0;
    std::int64_t accumulatedSystemEnergyConsumed = 0;
    std::int64_t powerTelemetryErrorCount = 0;
    std::int64_t adapterEfficiencyLoss = 0;
    std::int64_t accumulatedAdapterEfficiencyLoss = 0;
    std::int64_t batteryPower = 0;

    PowerTelemetry() = default;
    explicit PowerTelemetry(const AnyDictionary& dictionary);
};

// A new field needs an initialiser in the dictionary constructor as well as a declaration here;
// without one it keeps the initial value given here even when the registry has the property.
struct ServiceInfo {
    std::int64_t postChargeWaitSeconds = 0;
    // True only for a record made without a dictionary; a dictionary with neither "built-in" nor
    // "BuiltIn" gives false.
    bool builtIn = true;
    std::vector<Adapter> appleRawAdapterDetails;
    std::int64_t currentCapacity = 0;
    std::int64_t packReserve = 0;
    std::int64_t inflowOverride = 0;
    std::string deviceName;
    std::int64_t postDischargeWaitSeconds = 0;
    CarrierMode carrierMode;
    std::int64_t timeRemaining = 0;
    std::int64_t chargerConfiguration = 0;
    std::string ioGeneralInterest;
    // The elements stay untyped, so a reader must check what each one holds.
    AnyArray ioReportLegend;
    bool atCriticalLevel = false;
    std::int64_t batteryCellDisconnectCount = 0;
    std::string updateTime;
    std::int64_t amperage = 0;
    // Falls back to "RemainingCapacity" of the nested dictionary, a different name from the
    // top-level key.
    std::int64_t appleRawCurrentCapacity = 0;
    std::int64_t absoluteCapacity = 0;
    std::int64_t avgTimeToFull = 0;
    bool externalConnected = false;
    bool externalChargeCapable = false;
    std::int64_t appleRawBatteryVoltage = 0;
    std::int64_t bootVoltage = 0;
    BatteryData batteryData;
    bool batteryInstalled = true;
    bool ioReportLegendPublic = true;
    std::string serial;
    bool appleRawExternalConnected = false;
    // Kept as a dictionary and not turned into a record; empty when the property is missing.
    AnyDictionary kioskMode;
    std::int64_t nominalChargeCapacity = 0;
    bool fullyCharged = false;
    std::int64_t chargingOverride = 0;
    NSData manufacturerData;
    std::vector<AnyDictionary> fedDetails;
    std::int64_t fullPathUpdated = 0;
    std::int64_t batteryInvalidWakeSeconds = 0;
    ChargerData chargerData;
    std::int64_t bootPathUpdated = 0;
    // Falls back to the top-level key "DesignCycleCount9C", not to the nested dictionary.
    std::int64_t designCycleCount = 0;
    Adapter adapterDetails;
    PowerTelemetry powerTelemetryData;
    std::int64_t maxCapacity = 0;
    std::int64_t instantAmperage = 0;
    std::vector<AnyDictionary> portControllerInfo;
    std::int64_t gasGaugeFirmwareVersion = 0;
    std::int64_t adapterInfo = 0;
    std::int64_t location = 0;
    // For example, 3050 stands for 30.5 degrees.
    std::int64_t temperature = 0;  // hundredths of a degree Celsius
    std::int64_t avgTimeToEmpty = 0;
    std::int64_t bestAdapterIndex = 0;
    std::int64_t designCapacity = 0;
    bool isCharging = false;
    std::int64_t permanentFailureStatus = 0;
    std::int64_t voltage = 0;
    std::int64_t userVisiblePathUpdated = 0;
    std::int64_t cycleCount = 0;
    // Falls back to the nested "FullChargeCapacity".
    std::int64_t appleRawMaxCapacity = 0;
    std::int64_t virtualTemperature = 0;  // hundredths of a degree Celsius

    ServiceInfo() = default;
    explicit ServiceInfo(const AnyDictionary& dictionary);
};

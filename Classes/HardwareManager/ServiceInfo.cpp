#include "HardwareManager/ServiceInfo.h"

#include "ZrKit/DictionaryGetters.h"

namespace {

// A stored 0 and a key that gives no value both end as 0. Code that must tell them apart has to
// ask zr::int_ itself, as the two-key overload below does.
std::int64_t integer(const AnyDictionary& d, const std::string& key) { return zr::int_(d, key).value_or(0); }

// No value reads as false, whatever the field's initial value in the header is.
bool boolean(const AnyDictionary& d, const std::string& key) { return zr::bool_(d, key).value_or(false); }

// Gives empty text for no value, so text fields need no presence check before use.
std::string text(const AnyDictionary& d, const std::string& key) { return zr::string(d, key).value_or(""); }

// The first key that gives a value, else the second.
std::int64_t integer(const AnyDictionary& d, const std::string& key, const std::string& second) {
    // Tests for presence, not for a nonzero number: with "AdapterID" at 0 and "AdapterId" at 7 the
    // result is 0, and the second key is not consulted.
    if (auto value = zr::int_(d, key)) return *value;
    // The one-key overload supplies the final 0 when the second key gives nothing either.
    return integer(d, second);
}

// Follows the same rule as the integer version: a first key that holds false wins over a second
// that holds true.
bool boolean(const AnyDictionary& d, const std::string& key, const std::string& second) {
    if (auto value = zr::bool_(d, key)) return *value;
    return boolean(d, second);
}

// The top-level property, else `nestedKey` of the "BatteryData" dictionary.
std::int64_t capacity(const AnyDictionary& d, const std::string& key, const std::string& nestedKey) {
    // A top-level 0 counts as present and is returned, so the nested dictionary cannot override
    // it.
    if (auto value = zr::int_(d, key)) return *value;
    // The empty default lets the lookup run on when "BatteryData" is absent and end in 0. For
    // example, without "AppleRawMaxCapacity" but with a nested "FullChargeCapacity" of 5000, the
    // result is 5000.
    return integer(zr::dictValue(d, "BatteryData", {}), nestedKey);
}

// Record needs a constructor taking an AnyDictionary. When the sub-dictionary is absent that
// constructor still runs, on an empty dictionary, so the fields take their missing values and not
// the defaults of the header.
template <class Record>
Record nested(const AnyDictionary& d, const std::string& key) {
    return Record(zr::dictValue(d, key, {}));
}

// Builds one Record for each dictionary the getter returns, in the same order, so positions in the
// result match positions in that array. No elements give an empty vector.
template <class Record>
std::vector<Record> records(const AnyDictionary& d, const std::string& key) {
    std::vector<Record> result;
    // The record constructors are explicit; emplace_back calls them directly, where push_back of a
    // dictionary would not compile.
    for (const auto& element : zr::arrayValue<AnyDictionary>(d, key)) result.emplace_back(element);
    return result;
}

}  // namespace

// Runs once for each entry of an adapter's "UsbHvcMenu", through records(). An entry lacking a key
// still yields a record, with 0 in that field.
UsbHvc::UsbHvc(const AnyDictionary& d)
    : index(integer(d, "Index")), maxCurrent(integer(d, "MaxCurrent")), maxVoltage(integer(d, "MaxVoltage")) {}

// Serves both the single "AdapterDetails" dictionary and each element of "AppleRawAdapterDetails".
// The family code is read as unsigned 64-bit, so a value with the top bit set does not turn
// negative. The adapter id and the wireless flag accept two spellings of their key, the first one
// winning.
Adapter::Adapter(const AnyDictionary& d)
    : serialString(text(d, "SerialString")),
      watts(integer(d, "Watts")),
      description(text(d, "Description")),
      model(text(d, "Model")),
      pmuConfiguration(integer(d, "PMUConfiguration")),
      current(integer(d, "Current")),
      name(text(d, "Name")),
      familyCode(zr::uint64(d, "FamilyCode").value_or(0)),
      fwVersion(text(d, "FwVersion")),
      adapterVoltage(integer(d, "AdapterVoltage")),
      usbHvcMenu(records<UsbHvc>(d, "UsbHvcMenu")),
      adapterId(integer(d, "AdapterID", "AdapterId")),
      usbHvcHvcIndex(integer(d, "UsbHvcHvcIndex")),
      isWireless(boolean(d, "IsWireless", "isWireless")),
      hwVersion(text(d, "HwVersion")),
      manufacturer(text(d, "Manufacturer")) {}

// With no "CarrierMode" dictionary the three fields are 0, the same as a record whose properties
// are stored as 0.
CarrierMode::CarrierMode(const AnyDictionary& d)
    : carrierModeLowVoltage(integer(d, "CarrierModeLowVoltage")),
      carrierModeHighVoltage(integer(d, "CarrierModeHighVoltage")),
      carrierModeStatus(integer(d, "CarrierModeStatus")) {}

// The status stays as raw bytes and is not interpreted here. The thermal limit time is looked up
// under the full property name first and then under the shortened one that the field carries.
ChargerData::ChargerData(const AnyDictionary& d)
    : chargerStatus(zr::dataValue(d, "ChargerStatus", {})),
      vacVoltageLimit(integer(d, "VacVoltageLimit")),
      notChargingReason(zr::int64(d, "NotChargingReason").value_or(0)),
      chargerID(integer(d, "ChargerID")),
      timeChargingThermallyLimi(integer(d, "TimeChargingThermallyLimited", "TimeChargingThermallyLimi")),
      chargingVoltage(integer(d, "ChargingVoltage")),
      chargerInhibitReason(integer(d, "ChargerInhibitReason")),
      chargingCurrent(integer(d, "ChargingCurrent")) {}

// Copies the numbers as they are, without scaling. Accumulated totals and their counts are stored
// side by side and no average is formed, so whoever divides must first deal with a count of 0,
// which is also what a missing count gives.
PowerTelemetry::PowerTelemetry(const AnyDictionary& d)
    : wallEnergyEstimate(integer(d, "WallEnergyEstimate")),
      accumulatedSystemPowerIn(integer(d, "AccumulatedSystemPowerIn")),
      adapterEfficiencyLossAccumulatorCount(integer(d, "AdapterEfficiencyLossAccumulatorCount")),
      accumulatedWallEnergyEstimate(integer(d, "AccumulatedWallEnergyEstimate")),
      systemPowerInAccumulatorCount(integer(d, "SystemPowerInAccumulatorCount")),
      systemEnergyConsumed(integer(d, "SystemEnergyConsumed")),
      systemVoltageIn(integer(d, "SystemVoltageIn")),
      systemPowerIn(integer(d, "SystemPowerIn")),
      systemCurrentIn(integer(d, "SystemCurrentIn")),
      systemLoad(integer(d, "SystemLoad")),
      accumulatedSystemLoad(integer(d, "AccumulatedSystemLoad")),
      systemLoadAccumulatorCount(integer(d, "SystemLoadAccumulatorCount")),
      accumulatedBatteryPower(integer(d, "AccumulatedBatteryPower")),
      accumulatedSystemEnergyConsumed(integer(d, "AccumulatedSystemEnergyConsumed")),
      powerTelemetryErrorCount(integer(d, "PowerTelemetryErrorCount")),
      adapterEfficiencyLoss(integer(d, "AdapterEfficiencyLoss")),
      accumulatedAdapterEfficiencyLoss(integer(d, "AccumulatedAdapterEfficiencyLoss")),
      batteryPower(integer(d, "BatteryPower")) {}

// Each initialiser reads only the dictionary, so no field depends on another; keep the list in
// declaration order, which is the order in which members are initialised anyway. Five capacities
// go through capacity() and can come from "BatteryData", two of them under another name:
// "RemainingCapacity" and "FullChargeCapacity". currentCapacity and maxCapacity look at the top
// level only. batteryData is left out because its type is empty.
ServiceInfo::ServiceInfo(const AnyDictionary& d)
    : postChargeWaitSeconds(integer(d, "PostChargeWaitSeconds")),
      builtIn(boolean(d, "built-in", "BuiltIn")),
      appleRawAdapterDetails(records<Adapter>(d, "AppleRawAdapterDetails")),
      currentCapacity(integer(d, "CurrentCapacity")),
      packReserve(integer(d, "PackReserve")),
      inflowOverride(integer(d, "InflowOverride")),
      deviceName(text(d, "DeviceName")),
      postDischargeWaitSeconds(integer(d, "PostDischargeWaitSeconds")),
      carrierMode(nested<CarrierMode>(d, "CarrierMode")),
      timeRemaining(integer(d, "TimeRemaining")),
      chargerConfiguration(integer(d, "ChargerConfiguration")),
      ioGeneralInterest(text(d, "IOGeneralInterest")),
      ioReportLegend(zr::arrayValue<Any>(d, "IOReportLegend")),
      atCriticalLevel(boolean(d, "AtCriticalLevel")),
      batteryCellDisconnectCount(integer(d, "BatteryCellDisconnectCount")),
      updateTime(text(d, "UpdateTime")),
      amperage(integer(d, "Amperage")),
      appleRawCurrentCapacity(capacity(d, "AppleRawCurrentCapacity", "RemainingCapacity")),
      absoluteCapacity(capacity(d, "AbsoluteCapacity", "AbsoluteCapacity")),
      avgTimeToFull(integer(d, "AvgTimeToFull")),
      externalConnected(boolean(d, "ExternalConnected")),
      externalChargeCapable(boolean(d, "ExternalChargeCapable")),
      appleRawBatteryVoltage(integer(d, "AppleRawBatteryVoltage")),
      bootVoltage(integer(d, "BootVoltage")),
      batteryInstalled(boolean(d, "BatteryInstalled")),
      ioReportLegendPublic(boolean(d, "IOReportLegendPublic")),
      serial(text(d, "Serial")),
      appleRawExternalConnected(boolean(d, "AppleRawExternalConnected")),
      kioskMode(zr::dictValue(d, "KioskMode", {})),
      nominalChargeCapacity(capacity(d, "NominalChargeCapacity", "NominalChargeCapacity")),
      fullyCharged(boolean(d, "FullyCharged")),
      chargingOverride(integer(d, "ChargingOverride")),
      manufacturerData(zr::dataValue(d, "ManufacturerData", {})),
      fedDetails(zr::arrayValue<AnyDictionary>(d, "FedDetails")),
      fullPathUpdated(integer(d, "FullPathUpdated")),
      batteryInvalidWakeSeconds(integer(d, "BatteryInvalidWakeSeconds")),
      chargerData(nested<ChargerData>(d, "ChargerData")),
      bootPathUpdated(integer(d, "BootPathUpdated")),
      designCycleCount(integer(d, "DesignCycleCount", "DesignCycleCount9C")),
      adapterDetails(nested<Adapter>(d, "AdapterDetails")),
      powerTelemetryData(nested<PowerTelemetry>(d, "PowerTelemetryData")),
      maxCapacity(integer(d, "MaxCapacity")),
      instantAmperage(integer(d, "InstantAmperage")),
      portControllerInfo(zr::arrayValue<AnyDictionary>(d, "PortControllerInfo")),
      gasGaugeFirmwareVersion(integer(d, "GasGaugeFirmwareVersion")),
      adapterInfo(integer(d, "AdapterInfo")),
      location(integer(d, "Location")),
      temperature(integer(d, "Temperature")),
      avgTimeToEmpty(integer(d, "AvgTimeToEmpty")),
      bestAdapterIndex(integer(d, "BestAdapterIndex")),
      designCapacity(capacity(d, "DesignCapacity", "DesignCapacity")),
      isCharging(boolean(d, "IsCharging")),
      permanentFailureStatus(integer(d, "PermanentFailureStatus")),
      voltage(integer(d, "Voltage")),
      userVisiblePathUpdated(integer(d, "UserVisiblePathUpdated")),
      cycleCount(integer(d, "CycleCount")),
      appleRawMaxCapacity(capacity(d, "AppleRawMaxCapacity", "FullChargeCapacity")),
      virtualTemperature(integer(d, "VirtualTemperature")) {}

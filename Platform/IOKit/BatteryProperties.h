#pragma once
// A battery's facts in the platform's shapes: the smart battery's registry
// properties and the power-source description. Units as the platform gives
// them: charge in mAh, voltage in mV, current in mA (negative while
// discharging), temperature in hundredths of a degree, times in minutes.
// A battery that reports energy (µWh) instead of charge has it converted
// with its design voltage (or present voltage). What the kernel does not
// tell is left out, so readers see their "missing" values.

#include <cstdint>

#include "Foundation/Any.h"
#include "IOKit/PowerSupplies.h"

// Keys: "AppleRawCurrentCapacity", "AppleRawMaxCapacity", "NominalChargeCapacity",
// "DesignCapacity", "AbsoluteCapacity", "CurrentCapacity" and "MaxCapacity"
// (percent, as recent systems report them), "CycleCount", "Temperature",
// "Voltage", "AppleRawBatteryVoltage", "Amperage", "InstantAmperage",
// "IsCharging", "FullyCharged", "ExternalConnected", "ExternalChargeCapable",
// "AppleRawExternalConnected", "AtCriticalLevel", "BatteryInstalled",
// "built-in", "Serial", "DeviceName", "Manufacturer", "ManufactureDate"
// ((year - 1980) << 9 | month << 5 | day), "TimeRemaining", "AvgTimeToEmpty",
// "AvgTimeToFull", "UpdateTime" (seconds since 1970 of this reading) and
// "BatteryData" with "DesignCapacity", "FullChargeCapacity",
// "RemainingCapacity", "CycleCount" and "Voltage".
Any::Dictionary SmartBatteryProperties(const PowerSupplyBattery& battery, bool externalOnline, std::int64_t updateTime);

// Keys: "Current Capacity", "Max Capacity" (100), "Is Charging", "Is Charged",
// "Is Present", "Power Source State" ("AC Power" or "Battery Power"),
// "Time to Empty", "Time to Full Charge" (minutes, when the kernel tells),
// "Name" ("InternalBattery-<index>"), "Type" ("InternalBattery"),
// "Transport Type" ("Internal"), "Power Source ID", "BatteryHealth" ("Good"
// or "Check Battery"), "Hardware Serial Number", "Current",
// "Battery Provides Time Remaining".
Any::Dictionary PowerSourceDescription(const PowerSupplyBattery& battery, bool externalOnline, int index);

// Whether the machine runs on an external supply: one reports online, or,
// when none reports at all, the battery is not discharging.
bool RunsOnExternalPower(const PowerSupplies& supplies);

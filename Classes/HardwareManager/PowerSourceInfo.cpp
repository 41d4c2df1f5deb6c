/*
 * Converts a power-source dictionary into typed fields once, at construction, so that later
 * readers need no key lookups or checks for missing entries.
 */
#include "HardwareManager/PowerSourceInfo.h"

#include "ZrKit/DictionaryGetters.h"

// Most missing entries become false, 0 or empty text. The two times and the current get no
// default, so an unknown value stays distinct from a real 0. "DesignCycleCount9C" counts only when
// "DesignCycleCount" yields no number; a 0 found there is kept.
PowerSourceInfo::PowerSourceInfo(const AnyDictionary& d)
    : isCharging(zr::bool_(d, "Is Charging").value_or(false)),
      isCharged(zr::bool_(d, "Is Charged").value_or(false)),
      currentCapacity(zr::int_(d, "Current Capacity").value_or(0)),
      maxCapacity(zr::int_(d, "Max Capacity").value_or(0)),
      designCycleCount(zr::int_(d, "DesignCycleCount").value_or(zr::int_(d, "DesignCycleCount9C").value_or(0))),
      powerSourceState(zr::string(d, "Power Source State").value_or("")),
      timeToFullCharge(zr::int_(d, "Time to Full Charge")),
      timeToEmpty(zr::int_(d, "Time to Empty")),
      name(zr::string(d, "Name").value_or("")),
      transportType(zr::string(d, "Transport Type").value_or("")),
      batteryHealth(zr::string(d, "BatteryHealth").value_or("")),
      hardwareSerialNumber(zr::string(d, "Hardware Serial Number").value_or("")),
      current(zr::int_(d, "Current")),
      batteryHealthCondition(zr::string(d, "BatteryHealthCondition").value_or("")),
      lpmActive(zr::bool_(d, "LPM Active").value_or(false)),
      type(zr::string(d, "Type").value_or("")),
      powerSourceId(zr::int_(d, "Power Source ID").value_or(0)),
      optimizedBatteryChargingEngaged(zr::bool_(d, "Optimized Battery Charging Engaged").value_or(false)),
      batteryProvidesTimeRemaining(zr::bool_(d, "Battery Provides Time Remaining").value_or(false)),
      isPresent(zr::bool_(d, "Is Present").value_or(false)) {}

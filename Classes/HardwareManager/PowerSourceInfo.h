#pragma once
// One power-source description as a record: each field from one key of the
// description, with the value a missing key gives. A record made without a
// description holds the initial values, which differ from the missing ones
// for maxCapacity, designCycleCount, batteryProvidesTimeRemaining and
// isPresent.

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Any.h"

struct PowerSourceInfo {
    bool isCharging = false;
    bool isCharged = false;
    std::int64_t currentCapacity = 0;  // percent
    std::int64_t maxCapacity = 100;
    std::int64_t designCycleCount = 1000;
    std::string powerSourceState;
    std::optional<std::int64_t> timeToFullCharge;
    std::optional<std::int64_t> timeToEmpty;
    std::string name;
    std::string transportType;
    std::string batteryHealth;
    std::string hardwareSerialNumber;
    std::optional<std::int64_t> current;
    std::string batteryHealthCondition;
    bool lpmActive = false;
    std::string type;
    std::int64_t powerSourceId = 0;
    bool optimizedBatteryChargingEngaged = false;
    bool batteryProvidesTimeRemaining = true;
    bool isPresent = true;

    PowerSourceInfo() = default;
    explicit PowerSourceInfo(const AnyDictionary& dictionary);
};

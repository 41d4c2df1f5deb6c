#pragma once
// The machine's batteries and external supplies from
// /sys/class/power_supply under the platform root, read afresh per call.
// Units as the kernel gives them: µAh, µWh, µV, µA, µW, tenths of a degree,
// seconds; absent attributes stay empty.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PowerSupplyBattery {
    std::string name;    // "BAT0"
    std::string status;  // "Charging", "Discharging", "Full", "Not charging", "Unknown"
    bool present = true;
    std::optional<std::int64_t> capacity;  // percent
    std::optional<std::int64_t> chargeNow, chargeFull, chargeFullDesign;
    std::optional<std::int64_t> energyNow, energyFull, energyFullDesign;
    std::optional<std::int64_t> voltageNow, voltageMinDesign;
    std::optional<std::int64_t> currentNow, powerNow;
    std::optional<std::int64_t> cycleCount;
    std::optional<std::int64_t> temp;
    std::optional<std::int64_t> timeToEmptyNow, timeToFullNow, timeToEmptyAvg, timeToFullAvg;
    std::optional<std::int64_t> manufactureYear, manufactureMonth, manufactureDay;
    std::string serialNumber, modelName, manufacturer, technology, health;
};

struct PowerSupplies {
    // System batteries (type "Battery", scope not "Device": a mouse's
    // battery is not the machine's), in name order.
    std::vector<PowerSupplyBattery> batteries;
    // Whether an external supply (mains, USB, wireless) reports online.
    bool externalOnline = false;
    bool hasExternal = false;
};

PowerSupplies ReadPowerSupplies();

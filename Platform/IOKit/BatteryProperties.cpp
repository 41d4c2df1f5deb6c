/*
 * Converts battery readings in the kernel's micro-units into two dictionaries with IOKit-style
 * keys, one for the battery and one for the power source. A reading that is missing stays an empty
 * Value through every helper, and put then leaves its key out instead of storing a zero. Both
 * dictionaries draw on the same helpers for level, current and times, so a change in one of those
 * shows in both. Whether external power is connected is passed in by the caller, not worked out
 * from the battery.
 */
#include "IOKit/BatteryProperties.h"

#include <limits>
#include <optional>

namespace {

using Value = std::optional<std::int64_t>;

Value divided(Value micro, std::int64_t by = 1000) {
    if (!micro) return std::nullopt;
    return *micro / by;
}

// Charge in mAh: the kernel's µAh, or its µWh over the battery's voltage.
Value milliampHours(Value charge, Value energy, const PowerSupplyBattery& b) {
    if (charge) return *charge / 1000;
    // The design voltage is preferred, so that the result does not move with the present voltage;
    // that one serves only when the design value is missing or not positive.
    Value volts = b.voltageMinDesign && *b.voltageMinDesign > 0 ? b.voltageMinDesign : b.voltageNow;
    // The upper limit keeps the multiplication by 1000 from overflowing.
    if (!energy || !volts || *volts <= 0 || *energy < 0 || *energy > std::numeric_limits<std::int64_t>::max() / 1000)
        return std::nullopt;
    // 50,000,000 µWh at 11,100,000 µV gives 4504 mAh, rounded down.
    return *energy * 1000 / *volts;
}

bool discharging(const PowerSupplyBattery& b) { return b.status == "Discharging"; }

Value percent(const PowerSupplyBattery& b) {
    if (b.capacity) return b.capacity;
    Value now = b.chargeNow ? b.chargeNow : b.energyNow;
    Value full = b.chargeFull ? b.chargeFull : b.energyFull;
    if (!now || !full || *full <= 0 || *now < 0 || *now > std::numeric_limits<std::int64_t>::max() / 100)
        return std::nullopt;
    // Multiplying first keeps the precision that integer division would lose: 3,000,000 of
    // 4,000,000 gives 75, not 0.
    return *now * 100 / *full;
}

// Milliamperes, negative while the battery gives current.
Value amperage(const PowerSupplyBattery& b) {
    if (!b.currentNow) return std::nullopt;
    // The sign of the reading is dropped and set again from the status, so 1,500,000 and
    // -1,500,000 both give -1500 while discharging. Dividing before negating keeps the lowest
    // 64-bit value from overflowing.
    std::int64_t magnitude = *b.currentNow < 0 ? -(*b.currentNow / 1000) : *b.currentNow / 1000;
    return discharging(b) ? -magnitude : magnitude;
}

Value minutes(Value seconds) {
    if (!seconds || *seconds < 0) return std::nullopt;
    return *seconds / 60;
}

// Minutes to empty: the kernel's estimate, else what is left over the
// present draw.
Value timeToEmpty(const PowerSupplyBattery& b) {
    if (!discharging(b)) return std::nullopt;
    if (auto m = minutes(b.timeToEmptyNow)) return m;
    auto ratio = [](Value left, Value rate) -> Value {
        if (!left || !rate || *rate == 0 || *left < 0 || *left > std::numeric_limits<std::int64_t>::max() / 60)
            return std::nullopt;
        std::int64_t r = *rate < 0 ? -*rate : *rate;
        // Energy over power, or charge over current, gives hours. 30,000,000 µWh at 15,000,000 µW
        // is 120 minutes.
        return *left * 60 / r;
    };
    // Each attempt pairs matching units, energy with power and then charge with current; mixing
    // them would give no time at all.
    if (auto m = ratio(b.energyNow, b.powerNow)) return m;
    return ratio(b.chargeNow, b.currentNow);
}

Value timeToFull(const PowerSupplyBattery& b) {
    // Unlike the time to empty, this has no computed substitute: without the kernel's estimate
    // there is no value.
    if (b.status != "Charging") return std::nullopt;
    return minutes(b.timeToFullNow);
}

void put(Any::Dictionary& d, const char* key, Value value) {
    if (value) d[key] = static_cast<long long>(*value);
}

}  // namespace

bool RunsOnExternalPower(const PowerSupplies& supplies) {
    // A known external supply settles the question, even if a battery reports that it is
    // discharging. Otherwise one discharging battery means no, and a machine without batteries
    // counts as externally powered.
    if (supplies.hasExternal) return supplies.externalOnline;
    for (const auto& b : supplies.batteries)
        if (discharging(b)) return false;
    return true;
}

Any::Dictionary SmartBatteryProperties(const PowerSupplyBattery& b, bool externalOnline, std::int64_t updateTime) {
    Any::Dictionary d;
    Value design = milliampHours(b.chargeFullDesign, b.energyFullDesign, b);
    Value full = milliampHours(b.chargeFull, b.energyFull, b);
    Value now = milliampHours(b.chargeNow, b.energyNow, b);
    put(d, "DesignCapacity", design);
    put(d, "AppleRawMaxCapacity", full);
    put(d, "NominalChargeCapacity", full);
    put(d, "AppleRawCurrentCapacity", now);
    put(d, "AbsoluteCapacity", now);
    put(d, "CurrentCapacity", percent(b));
    // CurrentCapacity is a percentage, so its maximum is fixed at 100; the capacities in mAh are
    // under the other keys.
    d["MaxCapacity"] = 100;
    put(d, "CycleCount", b.cycleCount);
    // Readings outside the range are dropped; one of 298 is stored as 2980.
    if (b.temp && *b.temp > -100000 && *b.temp < 100000) put(d, "Temperature", *b.temp * 10);
    put(d, "Voltage", divided(b.voltageNow));
    put(d, "AppleRawBatteryVoltage", divided(b.voltageNow));
    put(d, "Amperage", amperage(b));
    put(d, "InstantAmperage", amperage(b));
    d["IsCharging"] = b.status == "Charging";
    d["FullyCharged"] = b.status == "Full";
    d["ExternalConnected"] = externalOnline;
    d["ExternalChargeCapable"] = externalOnline;
    d["AppleRawExternalConnected"] = externalOnline;
    // Left out when the level is unknown. A battery at 5 percent that is charging is not critical.
    if (auto level = percent(b)) d["AtCriticalLevel"] = *level <= 5 && discharging(b);
    d["BatteryInstalled"] = b.present;
    d["built-in"] = true;
    if (!b.serialNumber.empty()) d["Serial"] = b.serialNumber;
    if (!b.modelName.empty()) d["DeviceName"] = b.modelName;
    if (!b.manufacturer.empty()) d["Manufacturer"] = b.manufacturer;
    // The ranges keep each part inside its bit field: seven bits for the years from 1980, four for
    // the month, five for the day. 15 March 2021 packs to (41 << 9) | (3 << 5) | 15 = 21103.
    if (b.manufactureYear && b.manufactureMonth && b.manufactureDay && *b.manufactureYear >= 1980 &&
        *b.manufactureYear < 1980 + 128 && *b.manufactureMonth >= 1 && *b.manufactureMonth <= 12 &&
        *b.manufactureDay >= 1 && *b.manufactureDay <= 31)
        d["ManufactureDate"] =
            static_cast<long long>(((*b.manufactureYear - 1980) << 9) | (*b.manufactureMonth << 5) | *b.manufactureDay);
    Value empty = timeToEmpty(b);
    // At most one of the two exists, since they need different statuses. A battery that is neither
    // charging nor discharging has no TimeRemaining.
    put(d, "TimeRemaining", empty ? empty : timeToFull(b));
    put(d, "AvgTimeToEmpty", discharging(b) ? minutes(b.timeToEmptyAvg) : std::nullopt);
    put(d, "AvgTimeToFull", b.status == "Charging" ? minutes(b.timeToFullAvg) : std::nullopt);
    d["UpdateTime"] = static_cast<long long>(updateTime);
    // Repeats values computed above under a nested key, partly with other names, so the two levels
    // agree.
    Any::Dictionary data;
    put(data, "DesignCapacity", design);
    put(data, "FullChargeCapacity", full);
    put(data, "RemainingCapacity", now);
    put(data, "CycleCount", b.cycleCount);
    put(data, "Voltage", divided(b.voltageNow));
    d["BatteryData"] = std::move(data);
    return d;
}

Any::Dictionary PowerSourceDescription(const PowerSupplyBattery& b, bool externalOnline, int index) {
    Any::Dictionary d;
    put(d, "Current Capacity", percent(b));
    d["Max Capacity"] = 100;
    d["Is Charging"] = b.status == "Charging";
    d["Is Charged"] = b.status == "Full";
    d["Is Present"] = b.present;
    d["Power Source State"] = externalOnline ? "AC Power" : "Battery Power";
    put(d, "Time to Empty", timeToEmpty(b));
    put(d, "Time to Full Charge", timeToFull(b));
    d["Name"] = "InternalBattery-" + std::to_string(index);
    d["Type"] = "InternalBattery";
    d["Transport Type"] = "Internal";
    // The index in the name is used as given, while the ID is one higher: index 0 gives
    // "InternalBattery-0" with ID 1.
    d["Power Source ID"] = static_cast<long long>(index) + 1;
    // Any reported health other than "Good" becomes "Check Battery"; with none reported the key is
    // absent.
    if (!b.health.empty()) d["BatteryHealth"] = b.health == "Good" ? "Good" : "Check Battery";
    if (!b.serialNumber.empty()) d["Hardware Serial Number"] = b.serialNumber;
    put(d, "Current", amperage(b));
    d["Battery Provides Time Remaining"] = true;
    return d;
}

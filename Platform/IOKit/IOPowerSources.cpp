/*
 * Presents batteries as a snapshot, a list of handles into it and a description per handle. The
 * handles are plain positions, so they must be used with the snapshot they came from. The time
 * estimate takes a fresh reading of its own.
 */
#include "IOKit/IOPowerSources.h"

#include "IOKit/BatteryProperties.h"
#include "IOKit/PowerSupplies.h"

namespace {
constexpr const char* kSources = "IOPSSources";
}  // namespace

CFTypeRef IOPSCopyPowerSourcesInfo() {
    auto supplies = ReadPowerSupplies();
    bool external = RunsOnExternalPower(supplies);
    Any::Array sources;
    int index = 0;
    for (const auto& battery : supplies.batteries)
        sources.emplace_back(PowerSourceDescription(battery, external, index++));
    return Any::Dictionary{{kSources, std::move(sources)}};
}

CFArrayRef IOPSCopyPowerSourcesList(const CFTypeRef& blob) {
    const Any::Array* sources = blob[kSources].asArray();
    if (!sources) return Any();
    Any::Array list;
    for (std::size_t i = 0; i < sources->size(); ++i) list.emplace_back(static_cast<unsigned long long>(i));
    return list;
}

CFDictionaryRef IOPSGetPowerSourceDescription(const CFTypeRef& blob, const CFTypeRef& powerSource) {
    const Any::Array* sources = blob[kSources].asArray();
    const std::uint64_t* index = powerSource.asUnsigned();
    // Refuses a handle that is no unsigned number or lies past the end: with two sources only 0
    // and 1 pass.
    if (!sources || !index || *index >= sources->size()) return Any();
    return (*sources)[*index];
}

CFTimeInterval IOPSGetTimeRemainingEstimate() {
    auto supplies = ReadPowerSupplies();
    if (supplies.batteries.empty() || RunsOnExternalPower(supplies)) return kIOPSTimeRemainingUnlimited;
    double minutes = 0;
    for (const auto& battery : supplies.batteries) {
        auto description = PowerSourceDescription(battery, false, 0);
        const std::int64_t* left = description["Time to Empty"].asInteger();
        // One battery without an estimate makes the total unknown, since a partial sum would be
        // too low.
        if (!left) return kIOPSTimeRemainingUnknown;
        // Times add up as if the batteries drained in turn: 90 and 30 minutes give 7200 seconds.
        minutes += static_cast<double>(*left);
    }
    return minutes * 60.0;
}

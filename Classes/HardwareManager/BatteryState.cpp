/*
 * Writes and reads a battery state as JSON through one table of case names, which both directions
 * search, so each name is spelled in one place.
 */
#include "HardwareManager/BatteryState.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, BatteryState>, 3> kCases{{
    {"charging", BatteryState::charging},
    {"discharge", BatteryState::discharge},
    {"keep", BatteryState::keep},
}};

}  // namespace

Any JSONCoding<BatteryState>::encode(BatteryState state) {
    for (const auto& [name, value] : kCases)
        if (value == state) return Any(AnyDictionary{{name, Any(AnyDictionary{})}});
    return Any();
}

std::optional<BatteryState> JSONCoding<BatteryState>::decode(const JSONDecodingValue& value, DecodingError* error) {
    auto container = value.container(error);
    if (!container) return std::nullopt;
    const std::pair<const char*, BatteryState>* found = nullptr;
    int count = 0;
    for (const auto& entry : kCases) {
        if (!container->contains(entry.first)) continue;
        found = &entry;
        ++count;
    }
    // No match and several matches fail alike: {} counts 0 and {"charging":{},"keep":{}} counts 2.
    // Past this check found points at the single match.
    if (count != 1) {
        if (error)
            *error = {DecodingError::Kind::typeMismatch, "BatteryState", container->codingPath(),
                      "Invalid number of keys found, expected one."};
        return std::nullopt;
    }
    auto member = container->value(found->first, error);
    // Opening the value as a container is the whole test of its shape; {"keep":{}} passes.
    if (!member || !member->container(error)) return std::nullopt;
    return found->second;
}

#pragma once
// The state of a battery-history point: charging, running on the battery, or
// neither (on mains power and not charging). Compared and hashed by case.
//
// Its JSON form is an object with one member named after the case, holding
// an empty object: {"charging":{}}, {"discharge":{}} or {"keep":{}}.

#include <optional>

#include "Foundation/JSONCoding.h"

enum class BatteryState { charging, discharge, keep };

template <>
struct JSONCoding<BatteryState> {
    static Any encode(BatteryState state);
    // Members named after no case are passed over; exactly one case name
    // must be present, and its value must be an object (whose members are
    // passed over).
    static std::optional<BatteryState> decode(const JSONDecodingValue& value, DecodingError* error);
};

#pragma once
// One point of the battery history: when it was taken, the level in percent
// (0 ... 100) and the battery's state. Coded as an object with the members
// "date", "level" and "state".

#include <cstdint>
#include <optional>

#include "Foundation/JSONCoding.h"
#include "Foundation/NSDate.h"
#include "HardwareManager/BatteryState.h"

struct BatteryChartPoint {
    NSDate date;
    std::int64_t level = 0;
    BatteryState state = BatteryState::keep;
};

template <>
struct JSONCoding<BatteryChartPoint> {
    static Any encode(const BatteryChartPoint& point);
    static std::optional<BatteryChartPoint> decode(const JSONDecodingValue& value, DecodingError* error);
};

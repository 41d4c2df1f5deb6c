/*
 * Converts a history point to a dictionary of three coded members and back, with each member
 * handled by its own type's coding.
 */
#include "HardwareManager/BatteryChartPoint.h"

Any JSONCoding<BatteryChartPoint>::encode(const BatteryChartPoint& point) {
    return Any(AnyDictionary{
        {"date", JSONCoding<NSDate>::encode(point.date)},
        {"level", JSONCoding<std::int64_t>::encode(point.level)},
        {"state", JSONCoding<BatteryState>::encode(point.state)},
    });
}

std::optional<BatteryChartPoint> JSONCoding<BatteryChartPoint>::decode(const JSONDecodingValue& value,
                                                                       DecodingError* error) {
    auto container = value.container(error);
    if (!container) return std::nullopt;
    // The member names must match those in encode(), or saved points could not be read back. Each
    // failure returns at once, so no later member's decoding touches the error.
    auto date = container->decode<NSDate>("date", error);
    if (!date) return std::nullopt;
    auto level = container->decode<std::int64_t>("level", error);
    if (!level) return std::nullopt;
    auto state = container->decode<BatteryState>("state", error);
    if (!state) return std::nullopt;
    return BatteryChartPoint{*date, *level, *state};
}

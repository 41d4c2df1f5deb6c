/*
 * Converts weekdays to and from English names through one table.
 */
#include "NSDate/Weekday.h"

#include <array>

namespace zr {

namespace {

// Indexed by the enum's value, so both orders must agree: monday = 0 is "Monday", sunday = 6 is
// "Sunday".
constexpr std::array<const char*, 7> kNames = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                               "Friday", "Saturday", "Sunday"};

}  // namespace

std::string rawValue(Weekday day) { return kNames[static_cast<std::size_t>(day)]; }

std::optional<Weekday> weekdayFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (text == kNames[i]) return static_cast<Weekday>(i);
    }
    return std::nullopt;
}

}  // namespace zr

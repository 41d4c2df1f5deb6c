#pragma once
// The days of the week by English name, Monday first.

#include <optional>
#include <string>
#include <string_view>

enum class Weekday { monday, tuesday, wednesday, thursday, friday, saturday, sunday };

namespace zr {

// "Monday" ... "Sunday".
std::string rawValue(Weekday day);
// Exact match of the raw value (case and all); none for anything else.
std::optional<Weekday> weekdayFromRawValue(std::string_view text);

}  // namespace zr

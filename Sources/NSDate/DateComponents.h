#pragma once
// A date's calendar components in the user's current calendar and time zone.

#include <optional>

#include "Foundation/NSDate.h"
#include "NSDate/Weekday.h"

// The nine components the date conveniences read; weekday counts 1 = Sunday
// to 7 = Saturday. All zero when the calendar cannot hold the date.
struct DateComponents {
    int year = 0;
    int month = 0;
    int day = 0;
    int weekday = 0;
    int weekOfYear = 0;
    int weekOfMonth = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const DateComponents&) const = default;
};

namespace zr {

DateComponents components(const NSDate& date);
int year(const NSDate& date);
int month(const NSDate& date);
int day(const NSDate& date);
int hour(const NSDate& date);
int minute(const NSDate& date);
int second(const NSDate& date);
int weekOfMonth(const NSDate& date);
// 1 on 1 January; on any other day the week of year of the day before, so
// that with a Sunday-first calendar a Sunday counts with the Saturday before it.
int weekOfYear(const NSDate& date);
// The weekday by its English name in the current time zone.
std::optional<Weekday> weekday(const NSDate& date);

}  // namespace zr

#pragma once
// Whether two dates fall in the same year, month, week, day, hour or minute
// of the user's current calendar.

#include "Foundation/NSDate.h"

namespace zr {

bool isSameYear(const NSDate& date, const NSDate& other);
bool isSameMonth(const NSDate& date, const NSDate& other);
// Same year, same month and the same week of year (as zr::weekOfYear counts
// it): two days of one week in different months are not the same week.
bool isSameWeek(const NSDate& date, const NSDate& other);
bool isSameDay(const NSDate& date, const NSDate& other);
bool isSameHour(const NSDate& date, const NSDate& other);
bool isSameMinute(const NSDate& date, const NSDate& other);

}  // namespace zr

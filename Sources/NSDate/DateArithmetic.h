#pragma once
// Calendar arithmetic on dates in the user's current calendar: moves by
// calendar units (higher units carry, nothing wraps), month bounds, day
// counts and the dates of a week.

#include <vector>

#include "Foundation/NSDate.h"

// The calendar units a date can be moved by.
enum class CalendarComponent {
    era,
    year,
    month,
    day,
    hour,
    minute,
    second,
    nanosecond,
    weekday,
    weekdayOrdinal,
    weekOfMonth,
    weekOfYear,
    yearForWeekOfYear,
};

namespace zr {

// The date moved by `value` of `unit`; the date unchanged when the calendar
// cannot make the move (past the ends of its range).
NSDate adding(const NSDate& date, CalendarComponent unit, long value);
NSDate adding(const NSDate& date, long days);
NSDate yesterday(const NSDate& date);
NSDate previousMonth(const NSDate& date);
NSDate nextMonth(const NSDate& date);

// The first moment of the date's month; the date itself when there is none.
NSDate startOfMonth(const NSDate& date);
// The start of the month's last day (the next month's start moved back one
// day); the date itself when there is none.
NSDate endOfMonth(const NSDate& date);
NSDate startOfCurrentMonth();
NSDate endOfCurrentMonth();

// Days of the date's month; 0 when the calendar cannot tell.
int daysInMonth(const NSDate& date);
// Days of the date's year.
int daysInYear(const NSDate& date);
// Days from the first moment of `year` to the first moment of the next; 0
// when the calendar cannot hold those years.
int daysInYear(long year);

// Seven consecutive days: Monday to Sunday with a Sunday-first calendar (a
// Sunday giving the week that begins the next day), otherwise starting on the
// Sunday on or before the date.
std::vector<NSDate> weekDates(const NSDate& date);

}  // namespace zr

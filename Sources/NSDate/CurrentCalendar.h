#pragma once
// The user's current calendar and the process's time zone and locale, read
// afresh at every call so that they follow the process environment (TZ and
// the locale variables).

#include <memory>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "Foundation/NSDate.h"

namespace zr::calendar {

// The process's time zone: TZ when set, else the system's.
std::unique_ptr<icu::TimeZone> currentTimeZone();
// The process's locale, which sets the calendar's conventions (first
// weekday, minimum days of the first week).
icu::Locale currentLocale();
// The current calendar in the current time zone; null only when the
// platform's calendar data is missing.
std::unique_ptr<icu::Calendar> current();

// Milliseconds since 1970 as the calendar counts them, and back.
UDate toUDate(const NSDate& date);
NSDate fromUDate(UDate milliseconds);

// The calendar set to `date`, or null when it cannot hold it.
std::unique_ptr<icu::Calendar> currentAt(const NSDate& date);

}  // namespace zr::calendar

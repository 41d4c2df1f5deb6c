/*
 * Reads the calendar fields of a date in one pass and offers them singly. The single accessors
 * build a new calendar per call, so code needing several fields does better to call `components`
 * once.
 */
#include "NSDate/DateComponents.h"

#include "NSDate/CurrentCalendar.h"
#include "NSDate/DateArithmetic.h"
#include "NSDate/DateFormatting.h"

namespace zr {

DateComponents components(const NSDate& date) {
    auto cal = calendar::currentAt(date);
    if (!cal) return {};
    UErrorCode status = U_ZERO_ERROR;
    DateComponents c;
    c.year = cal->get(UCAL_YEAR, status);
    // ICU counts months from 0, so January becomes 1 here.
    c.month = cal->get(UCAL_MONTH, status) + 1;
    c.day = cal->get(UCAL_DATE, status);
    c.weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    c.weekOfYear = cal->get(UCAL_WEEK_OF_YEAR, status);
    c.weekOfMonth = cal->get(UCAL_WEEK_OF_MONTH, status);
    c.hour = cal->get(UCAL_HOUR_OF_DAY, status);
    c.minute = cal->get(UCAL_MINUTE, status);
    c.second = cal->get(UCAL_SECOND, status);
    if (U_FAILURE(status)) return {};
    return c;
}

int year(const NSDate& date) { return components(date).year; }
int month(const NSDate& date) { return components(date).month; }
int day(const NSDate& date) { return components(date).day; }
int hour(const NSDate& date) { return components(date).hour; }
int minute(const NSDate& date) { return components(date).minute; }
int second(const NSDate& date) { return components(date).second; }
int weekOfMonth(const NSDate& date) { return components(date).weekOfMonth; }

int weekOfYear(const NSDate& date) {
    DateComponents c = components(date);
    // The day before 1 January lies in the old year and may have week number 52 or 53, so this day
    // is settled first.
    if (c.day == 1 && c.month == 1) return 1;
    // Using the previous day's number makes a new week start one day later than the calendar's: on
    // Monday when the calendar starts on Sunday.
    return components(adding(date, -1)).weekOfYear;
}

std::optional<Weekday> weekday(const NSDate& date) { return weekdayFromRawValue(string(date, "EEEE")); }

}  // namespace zr

/*
 * Moves dates by calendar units and derives month bounds, day counts and week dates from ICU
 * calendars. `move` is the core: it returns none on failure, and the public `adding` functions
 * turn that into the unchanged date. The month functions position a calendar with `toStartOfMonth`
 * first. ICU calls do nothing once their status holds a failure, so one check after several calls
 * is enough.
 */
#include "NSDate/DateArithmetic.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "NSDate/CurrentCalendar.h"
#include "NSDate/DateComponents.h"

namespace zr {

namespace {

std::optional<UCalendarDateFields> fieldFor(CalendarComponent unit) {
    switch (unit) {
        case CalendarComponent::era: return UCAL_ERA;
        case CalendarComponent::year: return UCAL_YEAR;
        case CalendarComponent::month: return UCAL_MONTH;
        case CalendarComponent::day: return UCAL_DATE;
        case CalendarComponent::hour: return UCAL_HOUR_OF_DAY;
        case CalendarComponent::minute: return UCAL_MINUTE;
        case CalendarComponent::second: return UCAL_SECOND;
        case CalendarComponent::weekday: return UCAL_DAY_OF_WEEK;
        case CalendarComponent::weekdayOrdinal: return UCAL_DAY_OF_WEEK_IN_MONTH;
        case CalendarComponent::weekOfMonth: return UCAL_WEEK_OF_MONTH;
        case CalendarComponent::weekOfYear: return UCAL_WEEK_OF_YEAR;
        case CalendarComponent::yearForWeekOfYear: return UCAL_YEAR_WOY;
        // The calendar counts no finer than milliseconds, so `move` handles this unit by itself.
        case CalendarComponent::nanosecond: return std::nullopt;
    }
    return std::nullopt;
}

bool isValidTime(UDate ms) {
    // The calendar's own range, about ±5.8 million years.
    return std::isfinite(ms) && std::fabs(ms) <= 1.8e20;
}

// The date moved by the calendar, or none at the ends of its range.
std::optional<NSDate> move(const NSDate& date, CalendarComponent unit, long value) {
    if (unit == CalendarComponent::nanosecond) {
        // Plain elapsed time: a value of 1500000000 adds 1.5 seconds.
        NSDate moved = date.dateByAddingTimeInterval(static_cast<double>(value) / 1e9);
        if (!isValidTime(calendar::toUDate(moved))) return std::nullopt;
        return moved;
    }
    auto field = fieldFor(unit);
    // ICU takes a 32-bit amount; a larger value would be altered by the cast below.
    if (!field || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    auto cal = calendar::current();
    UDate ms = calendar::toUDate(date);
    if (!cal || !isValidTime(ms)) return std::nullopt;
    // The calendar keeps whole milliseconds; carry the rest past it.
    UDate whole = std::floor(ms);
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(whole, status);
    // A day beyond the end of the target month is pinned to its last day: 31 January plus one
    // month gives 28 or 29 February.
    cal->add(*field, static_cast<int32_t>(value), status);
    UDate result = cal->getTime(status);
    if (U_FAILURE(status) || !isValidTime(result)) return std::nullopt;
    // At -0.25 ms, `whole` is -1 and the rest 0.75; one second later gives 999 + 0.75 = 999.75.
    // Rounding down keeps the rest from being negative.
    return calendar::fromUDate(result + (ms - whole));
}

// The first moment of the month of the calendar's date, on the calendar.
bool toStartOfMonth(icu::Calendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    cal.set(UCAL_DATE, cal.getActualMinimum(UCAL_DATE, status));
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    // Setting fields only marks them; this call computes the time from them and brings out any
    // failure.
    cal.getTime(status);
    return U_SUCCESS(status);
}

}  // namespace

NSDate adding(const NSDate& date, CalendarComponent unit, long value) { return move(date, unit, value).value_or(date); }

// Day moves keep the clock time, so across a clock change they can span 23 or 25 hours.
NSDate adding(const NSDate& date, long days) { return adding(date, CalendarComponent::day, days); }

NSDate yesterday(const NSDate& date) { return adding(date, -1); }

// Because of pinning, `nextMonth` need not undo this: 31 March goes to the end of February, then
// to 28 or 29 March.
NSDate previousMonth(const NSDate& date) { return adding(date, CalendarComponent::month, -1); }

NSDate nextMonth(const NSDate& date) { return adding(date, CalendarComponent::month, 1); }

NSDate startOfMonth(const NSDate& date) {
    auto cal = calendar::currentAt(date);
    if (!cal || !toStartOfMonth(*cal)) return date;
    UErrorCode status = U_ZERO_ERROR;
    UDate start = cal->getTime(status);
    return U_SUCCESS(status) ? calendar::fromUDate(start) : date;
}

NSDate endOfMonth(const NSDate& date) {
    auto cal = calendar::currentAt(date);
    if (!cal || !toStartOfMonth(*cal)) return date;
    UErrorCode status = U_ZERO_ERROR;
    // The interval ends where the next month starts; that start is found
    // afresh, as a midnight skipped by a clock change moves it.
    cal->add(UCAL_MONTH, 1, status);
    if (U_FAILURE(status) || !toStartOfMonth(*cal)) return date;
    UDate end = cal->getTime(status);
    if (U_FAILURE(status)) return date;
    // From 15 January the calendar goes to 1 January, then 1 February, and this step lands on 31
    // January.
    return move(calendar::fromUDate(end), CalendarComponent::day, -1).value_or(date);
}

NSDate startOfCurrentMonth() { return startOfMonth(NSDate::now()); }

NSDate endOfCurrentMonth() { return endOfMonth(NSDate::now()); }

int daysInMonth(const NSDate& date) {
    auto cal = calendar::currentAt(date);
    if (!cal) return 0;
    UErrorCode status = U_ZERO_ERROR;
    int32_t first = cal->getActualMinimum(UCAL_DATE, status);
    // The actual maximum depends on the date's own month and year, so February of a leap year
    // gives 29 - 1 + 1 = 29.
    int32_t last = cal->getActualMaximum(UCAL_DATE, status);
    return U_SUCCESS(status) ? last - first + 1 : 0;
}

int daysInYear(const NSDate& date) { return daysInYear(static_cast<long>(year(date))); }

int daysInYear(long year) {
    auto cal = calendar::current();
    if (!cal) return 0;
    long limit = cal->getMaximum(UCAL_YEAR);
    // Refusing the limit itself leaves room for `year + 1`, and the check comes before the casts
    // to 32 bits.
    if (std::labs(year) >= limit) return 0;
    UErrorCode status = U_ZERO_ERROR;
    // With everything cleared, setting the year alone stands for its first moment; clearing again
    // below keeps fields of the first year out of the second.
    cal->clear();
    cal->set(UCAL_YEAR, static_cast<int32_t>(year));
    UDate start = cal->getTime(status);
    cal->clear();
    cal->set(UCAL_YEAR, static_cast<int32_t>(year + 1));
    UDate next = cal->getTime(status);
    if (U_FAILURE(status)) return 0;
    // `fieldDifference` counts from the calendar's own time, which now stands at the next year, so
    // it goes back to the start first.
    cal->setTime(start, status);
    int32_t days = cal->fieldDifference(next, UCAL_DATE, status);
    return U_SUCCESS(status) ? days : 0;
}

std::vector<NSDate> weekDates(const NSDate& date) {
    std::vector<NSDate> dates;
    auto cal = calendar::current();
    if (!cal) return dates;
    int weekday = components(date).weekday;
    UErrorCode status = U_ZERO_ERROR;
    // ICU numbers Sunday 1. On a Wednesday (4) the offset is 2 with a Sunday-first calendar,
    // reaching Monday, and 3 otherwise, reaching Sunday. A Sunday in the first case gives -1,
    // which moves forward to the next day.
    long offset = cal->getFirstDayOfWeek(status) == UCAL_SUNDAY ? weekday - 2 : weekday - 1;
    auto first = move(date, CalendarComponent::day, -offset);
    if (!first) return dates;
    for (long i = 0; i < 7; ++i) {
        // Each day is counted from `first`, and days past the calendar's range are left out, so
        // the result can be shorter than seven. The time of day is not cut to midnight.
        if (auto d = move(*first, CalendarComponent::day, i)) dates.push_back(*d);
    }
    return dates;
}

}  // namespace zr

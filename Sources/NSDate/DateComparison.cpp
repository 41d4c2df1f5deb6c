/*
 * Compares two dates by their calendar components, from the year down to the chosen grain. Coarser
 * parts must agree as well, so 10:00 on two different days is not the same hour.
 */
#include "NSDate/DateComparison.h"

#include "NSDate/DateComponents.h"

namespace zr {

namespace {

// How many components, coarse to fine, must agree.
enum class Grain { year = 1, month, day, hour, minute };

bool same(const NSDate& a, const NSDate& b, Grain grain) {
    DateComponents x = components(a), y = components(b);
    // The grain's value is also the number of entries to compare: `day` is 3, so year, month and
    // day.
    int n = static_cast<int>(grain);
    const int xs[] = {x.year, x.month, x.day, x.hour, x.minute};
    const int ys[] = {y.year, y.month, y.day, y.hour, y.minute};
    for (int i = 0; i < n; ++i) {
        if (xs[i] != ys[i]) return false;
    }
    return true;
}

}  // namespace

bool isSameYear(const NSDate& date, const NSDate& other) { return same(date, other, Grain::year); }

bool isSameMonth(const NSDate& date, const NSDate& other) { return same(date, other, Grain::month); }

bool isSameWeek(const NSDate& date, const NSDate& other) {
    // Late December can carry week number 1, as early January does; the month test keeps the two
    // apart within one year.
    return same(date, other, Grain::month) && weekOfYear(date) == weekOfYear(other);
}

bool isSameDay(const NSDate& date, const NSDate& other) { return same(date, other, Grain::day); }

bool isSameHour(const NSDate& date, const NSDate& other) { return same(date, other, Grain::hour); }

bool isSameMinute(const NSDate& date, const NSDate& other) { return same(date, other, Grain::minute); }

}  // namespace zr

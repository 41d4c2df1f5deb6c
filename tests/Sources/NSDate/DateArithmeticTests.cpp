/*
 * Checks calendar arithmetic, same-period comparisons and week listings against known instants in
 * seconds since 1970. Each test runs under a fixed zone and locale, set by the NewYorkCalendar
 * fixture or by a local ScopedCalendar, because midnights, clock changes and the first day of the
 * week depend on them. New York supplies the 23-hour day that tells wall-clock moves from elapsed
 * time. The current-month test also puts a manual clock in place and moves it forward.
 */
#include <gtest/gtest.h>

#include "DateTestSupport.h"
#include "Dispatch/Clock.h"
#include "NSDate/DateArithmetic.h"
#include "NSDate/DateComparison.h"
#include "NSDate/DateComponents.h"

namespace {

double since1970(const NSDate& d) { return d.timeIntervalSince1970(); }

// The member lives as long as the fixture object, so the zone and locale hold for the whole test
// body.
class NewYorkCalendar : public ::testing::Test {
    ScopedCalendar calendar_{"America/New_York", "en_US.UTF-8"};
};

TEST_F(NewYorkCalendar, MonthBoundsOfFebruary2024) {
    // Any moment of the month: the first, the middle, the last second.
    for (double t : {1706763600.0, 1707584400.0, 1709269199.0}) {
        EXPECT_EQ(since1970(zr::startOfMonth(at(t))), 1706763600) << t;  // 1 February 00:00
        // The end of a month is the midnight that opens its last day, not its last second:
        // 1706763600 + 28 * 86400 = 1709182800.
        EXPECT_EQ(since1970(zr::endOfMonth(at(t))), 1709182800) << t;    // 29 February 00:00
        EXPECT_EQ(zr::daysInMonth(at(t)), 29);
    }
}

TEST_F(NewYorkCalendar, MonthBoundsAcrossAClockChange) {
    // March 2024 starts in standard time and ends in daylight time.
    const NSDate mid = at(1710524730);
    EXPECT_EQ(since1970(zr::startOfMonth(mid)), 1709269200);  // 1 March 00:00 UTC-5
    // The distance from the start is 30 * 86400 - 3600 = 2588400 seconds, as one March day has 23
    // hours. A day count made by dividing seconds would come out short.
    EXPECT_EQ(since1970(zr::endOfMonth(mid)), 1711857600);    // 31 March 00:00 UTC-4
    EXPECT_EQ(zr::daysInMonth(mid), 31);
}

TEST_F(NewYorkCalendar, DaysInMonthAndYear) {
    EXPECT_EQ(zr::daysInMonth(at(1676419200)), 28);  // February 2023
    EXPECT_EQ(zr::daysInYear(2024L), 366);
    EXPECT_EQ(zr::daysInYear(2023L), 365);
    // 2000 divides by 400 and is a leap year; 1900 divides by 100 but not by 400 and is not.
    EXPECT_EQ(zr::daysInYear(2000L), 366);
    EXPECT_EQ(zr::daysInYear(1900L), 365);
    EXPECT_EQ(zr::daysInYear(at(1710524730)), 366);
    // Past the calendar's range there is no count.
    EXPECT_EQ(zr::daysInYear(100'000'000L), 0);
    EXPECT_EQ(zr::daysInYear(std::numeric_limits<long>::max()), 0);
}

TEST_F(NewYorkCalendar, DayMovesKeepTheWallClockTime) {
    const NSDate saturdayNoon = at(1710003600);  // 9 March, the day before the clocks go forward
    EXPECT_EQ(since1970(zr::adding(saturdayNoon, 1L)), 1710086400);  // 10 March 12:00, 23 hours later
    EXPECT_EQ(since1970(zr::yesterday(at(1710086400))), 1710003600);
    // Hours count elapsed time, so this lands on 10 March at 13:00, an hour later on the clock
    // than the one-day move above.
    EXPECT_EQ(since1970(zr::adding(saturdayNoon, CalendarComponent::hour, 24)), 1710003600 + 24 * 3600);
    // A week moves by calendar days like a day move, so the hour lost on 10 March shortens it to 7
    // * 86400 - 3600 seconds.
    EXPECT_EQ(since1970(zr::adding(saturdayNoon, CalendarComponent::weekOfYear, 1)), 1710003600 + 7 * 86400 - 3600);
}

TEST_F(NewYorkCalendar, MonthMovesPinTheDayWithoutWrapping) {
    const NSDate jan31 = at(1706713200);  // 31 January 10:00
    EXPECT_EQ(since1970(zr::nextMonth(jan31)), 1709218800);   // 29 February 10:00
    EXPECT_EQ(since1970(zr::previousMonth(at(1711893600))), 1709218800);  // from 31 March
    // The year move spans 29 February 2024, hence 366 days from 31 January to 31 January.
    EXPECT_EQ(since1970(zr::adding(jan31, CalendarComponent::year, 1)), 1706713200 + 366 * 86400);
    // Thirteen months on is February 2025, which has 28 days. Letting day 31 run over would give 3
    // March and month 3.
    EXPECT_EQ(zr::components(zr::adding(jan31, CalendarComponent::month, 13)).month, 2);
}

TEST_F(NewYorkCalendar, FractionsOfASecondSurviveAMove) {
    // 0.25 and 0.5 have exact binary forms, so a lost fraction cannot be mistaken for rounding.
    EXPECT_DOUBLE_EQ(since1970(zr::adding(at(1706713200.25), 1L)), 1706713200.25 + 86400);
    EXPECT_DOUBLE_EQ(since1970(zr::adding(at(1706713200), CalendarComponent::nanosecond, 500'000'000)),
                     1706713200.5);
}

TEST_F(NewYorkCalendar, MovesPastTheCalendarsRangeLeaveTheDate) {
    const NSDate d = at(1706713200);
    EXPECT_EQ(zr::adding(d, CalendarComponent::year, 10'000'000'000L), d);
    // The smallest long has no positive counterpart, so code that negates the amount would
    // overflow here.
    EXPECT_EQ(zr::adding(d, CalendarComponent::day, std::numeric_limits<long>::min()), d);
    EXPECT_EQ(zr::adding(NSDate::dateWithTimeIntervalSince1970(1e300), 1L),
              NSDate::dateWithTimeIntervalSince1970(1e300));
}

TEST_F(NewYorkCalendar, SameGrainComparisons) {
    const NSDate d1559 = at(1707598740);  // 10 February 2024 15:59
    const NSDate d1600 = at(1707598800);  // 16:00
    EXPECT_TRUE(zr::isSameDay(d1559, d1600));
    EXPECT_FALSE(zr::isSameHour(d1559, d1600));
    EXPECT_FALSE(zr::isSameMinute(d1559, d1600));
    EXPECT_TRUE(zr::isSameMinute(d1559, at(1707598740 + 59)));
    EXPECT_TRUE(zr::isSameHour(d1600, at(1707598800 + 3599)));
    EXPECT_TRUE(zr::isSameMonth(d1559, at(1706763600)));
    EXPECT_TRUE(zr::isSameYear(d1559, at(1704085200)));         // 1 January 00:00
    EXPECT_FALSE(zr::isSameYear(at(1704085200), at(1704085199)));  // a second earlier
    // Day and month both match, 10 February 2023 against 2024, so only a comparison that includes
    // the year tells them apart.
    EXPECT_FALSE(zr::isSameDay(d1559, at(1707598740 - 86400 * 365)));  // same day a year before
}

TEST_F(NewYorkCalendar, SameWeekRunsMondayToSundayWithinOneMonth) {
    const double wed31Jan = 1706713200, thu1Feb = wed31Jan + 86400;
    // Wednesday and Thursday share a Monday-to-Sunday week, but the month end between them splits
    // it.
    EXPECT_FALSE(zr::isSameWeek(at(wed31Jan), at(thu1Feb)));
    const double mon5Feb = 1707145200, sun11Feb = mon5Feb + 6 * 86400, mon12Feb = mon5Feb + 7 * 86400;
    // The US calendar starts a new week on Sunday 11 February; the comparison still counts that
    // Sunday with the Monday before it.
    EXPECT_TRUE(zr::isSameWeek(at(mon5Feb), at(sun11Feb)));
    EXPECT_FALSE(zr::isSameWeek(at(sun11Feb), at(mon12Feb)));
}

// Reduces dates to days of the month, which are read in the process's zone, so a ScopedCalendar
// must be alive when this is called.
std::vector<int> days(const std::vector<NSDate>& dates) {
    std::vector<int> out;
    for (const NSDate& d : dates) out.push_back(zr::day(d));
    return out;
}

TEST(WeekDates, SundayFirstCalendarGivesMondayToSunday) {
    ScopedCalendar calendar("America/New_York", "en_US.UTF-8");
    const double wed10Jan = 1704906000;  // 10 January 2024 12:00
    std::vector<NSDate> week = zr::weekDates(at(wed10Jan));
    EXPECT_EQ(days(week), (std::vector<int>{8, 9, 10, 11, 12, 13, 14}));
    // Wednesday 10 January 12:00 less two days is Monday 8 January 12:00; the dates are not cut
    // back to midnight.
    EXPECT_EQ(since1970(week[0]), wed10Jan - 2 * 86400);  // same time of day
    // A Sunday gives the week that begins the next day.
    EXPECT_EQ(days(zr::weekDates(at(wed10Jan + 4 * 86400))), (std::vector<int>{15, 16, 17, 18, 19, 20, 21}));
    EXPECT_EQ(days(zr::weekDates(at(wed10Jan - 2 * 86400))), (std::vector<int>{8, 9, 10, 11, 12, 13, 14}));
}

TEST(WeekDates, OtherCalendarsStartOnTheSundayOnOrBefore) {
    ScopedCalendar calendar("America/New_York", "de_DE.UTF-8");
    const double wed10Jan = 1704906000;
    EXPECT_EQ(days(zr::weekDates(at(wed10Jan))), (std::vector<int>{7, 8, 9, 10, 11, 12, 13}));
    // Three days before the 10th is Sunday the 7th itself, which starts its own week rather than
    // falling back to 31 December.
    EXPECT_EQ(days(zr::weekDates(at(wed10Jan - 3 * 86400))), (std::vector<int>{7, 8, 9, 10, 11, 12, 13}));
    // Across a month end.
    EXPECT_EQ(days(zr::weekDates(at(1706713200))), (std::vector<int>{28, 29, 30, 31, 1, 2, 3}));
}

TEST(CurrentMonth, FollowsTheClock) {
    ScopedCalendar calendar("UTC", "en_US.UTF-8");
    ScopedManualClock clock;  // starts at 2027-01-15 08:00 UTC
    EXPECT_EQ(since1970(zr::startOfCurrentMonth()), 1798761600);
    EXPECT_EQ(since1970(zr::endOfCurrentMonth()), 1801353600);
    // Goes from 15 January to 4 February, so the expected bounds become 1 and 28 February 2027. A
    // month cached from the first calls would fail.
    clock.advance(20 * 86400);
    EXPECT_EQ(since1970(zr::startOfCurrentMonth()), 1801440000);
    EXPECT_EQ(since1970(zr::endOfCurrentMonth()), 1803772800);
}

}  // namespace

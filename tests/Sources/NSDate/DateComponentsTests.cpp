/*
 * Checks how an instant is split into calendar fields, how weeks are numbered and how weekdays map
 * to their names. The raw fields follow the process's zone and locale, so each test that reads a
 * date sets both first. The separate weekOfYear function departs from the calendar's own field: it
 * counts a Sunday with the Saturday before it, except on 1 January.
 */
#include <gtest/gtest.h>

#include "DateTestSupport.h"
#include "NSDate/DateComponents.h"
#include "NSDate/Weekday.h"

namespace {

// 15 March 2024, 13:45:30 in New York (daylight time, UTC-4).
const NSDate kFriday = at(1710524730);

TEST(DateComponents, ReadInTheProcessTimeZone) {
    ScopedCalendar calendar("America/New_York", "en_US.UTF-8");
    DateComponents c = zr::components(kFriday);
    // The fields run year, month, day, weekday, week of year, week of month, hour, minute, second.
    // Weekdays count from Sunday as 1, so Friday is 6.
    EXPECT_EQ(c, (DateComponents{2024, 3, 15, 6, 11, 3, 13, 45, 30}));
    EXPECT_EQ(zr::year(kFriday), 2024);
    EXPECT_EQ(zr::month(kFriday), 3);
    EXPECT_EQ(zr::day(kFriday), 15);
    EXPECT_EQ(zr::hour(kFriday), 13);
    EXPECT_EQ(zr::minute(kFriday), 45);
    EXPECT_EQ(zr::second(kFriday), 30);
    EXPECT_EQ(zr::weekOfMonth(kFriday), 3);
    EXPECT_EQ(zr::weekday(kFriday), Weekday::friday);
}

TEST(DateComponents, AnotherZoneIsAnotherDay) {
    ScopedCalendar calendar("Asia/Tokyo", "en_US.UTF-8");
    DateComponents c = zr::components(kFriday);
    // 17:45 UTC is 02:45 the next morning in Tokyo, nine hours ahead, so the day and weekday
    // change along with the hour.
    EXPECT_EQ(c.day, 16);
    EXPECT_EQ(c.hour, 2);
    EXPECT_EQ(c.weekday, 7);
    EXPECT_EQ(zr::weekday(kFriday), Weekday::saturday);
}

TEST(DateComponents, WeekRulesComeFromTheLocale) {
    // Monday first and four days in the first week: March 2024 begins with a
    // short week 0.
    ScopedCalendar calendar("America/New_York", "de_DE.UTF-8");
    DateComponents c = zr::components(kFriday);
    // 1 to 3 March are only three days, too few for a first week; week 1 is 4 to 10 March, and the
    // 15th falls in week 2.
    EXPECT_EQ(c.weekOfMonth, 2);
    EXPECT_EQ(c.weekOfYear, 11);
    // Day names stay English whatever the locale.
    EXPECT_EQ(zr::weekday(kFriday), Weekday::friday);
}

TEST(WeekOfYear, FirstOfJanuaryIsWeekOne) {
    ScopedCalendar calendar("UTC", "en_US.UTF-8");
    EXPECT_EQ(zr::weekOfYear(at(1704067200)), 1);             // Monday 1 January 2024
    EXPECT_EQ(zr::weekOfYear(at(1704067200 + 86400)), 1);     // 2 January: the week of 1 January
    // A Sunday would normally take the number of Saturday 31 December 2022, but 1 January stays in
    // week 1.
    EXPECT_EQ(zr::weekOfYear(at(1672531200)), 1);             // Sunday 1 January 2023
    // Sunday 31 December 2023 lies in the calendar's week 1 of 2024, but
    // counts with Saturday the 30th.
    EXPECT_EQ(zr::components(at(1703980800)).weekOfYear, 1);
    // Saturday 30 December is in week 52, and the Sunday takes that number instead of the 1 of the
    // new year.
    EXPECT_EQ(zr::weekOfYear(at(1703980800)), 52);
}

TEST(WeekOfYear, SundayCountsWithTheSaturdayBefore) {
    ScopedCalendar calendar("UTC", "en_US.UTF-8");
    const NSDate sunday = at(1704585600);  // 7 January 2024
    EXPECT_EQ(zr::components(sunday).weekOfYear, 2);
    EXPECT_EQ(zr::weekOfYear(sunday), 1);
    EXPECT_EQ(zr::weekOfYear(at(1704585600 + 86400)), 2);  // Monday 8 January
}

TEST(WeekdayTest, RawValuesMatchExactly) {
    // This array and the names below are paired by index, so their order must stay the same.
    const Weekday all[] = {Weekday::monday, Weekday::tuesday,  Weekday::wednesday, Weekday::thursday,
                           Weekday::friday, Weekday::saturday, Weekday::sunday};
    const char* names[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(zr::rawValue(all[i]), names[i]);
        EXPECT_EQ(zr::weekdayFromRawValue(names[i]), all[i]);
    }
    // Lookup takes the exact spelling only: other letter case, a trailing space or empty text
    // gives no weekday.
    EXPECT_EQ(zr::weekdayFromRawValue("monday"), std::nullopt);
    EXPECT_EQ(zr::weekdayFromRawValue("MONDAY"), std::nullopt);
    EXPECT_EQ(zr::weekdayFromRawValue("Monday "), std::nullopt);
    EXPECT_EQ(zr::weekdayFromRawValue(""), std::nullopt);
}

}  // namespace

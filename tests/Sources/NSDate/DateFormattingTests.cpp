/*
 * Checks turning instants into text and text back into instants by a date pattern. Formatting uses
 * the process's zone but English names; parsing uses either the process's zone or Shanghai time,
 * chosen by its last argument. Text that does not fit the pattern, or names a day that does not
 * exist, gives no date.
 */
#include <gtest/gtest.h>

#include "DateTestSupport.h"
#include "NSDate/DateFormatting.h"

namespace {

const double kNewYear2024 = 1704067200;  // 2024-01-01 00:00 UTC

TEST(DateFormatting, FormatsInTheProcessZoneWithEnglishNames) {
    ScopedCalendar calendar("Asia/Shanghai", "de_DE.UTF-8");
    EXPECT_EQ(zr::string(at(kNewYear2024), "yyyy-MM-dd HH:mm:ss EEEE"), "2024-01-01 08:00:00 Monday");
    EXPECT_EQ(zr::string(kNewYear2024, "MMM d, h a"), "Jan 1, 8 AM");
    // A quarter second prints as 250, since SSS stands for three digits of the fraction.
    EXPECT_EQ(zr::string(at(kNewYear2024 + 0.25), "ss.SSS"), "00.250");
}

TEST(DateFormatting, OtherZoneOtherText) {
    ScopedCalendar calendar("America/New_York", "en_US.UTF-8");
    EXPECT_EQ(zr::string(kNewYear2024, "yyyy-MM-dd HH:mm EEEE"), "2023-12-31 19:00 Sunday");
}

TEST(DateParsing, ShanghaiZoneOnRequest) {
    ScopedCalendar calendar("America/New_York", "en_US.UTF-8");
    auto shanghai = zr::date("2024-01-01 08:00", "yyyy-MM-dd HH:mm", true);
    ASSERT_TRUE(shanghai.has_value());
    EXPECT_EQ(shanghai->timeIntervalSince1970(), kNewYear2024);
    // The same text read as New York time, five hours behind UTC, is 13:00 UTC: 1704067200 + 13 *
    // 3600 = 1704114000.
    auto local = zr::date("2024-01-01 08:00", "yyyy-MM-dd HH:mm", false);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->timeIntervalSince1970(), 1704114000);  // 13:00 UTC
}

TEST(DateParsing, TextThatDoesNotMatchGivesNothing) {
    ScopedCalendar calendar("UTC", "en_US.UTF-8");
    for (const char* text : {"2024/01/01 08:00", "2024-01-01 08:00 extra", "2024-13-01 08:00", "2024-02-30 08:00",
                             "", "2024-01-01"}) {
        // The cases cover wrong separators, trailing text, month 13, 30 February, empty text and a
        // missing time. None is partly accepted or rolled over to a later date.
        EXPECT_EQ(zr::date(text, "yyyy-MM-dd HH:mm", true), std::nullopt) << text;
    }
}

TEST(DateParsing, RoundTripsWithFormatting) {
    ScopedCalendar calendar("Europe/Berlin", "en_US.UTF-8");
    const NSDate moment = at(1719835200);  // 2024-07-01 12:00 UTC
    std::string text = zr::string(moment, "yyyy-MM-dd'T'HH:mm:ss");
    EXPECT_EQ(text, "2024-07-01T14:00:00");
    // The text carries neither zone nor fraction, so the trip back is exact only for a whole
    // second read in the zone that wrote it.
    EXPECT_EQ(zr::date(text, "yyyy-MM-dd'T'HH:mm:ss", false), moment);
}

}  // namespace

#pragma once
// Fixed time zone and locale for the date tests.

#include <memory>

#include "Foundation/NSDate.h"
#include "Support/TestSupport.h"

// The process's zone and calendar conventions for one test.
class ScopedCalendar {
public:
    ScopedCalendar(const char* zone, const char* locale) : tz_("TZ", zone), lcAll_("LC_ALL", locale) {}

private:
    zrtest::ScopedEnv tz_;
    zrtest::ScopedEnv lcAll_;
};

inline NSDate at(double secondsSince1970) { return NSDate::dateWithTimeIntervalSince1970(secondsSince1970); }

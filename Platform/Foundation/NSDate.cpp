/*
 * Reads the process clock for dates relative to now, shifting its 1970-based wall time to the
 * stored form.
 */
#include "Foundation/NSDate.h"

#include "Dispatch/Clock.h"

NSDate NSDate::now() { return dateWithTimeIntervalSince1970(Clock::current().wallTime()); }

NSDate NSDate::dateWithTimeIntervalSinceNow(double seconds) { return now().dateByAddingTimeInterval(seconds); }

double NSDate::timeIntervalSinceNow() const { return timeIntervalSinceDate(now()); }

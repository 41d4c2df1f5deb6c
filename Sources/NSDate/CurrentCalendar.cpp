/*
 * Builds ICU calendars from the current time zone and locale, and converts between seconds and
 * ICU's milliseconds. A new calendar is made per call, so callers may alter theirs freely. They
 * must check for null.
 */
#include "NSDate/CurrentCalendar.h"

#include <cmath>

#include "Foundation/NSLocale.h"

namespace zr::calendar {

std::unique_ptr<icu::TimeZone> currentTimeZone() {
    // Re-detected on each call: ICU's own default is fixed at first use.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    // ICU owns the GMT zone it returns, so a clone is needed for the unique pointer to delete.
    if (!zone) zone.reset(icu::TimeZone::getGMT()->clone());
    return zone;
}

icu::Locale currentLocale() {
    icu::Locale locale(NSLocale::currentLocale()->localeIdentifier().c_str());
    return locale.isBogus() ? icu::Locale("en_US_POSIX") : locale;
}

std::unique_ptr<icu::Calendar> current() {
    UErrorCode status = U_ZERO_ERROR;
    // `createInstance` adopts the zone, even on failure, which is why it is released here.
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(currentTimeZone().release(), currentLocale(), status));
    if (U_FAILURE(status)) return nullptr;
    return cal;
}

UDate toUDate(const NSDate& date) { return date.timeIntervalSince1970() * 1000.0; }

NSDate fromUDate(UDate milliseconds) { return NSDate::dateWithTimeIntervalSince1970(milliseconds / 1000.0); }

std::unique_ptr<icu::Calendar> currentAt(const NSDate& date) {
    auto cal = current();
    if (!cal) return nullptr;
    UDate ms = toUDate(date);
    if (!std::isfinite(ms)) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(ms, status);
    if (U_FAILURE(status)) return nullptr;
    return cal;
}

}  // namespace zr::calendar

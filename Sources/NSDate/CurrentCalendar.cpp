#include "NSDate/CurrentCalendar.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace zr::calendar {

namespace {

const char* firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<icu::TimeZone> currentTimeZone() {
    // Re-detected on each call: ICU's own default is fixed at first use.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone) zone.reset(icu::TimeZone::getGMT()->clone());
    return zone;
}

icu::Locale currentLocale() {
    const char* value = firstSet({"LC_ALL", "LC_TIME", "LANG"});
    std::string name = value ? value : "";
    // "de_DE.UTF-8@euro" names the language and region before the code set.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return icu::Locale("en_US_POSIX");
    icu::Locale locale(name.c_str());
    if (locale.isBogus()) return icu::Locale("en_US_POSIX");
    return locale;
}

std::unique_ptr<icu::Calendar> current() {
    UErrorCode status = U_ZERO_ERROR;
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

/*
 * Turns dates into text and back with ICU. Each call builds its own formatter from the pattern,
 * the POSIX locale and the current calendar's time zone; parsing may then swap that zone for
 * Shanghai's. Failures come back as an empty string or nullopt.
 */
#include "NSDate/DateFormatting.h"

#include <cmath>
#include <memory>

#include <unicode/smpdtfmt.h>

#include "NSDate/CurrentCalendar.h"
#include "NSString/UnicodeText.h"

namespace zr {

namespace {

std::unique_ptr<icu::SimpleDateFormat> formatter(std::string_view format) {
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::SimpleDateFormat>(text::toUnicode(format), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    // The formatter takes ownership of the raw zone pointer, hence release().
    made->adoptTimeZone(calendar::currentTimeZone().release());
    // The platform's formatters are strict unless told otherwise.
    made->setLenient(false);
    return made;
}

}  // namespace

std::string string(const NSDate& date, std::string_view format) {
    auto f = formatter(format);
    UDate ms = calendar::toUDate(date);
    // A pattern ICU rejects, or a date without a finite millisecond value, gives an empty string.
    if (!f || !std::isfinite(ms)) return {};
    icu::UnicodeString out;
    f->format(ms, out);
    return text::toUTF8(out);
}

std::string string(double timeInterval, std::string_view format) {
    return string(NSDate::dateWithTimeIntervalSince1970(timeInterval), format);
}

std::optional<NSDate> date(std::string_view text, std::string_view format, bool useShanghaiTimeZone) {
    auto f = formatter(format);
    if (!f) return std::nullopt;
    if (useShanghaiTimeZone) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("Asia/Shanghai"));
        // An unknown zone leaves the formatter on the default one.
        if (zone && *zone != icu::TimeZone::getUnknown()) f->adoptTimeZone(zone.release());
    }
    icu::UnicodeString subject = text::toUnicode(text);
    // Index 0 would equal length 0 below, so empty text could pass as a full match.
    if (subject.isEmpty()) return std::nullopt;
    icu::ParsePosition position(0);
    // With "yyyy", the text "2024x" stops at index 4 of 5 and is refused.
    UDate ms = f->parse(subject, position);
    // The whole text must be spelled by the pattern.
    if (position.getErrorIndex() >= 0 || position.getIndex() != subject.length()) return std::nullopt;
    return calendar::fromUDate(ms);
}

}  // namespace zr

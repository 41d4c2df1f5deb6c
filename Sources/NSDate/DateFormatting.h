#pragma once
// Formatting and parsing of dates with fixed patterns in the "en_US_POSIX"
// locale and the process's time zone.

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSDate.h"

namespace zr {

// The date formatted with the pattern (the platform's date-format syntax).
std::string string(const NSDate& date, std::string_view format);
// The same for the date `timeInterval` seconds after 1 January 1970 UTC.
std::string string(double timeInterval, std::string_view format);
// The date the whole text spells in the pattern, read in the process's time
// zone or, when asked, in "Asia/Shanghai"; none when the text does not parse.
std::optional<NSDate> date(std::string_view text, std::string_view format, bool useShanghaiTimeZone);

}  // namespace zr

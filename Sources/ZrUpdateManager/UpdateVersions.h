#pragma once
// Version texts and expiry dates of the update checks.

#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSDate.h"

namespace zr::update {

// Numeric comparison over the whole texts: runs of digits compare by value
// ("1.10" > "1.9"), anything else by character; -1, 0 or 1.
int compareVersions(std::string_view a, std::string_view b);
// "yyyy-MM-dd" read as the start of that day in "Asia/Shanghai"; none for
// any other text.
std::optional<NSDate> parseExpiredDate(std::string_view text);
// True when the date is now or earlier.
bool hasPassed(const NSDate& date);
// The running system as "major.minor.patch".
std::string systemVersionText();

}  // namespace zr::update

/*
 * Orders version texts, turns expiry texts into dates and tells whether a date has passed. The
 * functions share no state, and the system version text has the form compareVersions can rank
 * against a configured version.
 */
#include "ZrUpdateManager/UpdateVersions.h"

#include <cstdio>

#include "Foundation/NSProcessInfo.h"
#include "NSDate/DateFormatting.h"

namespace zr::update {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Walks both texts together and returns at the first difference. Digit runs lose leading zeros,
// then the longer run wins and equal lengths compare as text, so a long number can't overflow:
// "1.02" equals "1.2". When one text ends first the longer is greater, so "1.0" ranks above "1".
int compareVersions(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            std::string_view x = a.substr(i, ei - i), y = b.substr(j, ej - j);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (int c = x.compare(y)) return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::optional<NSDate> parseExpiredDate(std::string_view text) { return zr::date(text, "yyyy-MM-dd", true); }

bool hasPassed(const NSDate& date) {
    return date.timeIntervalSinceReferenceDate() - NSDate::now().timeIntervalSinceReferenceDate() <= 0;
}

std::string systemVersionText() {
    auto version = NSProcessInfo::processInfo()->operatingSystemVersion();
    // Three 64-bit numbers of up to 20 characters, two dots and the terminator need 63 bytes.
    char text[96];
    std::snprintf(text, sizeof text, "%ld.%ld.%ld", static_cast<long>(version.majorVersion),
                  static_cast<long>(version.minorVersion), static_cast<long>(version.patchVersion));
    return text;
}

}  // namespace zr::update

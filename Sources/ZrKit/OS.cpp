/*
 * Compares the running system's version with fixed or parsed ones. Version texts go through
 * parseVersion, which splits at the dots and lets signedDecimal judge each piece; the range tests
 * then rely on the comparison operators at the end. Two answers are kept in function statics,
 * while sameOrLater and between ask the process info on each call.
 */
#include "ZrKit/OS.h"

#include <charconv>
#include <vector>

#include "Foundation/NSProcessInfo.h"

namespace OS {

namespace {

// An optional sign and digits, nothing else, within the range of the field.
std::optional<std::int64_t> signedDecimal(std::string_view piece) {
    std::string_view digits = piece;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    // Rejects a second sign, as in "+-5", which from_chars would otherwise read as -5. The plus
    // was dropped above because from_chars does not accept one.
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // Parsed with the sign in place so that the most negative value fits.
    std::string text = negative ? "-" + std::string(digits) : std::string(digits);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits gives none, so parseVersion skips it like a word.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

OperatingSystemVersion runningVersion() { return NSProcessInfo::processInfo()->operatingSystemVersion(); }

}  // namespace

bool is26OrLater() {
    // A function static is initialised once, even when several threads make the first call
    // together.
    static const bool value = runningVersion() >= OperatingSystemVersion{26, 0, 0};
    return value;
}

const std::string& currentVersion() {
    static const std::string value = OperatingSystemVersionDescription(runningVersion());
    return value;
}

std::optional<OperatingSystemVersion> parseVersion(std::string_view text) {
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    // The bound includes the end of the text, so "13." yields a last, empty piece and then stops.
    while (start <= text.size()) {
        std::size_t dot = text.find('.', start);
        std::string_view piece = text.substr(start, dot == std::string_view::npos ? text.size() - start : dot - start);
        // A skipped piece leaves no gap, so later numbers move up: "13..2" gives 13 and 2, read as
        // major and minor.
        if (!piece.empty())
            if (auto number = signedDecimal(piece)) numbers.push_back(*number);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (numbers.empty()) return std::nullopt;
    OperatingSystemVersion version;
    version.majorVersion = numbers[0];
    if (numbers.size() > 1) version.minorVersion = numbers[1];
    if (numbers.size() > 2) version.patchVersion = numbers[2];
    return version;
}

bool sameOrLater(std::string_view than) {
    auto version = parseVersion(than);
    // Missing fields count as 0, so "26" asks for 26.0.0 or later.
    return version && NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion(*version);
}

bool between(std::string_view min, std::string_view max) {
    auto lower = parseVersion(min);
    auto upper = parseVersion(max);
    if (!lower || !upper) return false;
    OperatingSystemVersion running = runningVersion();
    // The upper bound is excluded: from "13" to "14" takes in 13.6.1 but not 14.0.0.
    return running >= *lower && running < *upper;
}

}  // namespace OS

// All five operators rest on the sign of one comparison, which keeps them consistent with each
// other.
bool operator==(const OperatingSystemVersion& a, const OperatingSystemVersion& b) {
    return OperatingSystemVersionCompare(a, b) == 0;
}
bool operator<(const OperatingSystemVersion& a, const OperatingSystemVersion& b) {
    return OperatingSystemVersionCompare(a, b) < 0;
}
bool operator<=(const OperatingSystemVersion& a, const OperatingSystemVersion& b) {
    return OperatingSystemVersionCompare(a, b) <= 0;
}
bool operator>(const OperatingSystemVersion& a, const OperatingSystemVersion& b) {
    return OperatingSystemVersionCompare(a, b) > 0;
}
bool operator>=(const OperatingSystemVersion& a, const OperatingSystemVersion& b) {
    return OperatingSystemVersionCompare(a, b) >= 0;
}

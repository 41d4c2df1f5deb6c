/*
 * Turns a byte count into short English text: it picks one allowed unit, scales the count to it
 * and formats the number in the en_US style. The unit mask is normalised first so that some unit
 * is always available, and the chosen unit then sets the adaptive fraction digits, the unit name
 * and whether the exact count may follow in parentheses. The static form builds a formatter with
 * default settings and the given style, then takes the same path.
 */
#include "Foundation/NSByteCountFormatter.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSNumberFormatter.h"

namespace {

// A unit's index is also its bit position in the mask, its place in kUnitNames and the power of
// the base it stands for, so these must stay in step.
constexpr int kUnitCount = 9;  // bytes, KB, MB, GB, TB, PB, EB, ZB, YB
constexpr const char* kUnitNames[kUnitCount] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};

// Bits outside the known mask are dropped, and an empty result becomes all units. The result is
// therefore never 0, which chooseUnit needs to find a unit.
NSByteCountFormatterUnits effectiveUnits(NSByteCountFormatterUnits units) {
    units &= NSByteCountFormatterUseAll;
    return units == 0 ? NSByteCountFormatterUseAll : units;
}

// The last unit answers to any of bits 8 to 15; the units before it have one bit each.
bool unitAllowed(NSByteCountFormatterUnits units, int unit) {
    if (unit < kUnitCount - 1) return units & (1u << unit);
    return units & NSByteCountFormatterUseYBOrHigher;
}

double unitBase(NSByteCountFormatterCountStyle style) {
    switch (style) {
        case NSByteCountFormatterCountStyle::memory:
        case NSByteCountFormatterCountStyle::binary:
            return 1024.0;
        case NSByteCountFormatterCountStyle::file:
        case NSByteCountFormatterCountStyle::decimal:
            break;
    }
    return 1000.0;
}

// The largest allowed unit in which the count is still at least 1; the
// smallest allowed unit when the count is below all of them.
int chooseUnit(double magnitude, double base, NSByteCountFormatterUnits units) {
    int smallest = -1;
    int chosen = -1;
    double size = 1.0;
    // With base 1000 and only bytes and MB allowed, 50,000 reaches size 1 but not 1,000,000, so
    // bytes are chosen.
    for (int unit = 0; unit < kUnitCount; ++unit, size *= base) {
        if (!unitAllowed(units, unit)) continue;
        if (smallest < 0) smallest = unit;
        if (magnitude >= size) chosen = unit;
    }
    return chosen >= 0 ? chosen : smallest;
}

// Fraction digits that keep at least three significant digits.
int significantFractionDigits(double magnitude) {
    if (magnitude == 0) return 0;
    // 12.3 has 2 integer digits and gets 1 fraction digit; 0.05 yields -1 and gets 4; 1500 yields
    // 4 and is clamped to 0.
    int integerDigits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    return std::clamp(3 - integerDigits, 0, 40);
}

std::string groupedInteger(std::int64_t value) {
    NSNumberFormatter formatter;
    formatter.setLocale("en_US");
    formatter.setNumberStyle(NSNumberFormatterStyle::decimal);
    return formatter.stringFromNumber(value).value_or(std::to_string(value));
}

std::string byteWord(std::int64_t count) { return count == 1 || count == -1 ? "byte" : "bytes"; }

}  // namespace

std::string NSByteCountFormatter::stringFromByteCount(std::int64_t byteCount, NSByteCountFormatterCountStyle style) {
    NSByteCountFormatter formatter;
    formatter.setCountStyle(style);
    return formatter.stringFromByteCount(byteCount);
}

std::string NSByteCountFormatter::stringFromByteCount(std::int64_t byteCount) const {
    const NSByteCountFormatterUnits units = effectiveUnits(allowedUnits_);
    if (byteCount == 0 && allowsNonnumeric_) {
        return units == NSByteCountFormatterUseBytes ? "Zero bytes" : "Zero KB";
    }

    const double base = unitBase(countStyle_);
    // Converting to double before taking the absolute value keeps the lowest 64-bit count from
    // overflowing.
    const double magnitude = std::fabs(static_cast<double>(byteCount));
    const int unit = chooseUnit(magnitude, base, units);

    std::string count;
    std::string unitName;
    if (unit == 0) {
        count = groupedInteger(byteCount);
        unitName = byteWord(byteCount);
    } else {
        const double scaled = static_cast<double>(byteCount) / std::pow(base, unit);
        int digits;
        if (adaptive_) {
            digits = unit == 1 ? 0 : unit == 2 ? 1 : 2;
        } else {
            digits = significantFractionDigits(std::fabs(scaled));
        }
        NSNumberFormatter formatter;
        formatter.setLocale("en_US");
        formatter.setNumberStyle(NSNumberFormatterStyle::decimal);
        formatter.setMaximumFractionDigits(digits);
        // In adaptive mode 2,000,000,000 bytes give "2 GB", or "2.00 GB" with padding.
        formatter.setMinimumFractionDigits(zeroPads_ ? digits : 0);
        count = formatter.stringFromNumber(scaled).value_or(std::to_string(scaled));
        unitName = kUnitNames[unit];
    }

    if (!includesCount_ && !includesUnit_) return "";
    if (!includesCount_) return unitName;
    if (!includesUnit_) return count;
    std::string text = count + " " + unitName;
    if (includesActualByteCount_ && unit != 0) {
        text += " (" + groupedInteger(byteCount) + " " + byteWord(byteCount) + ")";
    }
    return text;
}

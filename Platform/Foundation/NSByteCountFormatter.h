#pragma once
// Byte counts as short English text ("999 bytes", "12 KB", "1.5 MB"), in
// powers of 1000 or 1024, with the platform's unit, digit and zero rules.

#include <cstdint>
#include <string>

#include "Foundation/NSObject.h"

using NSByteCountFormatterUnits = std::uint32_t;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUseDefault = 0;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUseBytes = 1u << 0;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUseKB = 1u << 1;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUseMB = 1u << 2;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUseGB = 1u << 3;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUseTB = 1u << 4;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUsePB = 1u << 5;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUseEB = 1u << 6;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUseZB = 1u << 7;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUseYBOrHigher = 0x0FFu << 8;
inline constexpr NSByteCountFormatterUnits NSByteCountFormatterUseAll = 0x0FFFFu;

enum class NSByteCountFormatterCountStyle {
    file = 0,     // as the file system counts: powers of 1000
    memory = 1,   // as memory is counted: powers of 1024
    decimal = 2,  // powers of 1000
    binary = 3,   // powers of 1024
};

class NSByteCountFormatter : public NSObject {
public:
    std::string className() const override { return "NSByteCountFormatter"; }

    static std::string stringFromByteCount(std::int64_t byteCount, NSByteCountFormatterCountStyle style);
    std::string stringFromByteCount(std::int64_t byteCount) const;

    NSByteCountFormatterCountStyle countStyle() const { return countStyle_; }
    void setCountStyle(NSByteCountFormatterCountStyle style) { countStyle_ = style; }
    // A set of the unit bits above; no bit (the default) allows every unit.
    NSByteCountFormatterUnits allowedUnits() const { return allowedUnits_; }
    void setAllowedUnits(NSByteCountFormatterUnits units) { allowedUnits_ = units; }

    bool includesUnit() const { return includesUnit_; }
    void setIncludesUnit(bool v) { includesUnit_ = v; }
    bool includesCount() const { return includesCount_; }
    void setIncludesCount(bool v) { includesCount_ = v; }
    // Adds the exact count in parentheses ("1.5 MB (1,500,000 bytes)") when
    // the main text is not already in bytes.
    bool includesActualByteCount() const { return includesActualByteCount_; }
    void setIncludesActualByteCount(bool v) { includesActualByteCount_ = v; }
    // Adaptive: 0 fraction digits up to kilobytes, 1 for megabytes, 2 from
    // gigabytes on. Otherwise at least three significant digits.
    bool isAdaptive() const { return adaptive_; }
    void setAdaptive(bool v) { adaptive_ = v; }
    bool zeroPadsFractionDigits() const { return zeroPads_; }
    void setZeroPadsFractionDigits(bool v) { zeroPads_ = v; }
    // Zero as words: "Zero KB" ("Zero bytes" when only bytes are allowed).
    bool allowsNonnumericFormatting() const { return allowsNonnumeric_; }
    void setAllowsNonnumericFormatting(bool v) { allowsNonnumeric_ = v; }

private:
    NSByteCountFormatterCountStyle countStyle_ = NSByteCountFormatterCountStyle::file;
    NSByteCountFormatterUnits allowedUnits_ = NSByteCountFormatterUseDefault;
    bool includesUnit_ = true;
    bool includesCount_ = true;
    bool includesActualByteCount_ = false;
    bool adaptive_ = true;
    bool zeroPads_ = false;
    bool allowsNonnumeric_ = true;
};

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Foundation/NSByteCountFormatter.h"

namespace {

using Style = NSByteCountFormatterCountStyle;

struct CountCase {
    std::int64_t bytes;
    Style style;
    const char* text;
};

TEST(NSByteCountFormatter, DefaultSettingsPickTheUnitAndDigitsByMagnitude) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    const CountCase cases[] = {
        {0, Style::file, "Zero KB"},
        {1, Style::file, "1 byte"},
        {2, Style::file, "2 bytes"},
        {-1, Style::file, "-1 byte"},
        {999, Style::file, "999 bytes"},
        {1000, Style::file, "1 KB"},
        {1023, Style::file, "1 KB"},
        {1024, Style::file, "1 KB"},
        {1500, Style::file, "2 KB"},  // half-even: 1.5 goes up
        {2500, Style::file, "2 KB"},  // and 2.5 goes down
        {12000, Style::file, "12 KB"},
        {999999, Style::file, "1,000 KB"},
        {1000000, Style::file, "1 MB"},
        {1500000, Style::file, "1.5 MB"},
        {1234567890, Style::file, "1.23 GB"},
        {1000000000, Style::file, "1 GB"},
        {-1500000, Style::file, "-1.5 MB"},
        {max, Style::file, "9.22 EB"},
        {1000, Style::decimal, "1 KB"},
        {999, Style::memory, "999 bytes"},
        {1023, Style::memory, "1,023 bytes"},
        {1024, Style::memory, "1 KB"},
        {1536, Style::memory, "2 KB"},
        {1048576, Style::memory, "1 MB"},
        {1572864, Style::binary, "1.5 MB"},
        {8589934592, Style::memory, "8 GB"},
        {max, Style::memory, "8 EB"},
        {0, Style::memory, "Zero KB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSByteCountFormatter::stringFromByteCount(c.bytes, c.style), c.text)
            << c.bytes << " style " << static_cast<int>(c.style);
    }
}

struct UnitsCase {
    std::int64_t bytes;
    NSByteCountFormatterUnits units;
    bool adaptive;
    const char* text;
};

TEST(NSByteCountFormatter, AllowedUnitsBoundTheChoice) {
    constexpr auto kmg = NSByteCountFormatterUseKB | NSByteCountFormatterUseMB | NSByteCountFormatterUseGB;
    const UnitsCase cases[] = {
        {500, kmg, true, "0 KB"},  // below the smallest allowed unit: counted in it
        {500, kmg, false, "0.5 KB"},
        {999, kmg, true, "1 KB"},
        {5'000'000'000'000, kmg, true, "5,000 GB"},
        {0, kmg, true, "Zero KB"},
        {0, NSByteCountFormatterUseBytes, true, "Zero bytes"},
        {5'000'000, NSByteCountFormatterUseBytes, true, "5,000,000 bytes"},
        {1000, NSByteCountFormatterUseMB, false, "0.001 MB"},
        {1000, NSByteCountFormatterUseMB, true, "0 MB"},
        {2'000'000, NSByteCountFormatterUseMB | NSByteCountFormatterUseTB, true, "2 MB"},
        {3'000'000'000'000, NSByteCountFormatterUseMB | NSByteCountFormatterUseTB, true, "3 TB"},
        {std::numeric_limits<std::int64_t>::max(), NSByteCountFormatterUseYBOrHigher, true, "0 YB"},
        {std::numeric_limits<std::int64_t>::max(), NSByteCountFormatterUseZB, false, "0.00922 ZB"},
        {1500, NSByteCountFormatterUseDefault, true, "2 KB"},
        {1500, 0x10000u, true, "2 KB"},  // no known unit bit: every unit
    };
    for (const auto& c : cases) {
        NSByteCountFormatter f;
        f.setAllowedUnits(c.units);
        f.setAdaptive(c.adaptive);
        EXPECT_EQ(f.stringFromByteCount(c.bytes), c.text) << c.bytes << " units " << c.units;
    }
}

TEST(NSByteCountFormatter, ZeroWithoutNonnumericFormattingIsCountedLikeAnyValue) {
    NSByteCountFormatter f;
    f.setAllowsNonnumericFormatting(false);
    EXPECT_EQ(f.stringFromByteCount(0), "0 bytes");
    f.setAllowedUnits(NSByteCountFormatterUseKB | NSByteCountFormatterUseMB);
    EXPECT_EQ(f.stringFromByteCount(0), "0 KB");
}

TEST(NSByteCountFormatter, FractionDigitsFollowAdaptiveAndZeroPadding) {
    struct Case {
        std::int64_t bytes;
        bool adaptive;
        bool zeroPads;
        const char* text;
    };
    const Case cases[] = {
        {1'200'000'000, true, false, "1.2 GB"},
        {1'200'000'000, true, true, "1.20 GB"},
        {1'190'000'000, true, false, "1.19 GB"},
        {1'000'000, true, true, "1.0 MB"},
        {12'000, true, true, "12 KB"},
        {999, true, true, "999 bytes"},
        {1'500'000, false, false, "1.5 MB"},
        {1'500'000, false, true, "1.50 MB"},
        {12'345, false, false, "12.3 KB"},
        {123'456, false, false, "123 KB"},
        {1'234'567'890'123, false, false, "1.23 TB"},
        {1'000, false, false, "1 KB"},
        {1'000, false, true, "1.00 KB"},
    };
    for (const auto& c : cases) {
        NSByteCountFormatter f;
        f.setAdaptive(c.adaptive);
        f.setZeroPadsFractionDigits(c.zeroPads);
        EXPECT_EQ(f.stringFromByteCount(c.bytes), c.text) << c.bytes << " " << c.adaptive << c.zeroPads;
    }
}

TEST(NSByteCountFormatter, CountUnitAndActualByteCountParts) {
    NSByteCountFormatter f;
    f.setIncludesActualByteCount(true);
    EXPECT_EQ(f.stringFromByteCount(1'500'000), "1.5 MB (1,500,000 bytes)");
    EXPECT_EQ(f.stringFromByteCount(999), "999 bytes");  // already exact
    EXPECT_EQ(f.stringFromByteCount(0), "Zero KB");      // words ignore the other options
    f.setIncludesActualByteCount(false);

    f.setIncludesUnit(false);
    EXPECT_EQ(f.stringFromByteCount(1'500'000), "1.5");
    EXPECT_EQ(f.stringFromByteCount(1), "1");
    f.setIncludesUnit(true);
    f.setIncludesCount(false);
    EXPECT_EQ(f.stringFromByteCount(1'500'000), "MB");
    EXPECT_EQ(f.stringFromByteCount(1), "byte");
    EXPECT_EQ(f.stringFromByteCount(7), "bytes");
    f.setIncludesUnit(false);
    EXPECT_EQ(f.stringFromByteCount(1'500'000), "");
}

TEST(NSByteCountFormatter, StartsWithThePlatformDefaults) {
    NSByteCountFormatter f;
    EXPECT_EQ(f.countStyle(), Style::file);
    EXPECT_EQ(f.allowedUnits(), NSByteCountFormatterUseDefault);
    EXPECT_TRUE(f.includesUnit());
    EXPECT_TRUE(f.includesCount());
    EXPECT_FALSE(f.includesActualByteCount());
    EXPECT_TRUE(f.isAdaptive());
    EXPECT_FALSE(f.zeroPadsFractionDigits());
    EXPECT_TRUE(f.allowsNonnumericFormatting());
}

}  // namespace

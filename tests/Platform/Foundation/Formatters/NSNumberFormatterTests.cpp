#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "Foundation/NSNumberFormatter.h"

namespace {

using Mode = NSNumberFormatterRoundingMode;

std::shared_ptr<NSNumberFormatter> decimal(const char* locale, int minDigits, int maxDigits) {
    auto f = std::make_shared<NSNumberFormatter>();
    f->setLocale(locale);
    f->setNumberStyle(NSNumberFormatterStyle::decimal);
    f->setMinimumFractionDigits(minDigits);
    f->setMaximumFractionDigits(maxDigits);
    return f;
}

TEST(NSNumberFormatter, DecimalStyleGroupsAndBoundsFractionDigits) {
    NSNumberFormatter f;
    f.setLocale("en_US");
    f.setNumberStyle(NSNumberFormatterStyle::decimal);
    EXPECT_EQ(f.maximumFractionDigits(), 3);
    EXPECT_TRUE(f.usesGroupingSeparator());
    EXPECT_EQ(f.stringFromNumber(1234.5678), "1,234.568");
    EXPECT_EQ(f.stringFromNumber(std::numeric_limits<std::int64_t>::max()), "9,223,372,036,854,775,807");

    EXPECT_EQ(decimal("en_US", 0, 1)->stringFromNumber(1234.5678), "1,234.6");
    EXPECT_EQ(decimal("en_US", 0, 1)->stringFromNumber(12.0), "12");
    EXPECT_EQ(decimal("en_US", 2, 2)->stringFromNumber(1.0), "1.00");
    EXPECT_EQ(decimal("de", 0, 3)->stringFromNumber(1234.5678), "1.234,568");
    EXPECT_EQ(decimal("zh-Hans", 0, 1)->stringFromNumber(-12.345), "-12.3");

    f.setUsesGroupingSeparator(false);
    EXPECT_EQ(f.stringFromNumber(1234.5678), "1234.568");
}

TEST(NSNumberFormatter, PlainStyleWritesWholeNumbers) {
    NSNumberFormatter f;
    f.setLocale("en_US");
    EXPECT_EQ(f.numberStyle(), NSNumberFormatterStyle::none);
    EXPECT_EQ(f.stringFromNumber(1234.5), "1234");  // half-even
    EXPECT_EQ(f.stringFromNumber(1235.5), "1236");
}

TEST(NSNumberFormatter, FractionBoundsStayOrdered) {
    NSNumberFormatter f;
    f.setMinimumFractionDigits(4);
    EXPECT_EQ(f.maximumFractionDigits(), 4);
    f.setMaximumFractionDigits(1);
    EXPECT_EQ(f.minimumFractionDigits(), 1);
}

TEST(NSNumberFormatter, RoundingModes) {
    struct Case {
        Mode mode;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {Mode::halfEven, 2.5, "2"}, {Mode::halfEven, 3.5, "4"}, {Mode::halfUp, 2.5, "3"},
        {Mode::halfDown, 2.5, "2"}, {Mode::ceiling, -2.5, "-2"}, {Mode::floor, -2.5, "-3"},
        {Mode::up, 2.1, "3"},       {Mode::down, 2.9, "2"},
    };
    for (const auto& c : cases) {
        auto f = decimal("en_US", 0, 0);
        f->setRoundingMode(c.mode);
        EXPECT_EQ(f->stringFromNumber(c.value), c.text) << static_cast<int>(c.mode) << " " << c.value;
    }
}

TEST(IntegerFormatStyle, CompactNameNotationFollowsTheLocale) {
    struct Case {
        const char* locale;
        std::int64_t value;
        const char* text;
    };
    const Case cases[] = {
        {"en", 999, "999"},          {"en", 1234, "1.2K"},        {"en", -12345, "-12K"},
        {"en", 1234567, "1.2M"},     {"zh-Hans", 12345, "1.2万"}, {"zh_CN", 123456789, "1.2亿"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((IntegerFormatStyle{c.locale, true}.format(c.value)), c.text) << c.locale << " " << c.value;
    }
    EXPECT_EQ((IntegerFormatStyle{"en", false}.format(std::int64_t{1234567})), "1,234,567");
    EXPECT_EQ((IntegerFormatStyle{"en", true}.format(std::uint64_t{18446744073709551615u})), "18,446,744T");
}

}  // namespace

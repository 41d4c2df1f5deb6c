#pragma once
// Locale-aware text for numbers: plain or decimal style, fraction-digit
// bounds, grouping and rounding mode, written through ICU.

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"

enum class NSNumberFormatterStyle { none = 0, decimal = 1 };

enum class NSNumberFormatterRoundingMode {
    ceiling = 0,
    floor = 1,
    down = 2,
    up = 3,
    halfEven = 4,
    halfDown = 5,
    halfUp = 6,
};

class NSNumberFormatter : public NSObject {
public:
    std::string className() const override { return "NSNumberFormatter"; }

    NSNumberFormatterStyle numberStyle() const { return style_; }
    // Like the platform, choosing a style resets the fraction digits and
    // grouping to that style's own values.
    void setNumberStyle(NSNumberFormatterStyle style);

    // A locale identifier ("en_US", "zh-Hans", "de"); the empty text means
    // the process's default locale.
    const std::string& locale() const { return locale_; }
    void setLocale(std::string identifier) { locale_ = std::move(identifier); }

    int minimumFractionDigits() const { return minFraction_; }
    void setMinimumFractionDigits(int digits);
    int maximumFractionDigits() const { return maxFraction_; }
    void setMaximumFractionDigits(int digits);

    bool usesGroupingSeparator() const { return grouping_; }
    void setUsesGroupingSeparator(bool uses) { grouping_ = uses; }

    NSNumberFormatterRoundingMode roundingMode() const { return rounding_; }
    void setRoundingMode(NSNumberFormatterRoundingMode mode) { rounding_ = mode; }

    // The text of a number; none when the formatting library fails.
    std::optional<std::string> stringFromNumber(double value) const;
    std::optional<std::string> stringFromNumber(std::int64_t value) const;

private:
    NSNumberFormatterStyle style_ = NSNumberFormatterStyle::none;
    std::string locale_;
    int minFraction_ = 0;
    int maxFraction_ = 0;
    bool grouping_ = false;
    NSNumberFormatterRoundingMode rounding_ = NSNumberFormatterRoundingMode::halfEven;
};

// The platform's integer format style: an integer written for a locale,
// optionally in compact-name notation ("1.2K", "3.4M", "1.2万").
struct IntegerFormatStyle {
    std::string locale;  // identifier as for NSNumberFormatter; empty: default
    bool compactName = false;

    std::string format(std::int64_t value) const;
    std::string format(std::uint64_t value) const;
};

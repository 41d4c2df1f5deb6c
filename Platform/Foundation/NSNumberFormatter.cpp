/*
 * Formats numbers as localized UTF-8 text through ICU's number formatter. The setters merely store
 * options; each formatting call turns them into a fresh ICU formatter and passes it to render,
 * which runs the conversion and checks for failure. NSNumberFormatter reports a failure as an
 * empty optional, while IntegerFormatStyle falls back to plain digits and so always returns text.
 */
#include "Foundation/NSNumberFormatter.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>

namespace {

using icu::number::LocalizedNumberFormatter;
using icu::number::NumberFormatter;
using icu::number::Precision;

icu::Locale localeFor(const std::string& identifier) {
    if (identifier.empty()) return icu::Locale::getDefault();
    // ICU reads both the platform's underscore form and language tags.
    return icu::Locale(identifier.c_str());
}

// The modes differ most on negative numbers: with no fraction digits, -1.5 becomes -1 under
// ceiling and down, but -2 under floor and up. The half modes differ on ties: 2.5 becomes 2 under
// halfEven and halfDown, 3 under halfUp.
UNumberFormatRoundingMode icuRounding(NSNumberFormatterRoundingMode mode) {
    switch (mode) {
        case NSNumberFormatterRoundingMode::ceiling: return UNUM_ROUND_CEILING;
        case NSNumberFormatterRoundingMode::floor: return UNUM_ROUND_FLOOR;
        case NSNumberFormatterRoundingMode::down: return UNUM_ROUND_DOWN;
        case NSNumberFormatterRoundingMode::up: return UNUM_ROUND_UP;
        case NSNumberFormatterRoundingMode::halfEven: return UNUM_ROUND_HALFEVEN;
        case NSNumberFormatterRoundingMode::halfDown: return UNUM_ROUND_HALFDOWN;
        case NSNumberFormatterRoundingMode::halfUp: return UNUM_ROUND_HALFUP;
    }
    // Reached when the mode holds a number outside the enumerators, for example after a cast from
    // an integer.
    return UNUM_ROUND_HALFEVEN;
}

// The callable chooses which ICU format function runs, so doubles, integers and digit strings
// share the error handling. ICU functions do nothing once status holds an error, so one check
// after both calls covers them.
template <class Format>
std::optional<std::string> render(const LocalizedNumberFormatter& formatter, Format&& format) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = format(formatter, status);
    icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

// Call this before the digit and grouping setters, because it overwrites their values. In US
// English 1234.5678 gives "1,234.568" in decimal style and "1235" in the other, under the default
// rounding mode.
void NSNumberFormatter::setNumberStyle(NSNumberFormatterStyle style) {
    style_ = style;
    if (style == NSNumberFormatterStyle::decimal) {
        minFraction_ = 0;
        maxFraction_ = 3;
        grouping_ = true;
    } else {
        minFraction_ = 0;
        maxFraction_ = 0;
        grouping_ = false;
    }
}

// The bounds stay ordered the way the platform keeps them: raising the
// minimum past the maximum raises the maximum, and the other way round.
void NSNumberFormatter::setMinimumFractionDigits(int digits) {
    // The clamp keeps to the 0 to 999 range that ICU accepts for fraction digits. From bounds 0
    // and 3, asking for a minimum of 5 gives 5 and 5.
    minFraction_ = std::clamp(digits, 0, 999);
    maxFraction_ = std::max(maxFraction_, minFraction_);
}

void NSNumberFormatter::setMaximumFractionDigits(int digits) {
    // From bounds 2 and 3, asking for a maximum of 1 gives 1 and 1.
    maxFraction_ = std::clamp(digits, 0, 999);
    minFraction_ = std::min(minFraction_, maxFraction_);
}

static LocalizedNumberFormatter icuFormatter(const NSNumberFormatter& f) {
    return NumberFormatter::withLocale(localeFor(f.locale()))
        .precision(Precision::minMaxFraction(f.minimumFractionDigits(), f.maximumFractionDigits()))
        .roundingMode(icuRounding(f.roundingMode()))
        .grouping(f.usesGroupingSeparator() ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF);
}

std::optional<std::string> NSNumberFormatter::stringFromNumber(double value) const {
    return render(icuFormatter(*this),
                  [value](const LocalizedNumberFormatter& f, UErrorCode& s) { return f.formatDouble(value, s); });
}

// Kept apart from the double version because a double cannot hold every integer beyond 2^53
// exactly.
std::optional<std::string> NSNumberFormatter::stringFromNumber(std::int64_t value) const {
    return render(icuFormatter(*this),
                  [value](const LocalizedNumberFormatter& f, UErrorCode& s) { return f.formatInt(value, s); });
}

// Sets no precision or rounding, so ICU's defaults for the chosen notation apply; compact notation
// writes 1234 as "1.2K" in English.
static LocalizedNumberFormatter integerFormatter(const IntegerFormatStyle& style) {
    auto formatter = NumberFormatter::withLocale(localeFor(style.locale));
    if (style.compactName) formatter = formatter.notation(icu::number::Notation::compactShort());
    return formatter;
}

std::string IntegerFormatStyle::format(std::int64_t value) const {
    auto text = render(integerFormatter(*this),
                       [value](const LocalizedNumberFormatter& f, UErrorCode& s) { return f.formatInt(value, s); });
    return text ? *text : std::to_string(value);
}

// A cast to int64 would turn 18446744073709551615 into -1, hence the route through text.
// StringPiece points into `digits` without copying, so the string must outlive the render call; it
// is also the fallback result.
std::string IntegerFormatStyle::format(std::uint64_t value) const {
    // Beyond the signed range ICU takes the value as decimal digits.
    const std::string digits = std::to_string(value);
    auto text = render(integerFormatter(*this), [&digits](const LocalizedNumberFormatter& f, UErrorCode& s) {
        return f.formatDecimal(icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())), s);
    });
    return text ? *text : digits;
}

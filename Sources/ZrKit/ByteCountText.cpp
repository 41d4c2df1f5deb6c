/*
 * Formats integers for display in two ways: byte sizes through a configured NSByteCountFormatter,
 * and large counts in compact form. Both count overloads forward to one template, which settles
 * the language and then uses IntegerFormatStyle from system version 12 on, or builds the suffix
 * form by hand below it. Nothing is kept between calls.
 */
#include "ZrKit/ByteCountText.h"

#include <unicode/locid.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "Foundation/NSNumberFormatter.h"
#include "Foundation/NSProcessInfo.h"
#include "ZrKit/ApplicationLanguage.h"

namespace zr::detail {
namespace {

// The pre-12 compact form: the magnitude picks divisor and suffix, the
// signed quotient is written with at most one fraction digit.
std::string suffixedCount(const std::string& decimalText, const std::string& locale) {
    // strtod leaves end at the start when it reads no number; the count then formats as 0.
    char* end = nullptr;
    double value = std::strtod(decimalText.c_str(), &end);
    if (end == decimalText.c_str()) value = 0;
    const double magnitude = std::fabs(value);

    // Only the language part decides the grouping, so "zh-Hans" counts in ten thousands and "en"
    // in thousands.
    const std::string language = icu::Locale(locale.c_str()).getLanguage();
    double divisor = 1;
    const char* suffix = "";
    if (language.find("zh") != std::string::npos) {
        // The larger step is tested first. 12,000 gives 1.2 and "万"; 9,999 stays undivided and
        // gets no suffix.
        if (magnitude >= 100'000'000) divisor = 100'000'000, suffix = "亿";
        else if (magnitude >= 10'000) divisor = 10'000, suffix = "万";
    } else {
        if (magnitude >= 1'000'000'000) divisor = 1'000'000'000, suffix = "B";
        else if (magnitude >= 1'000'000) divisor = 1'000'000, suffix = "M";
        else if (magnitude >= 1'000) divisor = 1'000, suffix = "K";
    }

    auto formatter = std::make_shared<NSNumberFormatter>();
    formatter->setLocale(locale);
    formatter->setNumberStyle(NSNumberFormatterStyle::decimal);
    formatter->setMinimumFractionDigits(0);
    // An undivided count is whole and needs no fraction digit. With the minimum at 0, 2,000 reads
    // "2K", not "2.0K".
    formatter->setMaximumFractionDigits(divisor != 1 ? 1 : 0);
    auto text = formatter->stringFromNumber(value / divisor);
    return text.value_or(decimalText) + suffix;
}

template <class Integer>
std::string countStringOf(Integer value, const std::optional<std::string>& locale) {
    const std::string identifier = locale ? *locale : applicationLanguage();
    if (NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({12, 0, 0})) return IntegerFormatStyle{identifier, true}.format(value);
    // The digits are taken from the original type, so an unsigned value above the signed range
    // does not turn negative.
    return suffixedCount(std::to_string(value), identifier);
}

}  // namespace

std::string byteCountString(std::int64_t value, NSByteCountFormatterCountStyle style, NSByteCountFormatterUnits units,
                            bool adaptiveNoPadding, bool hideSpace, const std::optional<std::string>& suffix) {
    auto formatter = std::make_shared<NSByteCountFormatter>();
    formatter->setCountStyle(style);
    formatter->setAllowedUnits(units);
    if (adaptiveNoPadding) {
        formatter->setAdaptive(true);
        formatter->setZeroPadsFractionDigits(false);
    }
    std::string text = formatter->stringFromByteCount(value);
    // Spaces go before the suffix is added, so any inside the suffix survive.
    if (hideSpace) std::erase(text, ' ');
    if (suffix) text += *suffix;
    return text;
}

std::string countString(std::int64_t value, const std::optional<std::string>& locale) {
    return countStringOf(value, locale);
}

std::string countString(std::uint64_t value, const std::optional<std::string>& locale) {
    return countStringOf(value, locale);
}

}  // namespace zr::detail

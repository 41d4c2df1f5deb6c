/*
 * Turns doubles, dates, raw bytes and type names into the text shown to people. The functions keep
 * no state. dateDescription falls back on doubleDescription when a date lies outside what the
 * calendar code handles, so it always yields some text.
 */
#include "ZrKit/ValueText.h"

#include <cxxabi.h>
#include <unicode/ustring.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace zr::detail {

std::string doubleDescription(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits, then laid out by hand.
    char buffer[64];
    // Scientific form gives the digits and the exponent separately, so the layout below only has
    // to place the point: 1500 arrives as "1.5e+03" and becomes digits "15" with exponent 3.
    // Negative zero keeps its sign and ends as "-0.0".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);
    std::string sign;
    if (!sci.empty() && sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;

    // Plain notation covers exponents -4 to 15. Thus 0.0001 is written out while 0.00001 becomes
    // "1e-05"; the point is left out when there is a single digit.
    if (exponent < -4 || exponent >= 16) {
        std::string text = sign + digits.substr(0, 1);
        if (digits.size() > 1) text += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return text + exp;
    }
    std::string integer, fraction;
    if (exponent < 0) {
        integer = "0";
        // For 0.00123 the digits are "123" and the exponent is -3, so two zeros go in front:
        // "0.00123".
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits) {
            // Zeros fill up the integer part: digits "15" with exponent 3 need four places and
            // give "1500", later "1500.0".
            integer = digits + std::string(integerDigits - digits.size(), '0');
        } else {
            // For 12.5 the digits "125" with exponent 1 split into "12" and "5".
            integer = digits.substr(0, integerDigits);
            fraction = digits.substr(integerDigits);
        }
    }
    if (fraction.empty()) fraction = "0";
    return sign + integer + "." + fraction;
}

std::optional<std::string> utf8Text(const NSData& data) {
    if (data.empty()) return std::string();
    // ICU refuses ill-formed input (overlongs, surrogates, truncations)
    // when no substitution character is given.
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    const auto* bytes = reinterpret_cast<const char*>(data.bytes());
    // ICU takes lengths as int32_t, so longer data is refused before the cast could change its
    // length.
    if (data.length() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    // Only a measuring pass: with no destination, valid text ends in a buffer overflow status,
    // which therefore counts as success below. The bytes themselves are returned unchanged.
    u_strFromUTF8WithSub(nullptr, 0, &needed, bytes, static_cast<int32_t>(data.length()), -1, nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) return std::nullopt;
    return data.string();
}

std::string dateDescription(const NSDate& date) {
    // Rounds down, also before 1970: -0.5 becomes -1 and shows as 23:59:59 on 1969-12-31.
    double seconds = std::floor(date.timeIntervalSince1970());
    // time_t and the calendar cover far more than any date a program meets;
    // beyond that the raw interval is the honest description.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14) return doubleDescription(date.timeIntervalSince1970());
    auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!gmtime_r(&t, &tm)) return doubleDescription(date.timeIntervalSince1970());
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buffer;
}

std::string dataDescription(const NSData& data) { return std::to_string(data.length()) + " bytes"; }

std::string typeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    // Drop the qualification of the outermost name; template arguments keep theirs.
    int depth = 0;
    std::size_t start = 0;
    // Only a "::" outside brackets moves the start, so "a::b<c::d>" gives "b<c::d>" and
    // "(anonymous namespace)::Point" gives "Point".
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        char c = name[i];
        if (c == '<' || c == '(') ++depth;
        else if (c == '>' || c == ')') --depth;
        else if (depth == 0 && c == ':' && name[i + 1] == ':') start = i + 2;
    }
    return name.substr(start);
}

}  // namespace zr::detail

/*
 * Turns one entry of a loosely typed dictionary into a requested C++ type. A scalar getter passes
 * its key and a converter to get, which finds the value through lookUp and lets the converter try
 * the kinds it knows one after another, an empty optional meaning refusal. The dictionary, date
 * and data getters skip conversion and take a value of exactly their kind. The siblings with a
 * default call these getters, so a missing key and an unusable value both end in the default. The
 * arrayElement overloads serve the array template and are stricter, since they neither parse text
 * nor round numbers.
 */
#include "ZrKit/DictionaryGetters.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "ZrKit/ValueText.h"

namespace zr {
namespace {

// Both powers of two are exact as doubles, while the largest 64-bit integers are not and would
// round up to them. Range checks therefore compare against these values with an exclusive upper
// bound.
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// A decimal integer text: optional sign, then one or more ASCII digits and
// nothing else. Gives the sign and the magnitude, or nothing when the text
// has another form or the magnitude exceeds 64 bits.
struct Decimal {
    bool negative;
    std::uint64_t magnitude;
};

// A lone sign, an empty text, spaces, a decimal point or an exponent all give nothing. The sign is
// kept apart from the magnitude so that callers can apply their own range, and "-0" arrives as
// negative with magnitude 0.
std::optional<Decimal> parseDecimal(const std::string& text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c < '0' || c > '9') return std::nullopt;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, because unsigned overflow would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 passes and gives the 64-bit maximum,
        // while a 6 lowers the quotient to 1844674407370955160 and is refused.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    return Decimal{negative, magnitude};
}

// The decimal text as a signed value within [min, max].
std::optional<std::int64_t> signedText(const std::string& text, std::int64_t min, std::int64_t max) {
    auto d = parseDecimal(text);
    if (!d) return std::nullopt;
    if (d->negative) {
        // -min as unsigned, computed without overflow.
        std::uint64_t limit = static_cast<std::uint64_t>(-(min + 1)) + 1;
        // The negative side reaches one further than the positive one. For min -128 the limit is
        // 127 + 1 = 128, so "-128" passes and "-129" gives nothing.
        if (d->magnitude > limit) return std::nullopt;
        if (d->magnitude == 0) return 0;
        // Negates one less than the magnitude and then subtracts one, so the smallest value is
        // reached without forming its positive counterpart, which a signed 64-bit integer cannot
        // hold. Magnitude 128 becomes -127 - 1 = -128. Zero has returned already, so the
        // subtraction does not wrap.
        return -static_cast<std::int64_t>(d->magnitude - 1) - 1;
    }
    if (d->magnitude > static_cast<std::uint64_t>(max)) return std::nullopt;
    return static_cast<std::int64_t>(d->magnitude);
}

// The decimal text as an unsigned value within [0, max]; a minus sign is
// accepted only in front of zeros.
std::optional<std::uint64_t> unsignedText(const std::string& text, std::uint64_t max) {
    auto d = parseDecimal(text);
    if (!d) return std::nullopt;
    if (d->negative) return d->magnitude == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
    if (d->magnitude > max) return std::nullopt;
    return d->magnitude;
}

// A double truncated toward zero when the result lies in the signed 64-bit
// range; nothing for NaN, infinities and values beyond it.
std::optional<std::int64_t> truncatedDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    double t = std::trunc(value);
    // The range test must precede the cast, since converting an out-of-range double to an integer
    // is undefined. The bounds differ: -2^63 itself fits, 2^63 does not.
    if (t < -kTwoTo63 || t >= kTwoTo63) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

// The signed 64-bit reading shared by int_ and int64.
std::optional<std::int64_t> toInt64(const Any& value) {
    if (auto* i = value.asInteger()) return *i;
    if (auto* u = value.asUnsigned()) {
        // Compares in the unsigned type, so a value above the signed maximum is refused and does
        // not turn negative in the cast.
        if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(*u);
    }
    if (auto* d = value.asReal()) return truncatedDouble(*d);
    if (auto* s = value.asString())
        return signedText(*s, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    if (auto* b = value.asBool()) return *b ? 1 : 0;
    return std::nullopt;
}

// The 8-bit readings: numbers are clamped into [min, max] (a double after
// truncation), text must already lie within it.
std::optional<std::int64_t> toSmall(const Any& value, std::int64_t min, std::int64_t max) {
    auto clamp = [&](std::int64_t v) { return v < min ? min : v > max ? max : v; };
    if (auto* i = value.asInteger()) return clamp(*i);
    // Only the upper bound needs testing, as an unsigned value cannot lie below the minimums used
    // here, -128 and 0. The comparison comes before the cast, so even the largest unsigned value
    // clamps to max.
    if (auto* u = value.asUnsigned()) return *u > static_cast<std::uint64_t>(max) ? max : static_cast<std::int64_t>(*u);
    if (auto* d = value.asReal()) {
        // Clamping applies after a successful 64-bit truncation. So 300.7 becomes 300 and then 127
        // for a signed target, whereas NaN or 1e19 gives nothing.
        auto t = truncatedDouble(*d);
        if (!t) return std::nullopt;
        return clamp(*t);
    }
    if (auto* s = value.asString()) {
        if (min == 0) {
            auto u = unsignedText(*s, static_cast<std::uint64_t>(max));
            if (!u) return std::nullopt;
            return static_cast<std::int64_t>(*u);
        }
        return signedText(*s, min, max);
    }
    if (auto* b = value.asBool()) return *b ? 1 : 0;
    return std::nullopt;
}

// Negative integers are refused, not wrapped to large values. Unsigned values are returned whole,
// so the upper half of the range, which toInt64 refuses, is available here.
std::optional<std::uint64_t> toUInt64(const Any& value) {
    if (auto* u = value.asUnsigned()) return *u;
    if (auto* i = value.asInteger()) {
        if (*i < 0) return std::nullopt;
        return static_cast<std::uint64_t>(*i);
    }
    if (auto* d = value.asReal()) {
        // Greater than -1 and less than 2^64: -0.5 truncates to 0.
        if (!std::isfinite(*d) || *d <= -1.0 || *d >= kTwoTo64) return std::nullopt;
        double t = std::trunc(*d);
        return t <= 0 ? 0 : static_cast<std::uint64_t>(t);
    }
    if (auto* s = value.asString()) return unsignedText(*s, std::numeric_limits<std::uint64_t>::max());
    if (auto* b = value.asBool()) return *b ? 1u : 0u;
    return std::nullopt;
}

// Numbers count as true when they differ from zero, which includes fractions such as 0.5. Text is
// judged by its wording and yields an answer in every case: "1", "TRUE" and "Yes" are true, and
// other text is false, "2" and the empty text included. Kinds other than these give nothing.
std::optional<bool> toBool(const Any& value) {
    if (auto* b = value.asBool()) return *b;
    if (auto* i = value.asInteger()) return *i != 0;
    if (auto* u = value.asUnsigned()) return *u != 0;
    if (auto* d = value.asReal()) return *d != 0;
    if (auto* s = value.asString()) {
        if (*s == "1") return true;
        std::string lower;
        // Lowers ASCII letters by hand, so the outcome does not depend on the process locale.
        for (char c : *s) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return lower == "true" || lower == "yes";
    }
    return std::nullopt;
}

// Creates the "C" locale once, on first use, and keeps it for the life of the process. Parsing
// with it fixes the decimal separator as a point even if the program has set a locale that uses a
// comma.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

std::optional<double> toDouble(const Any& value) {
    if (auto* d = value.asReal()) return *d;
    if (auto* i = value.asInteger()) return static_cast<double>(*i);
    if (auto* u = value.asUnsigned()) return static_cast<double>(*u);
    if (auto* b = value.asBool()) return *b ? 1.0 : 0.0;
    if (auto* s = value.asString()) {
        if (s->empty()) return std::nullopt;
        // strtod would skip leading white space by itself, so such text has to be refused
        // beforehand. A leading NUL is refused here too.
        switch ((*s)[0]) {
            case '\0': case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
                return std::nullopt;
            default:
                break;
        }
        char* end = nullptr;
        double parsed = strtod_l(s->c_str(), &end, cLocale());
        // The whole text must be consumed. "1.5x" and "1.5 " stop early and give nothing, and so
        // does text with a NUL inside, because the end is measured against the string's size.
        if (end != s->c_str() + s->size()) return std::nullopt;
        return parsed;
    }
    return std::nullopt;
}

// Scalars become their text form and data goes through utf8Text. Dates, arrays and dictionaries
// have no branch and give nothing.
std::optional<std::string> toString(const Any& value) {
    if (auto* s = value.asString()) return *s;
    if (auto* i = value.asInteger()) return std::to_string(*i);
    if (auto* u = value.asUnsigned()) return std::to_string(*u);
    if (auto* d = value.asReal()) return detail::doubleDescription(*d);
    if (auto* b = value.asBool()) return std::string(*b ? "true" : "false");
    if (auto* data = value.asData()) return detail::utf8Text(*data);
    return std::nullopt;
}

// The common path of the scalar getters: look up, convert, then cast to T. The cast does no range
// check of its own, so a converter must return values that already fit T, as toSmall does for the
// 8-bit types.
template <class T, class F>
std::optional<T> get(const AnyDictionary& dict, const std::string& key, F convert) {
    const Any* value = detail::lookUp(dict, key);
    if (!value) return std::nullopt;
    auto converted = convert(*value);
    if (!converted) return std::nullopt;
    return static_cast<T>(*converted);
}

}  // namespace

namespace detail {

// The pointer refers into the dictionary and must not outlive it or the entry. Null means that the
// key is absent.
const Any* lookUp(const AnyDictionary& dict, const std::string& key) {
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

// In each overload, out is written only when the function returns true.
bool arrayElement(const Any& value, std::string& out) {
    if (auto* s = value.asString()) {
        out = *s;
        return true;
    }
    return false;
}

// Numbers and texts such as 1 or "true" do not pass here, unlike in toBool.
bool arrayElement(const Any& value, bool& out) {
    if (auto* b = value.asBool()) {
        out = *b;
        return true;
    }
    return false;
}

bool arrayElement(const Any& value, std::int64_t& out) {
    if (auto* i = value.asInteger()) {
        out = *i;
        return true;
    }
    if (auto* u = value.asUnsigned(); u && *u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        out = static_cast<std::int64_t>(*u);
        return true;
    }
    // Accepts a whole number stored as a double: 3.0 passes as 3, while 3.5 is refused and not
    // truncated. NaN fails the equality test, and infinities, which equal their own truncation,
    // fail the range test.
    if (auto* d = value.asReal(); d && std::trunc(*d) == *d && *d >= -kTwoTo63 && *d < kTwoTo63) {
        out = static_cast<std::int64_t>(*d);
        return true;
    }
    return false;
}

bool arrayElement(const Any& value, std::uint64_t& out) {
    if (auto* u = value.asUnsigned()) {
        out = *u;
        return true;
    }
    // The sign test keeps a negative integer from wrapping into a large unsigned value.
    if (auto* i = value.asInteger(); i && *i >= 0) {
        out = static_cast<std::uint64_t>(*i);
        return true;
    }
    if (auto* d = value.asReal(); d && std::trunc(*d) == *d && *d >= 0 && *d < kTwoTo64) {
        out = static_cast<std::uint64_t>(*d);
        return true;
    }
    return false;
}

bool arrayElement(const Any& value, double& out) {
    if (auto* d = value.asReal()) {
        out = *d;
        return true;
    }
    // An integer passes when the double holds it exactly.
    if (auto* i = value.asInteger()) {
        double d = static_cast<double>(*i);
        // Casts back and compares to detect rounding: 9007199254740993 becomes 9007199254740992 as
        // a double and is refused. The bound is tested first because integers near the maximum
        // round up to 2^63, which cannot be cast back.
        if (d < kTwoTo63 && static_cast<std::int64_t>(d) == *i) {
            out = d;
            return true;
        }
    }
    if (auto* u = value.asUnsigned()) {
        double d = static_cast<double>(*u);
        // The same round trip for unsigned values, where the largest ones round up to 2^64 and
        // must be stopped before the cast.
        if (d < kTwoTo64 && static_cast<std::uint64_t>(d) == *u) {
            out = d;
            return true;
        }
    }
    return false;
}

bool arrayElement(const Any& value, AnyDictionary& out) {
    if (auto* d = value.asDictionary()) {
        out = *d;
        return true;
    }
    return false;
}

bool arrayElement(const Any& value, AnyArray& out) {
    if (auto* a = value.asArray()) {
        out = *a;
        return true;
    }
    return false;
}

bool arrayElement(const Any& value, NSData& out) {
    if (auto* d = value.asData()) {
        out = *d;
        return true;
    }
    return false;
}

bool arrayElement(const Any& value, NSDate& out) {
    if (auto* d = value.asDate()) {
        out = *d;
        return true;
    }
    return false;
}

// Lets the array template deliver elements of mixed kinds, since no element is refused.
bool arrayElement(const Any& value, Any& out) {
    out = value;
    return true;
}

}  // namespace detail

std::optional<std::string> string(const AnyDictionary& d, const std::string& key) {
    return get<std::string>(d, key, toString);
}
std::optional<bool> bool_(const AnyDictionary& d, const std::string& key) { return get<bool>(d, key, toBool); }
// Uses the same 64-bit conversion as int64, so both getters agree on every input.
std::optional<std::int64_t> int_(const AnyDictionary& d, const std::string& key) {
    return get<std::int64_t>(d, key, toInt64);
}
std::optional<std::int64_t> int64(const AnyDictionary& d, const std::string& key) {
    return get<std::int64_t>(d, key, toInt64);
}
// The range goes to toSmall: the integer 200 gives 127, and -200 gives -128.
std::optional<std::int8_t> int8(const AnyDictionary& d, const std::string& key) {
    return get<std::int8_t>(d, key, [](const Any& v) { return toSmall(v, -128, 127); });
}
// A minimum of 0 also makes toSmall read text as unsigned. The integer -5 clamps to 0, but the
// text "-5" gives nothing.
std::optional<std::uint8_t> uint8(const AnyDictionary& d, const std::string& key) {
    return get<std::uint8_t>(d, key, [](const Any& v) { return toSmall(v, 0, 255); });
}
std::optional<std::uint64_t> uint64(const AnyDictionary& d, const std::string& key) {
    return get<std::uint64_t>(d, key, toUInt64);
}
std::optional<double> double_(const AnyDictionary& d, const std::string& key) {
    return get<double>(d, key, toDouble);
}
// Returns a copy of the nested dictionary, so changes to the result do not reach the source. A
// missing key and a value of another kind both give nothing.
std::optional<AnyDictionary> dict(const AnyDictionary& d, const std::string& key) {
    const Any* value = detail::lookUp(d, key);
    if (auto* found = value ? value->asDictionary() : nullptr) return *found;
    return std::nullopt;
}
std::optional<NSDate> date(const AnyDictionary& d, const std::string& key) {
    const Any* value = detail::lookUp(d, key);
    if (auto* found = value ? value->asDate() : nullptr) return *found;
    return std::nullopt;
}
std::optional<NSData> data(const AnyDictionary& d, const std::string& key) {
    const Any* value = detail::lookUp(d, key);
    if (auto* found = value ? value->asData() : nullptr) return *found;
    return std::nullopt;
}

// The default arrives by value, so whichever text is chosen can be moved out without another copy.
std::string stringValue(const AnyDictionary& d, const std::string& key, std::string default_) {
    auto v = string(d, key);
    return v ? std::move(*v) : std::move(default_);
}
// The default does not stand in for unrecognised text: "maybe" is read as false even when the
// default is true.
bool boolValue(const AnyDictionary& d, const std::string& key, bool default_) {
    return bool_(d, key).value_or(default_);
}
std::int64_t intValue(const AnyDictionary& d, const std::string& key, std::int64_t default_) {
    return int_(d, key).value_or(default_);
}
std::int64_t int64Value(const AnyDictionary& d, const std::string& key, std::int64_t default_) {
    return int64(d, key).value_or(default_);
}
// An out-of-range number clamps and so does not fall back to the default, whereas out-of-range
// text does.
std::int8_t int8Value(const AnyDictionary& d, const std::string& key, std::int8_t default_) {
    return int8(d, key).value_or(default_);
}
std::uint8_t uint8Value(const AnyDictionary& d, const std::string& key, std::uint8_t default_) {
    return uint8(d, key).value_or(default_);
}
std::uint64_t uint64Value(const AnyDictionary& d, const std::string& key, std::uint64_t default_) {
    return uint64(d, key).value_or(default_);
}
double doubleValue(const AnyDictionary& d, const std::string& key, double default_) {
    return double_(d, key).value_or(default_);
}
AnyDictionary dictValue(const AnyDictionary& d, const std::string& key, AnyDictionary default_) {
    auto v = dict(d, key);
    return v ? std::move(*v) : std::move(default_);
}
NSDate dateValue(const AnyDictionary& d, const std::string& key, NSDate default_) {
    return date(d, key).value_or(default_);
}
NSData dataValue(const AnyDictionary& d, const std::string& key, NSData default_) {
    auto v = data(d, key);
    return v ? std::move(*v) : std::move(default_);
}

}  // namespace zr

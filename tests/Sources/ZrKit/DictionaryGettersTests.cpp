/*
 * Checks typed getters that read loosely typed values from a dictionary and return nullopt when
 * the key is missing or the value does not fit. The scalar getters are driven by tables of a
 * stored value and its expected result, which expectTable runs through the getter. The remaining
 * tests cover getters that convert nothing, arrays in which every element has to fit, the siblings
 * that return a default, and models built from dictionaries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ZrKit/DictionaryGetters.h"

namespace {

constexpr auto kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kUInt64Max = std::numeric_limits<std::uint64_t>::max();
const double kNaN = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

const NSDate kDate = NSDate::dateWithTimeIntervalSince1970(1'700'000'000);
// The accented letter takes two bytes in UTF-8, so reading these bytes back as text tests more
// than plain ASCII.
const NSData kBytes = NSData::fromString("héllo");
// 0xff cannot occur in UTF-8, so these bytes have no reading as text.
const NSData kNotUTF8(std::vector<std::uint8_t>{0xff, 0xfe, 0x41});

template <class T>
struct Case {
    Any value;
    // nullopt means that the getter has to refuse the value, which differs from returning zero,
    // false or an empty string.
    std::optional<T> expected;
};

// Runs one getter over a table: each value is stored under "k" and read back.
template <class T, class Getter>
void expectTable(const char* name, Getter getter, const std::vector<Case<T>>& cases) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The second entry makes sure that the getter goes by the key and does not take whatever
        // the dictionary holds.
        AnyDictionary dict{{"k", cases[i].value}, {"other", 1}};
        EXPECT_EQ(getter(dict, "k"), cases[i].expected) << name << " case " << i;
        EXPECT_EQ(getter(dict, "missing"), std::nullopt) << name;
    }
}

// Values of kinds no scalar getter converts.
template <class T>
std::vector<Case<T>> unconvertible() {
    // Bytes are not in this list because the string getter does convert them; tables for getters
    // that refuse bytes name them separately.
    return {{Any(), std::nullopt},
            {Any(kDate), std::nullopt},
            {Any(AnyArray{1}), std::nullopt},
            {Any(AnyDictionary{{"a", 1}}), std::nullopt},
            {Any(std::make_shared<NSObject>()), std::nullopt}};
}

template <class T>
std::vector<Case<T>> operator+(std::vector<Case<T>> a, const std::vector<Case<T>>& b) {
    // The first table was passed by value, so appending to it leaves the caller's vector alone.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fractions are cut toward zero, so 3.9 gives 3 and -3.9 gives -3. Text has to be a whole decimal
// integer with at most a sign in front: blanks, separators, hexadecimal and exponents are refused.
// A value outside the range gives nullopt and is not clamped.
TEST(DictionaryGetters, SignedIntegers) {
    // As doubles, -2^63 is the exact minimum and is accepted, while 2^63 is one past the maximum
    // and is refused. The maximum itself has no exact double and would round up to 2^63, so an
    // upper check has to exclude that value.
    std::vector<Case<std::int64_t>> cases = {
        {Any(42), 42},
        {Any(kInt64Min), kInt64Min},
        {Any(std::uint64_t{7}), 7},
        {Any(std::uint64_t{1} << 63), std::nullopt},
        {Any(3.9), 3},
        {Any(-3.9), -3},
        {Any(-9223372036854775808.0), kInt64Min},
        {Any(9223372036854775808.0), std::nullopt},
        {Any(kNaN), std::nullopt},
        {Any(kInf), std::nullopt},
        {Any(true), 1},
        {Any(false), 0},
        {Any("+42"), 42},
        {Any("-0"), 0},
        {Any("007"), 7},
        {Any("-9223372036854775808"), kInt64Min},
        {Any("9223372036854775807"), kInt64Max},
        {Any("9223372036854775808"), std::nullopt},
        {Any("99999999999999999999999"), std::nullopt},
        {Any(" 42"), std::nullopt},
        {Any("42 "), std::nullopt},
        {Any("4_2"), std::nullopt},
        {Any("4,2"), std::nullopt},
        {Any("0x1F"), std::nullopt},
        {Any("1e3"), std::nullopt},
        {Any("-"), std::nullopt},
        {Any("+"), std::nullopt},
        {Any(""), std::nullopt},
        {Any(kBytes), std::nullopt},
    };
    cases = cases + unconvertible<std::int64_t>();
    // Both getters run over the same table, so they have to agree on every row.
    expectTable<std::int64_t>("int_", [](auto& d, auto k) { return zr::int_(d, k); }, cases);
    expectTable<std::int64_t>("int64", [](auto& d, auto k) { return zr::int64(d, k); }, cases);
}

// Numbers out of range move to the nearest limit, 1000.0 to 127 and -300 to -128, but text out of
// range, such as "200", is refused. Clamping has its own bounds: 1e300, which no 64-bit integer
// can hold, gives nullopt, as do NaN and infinity.
TEST(DictionaryGetters, SignedEightBitClampsNumbersButNotText) {
    auto cases = std::vector<Case<std::int8_t>>{
                     {Any(3.9), 3},
                     {Any(-3.9), -3},
                     {Any(1000.0), 127},
                     {Any(-1000.0), -128},
                     {Any(127.0), 127},
                     {Any(1e300), std::nullopt},
                     {Any(kNaN), std::nullopt},
                     {Any(-kInf), std::nullopt},
                     {Any(100), 100},
                     {Any(300), 127},
                     {Any(-300), -128},
                     {Any(std::uint64_t{300}), 127},
                     {Any(true), 1},
                     {Any("127"), 127},
                     {Any("-128"), -128},
                     {Any("+5"), 5},
                     {Any("200"), std::nullopt},
                     {Any("-129"), std::nullopt},
                     {Any("1.5"), std::nullopt},
                 } +
                 unconvertible<std::int8_t>();
    expectTable<std::int8_t>("int8", [](auto& d, auto k) { return zr::int8(d, k); }, cases);
}

// Clamping works at both ends, 300.5 giving 255 and -5 giving 0, and 254.9 is cut to 254, not
// rounded up. In text a minus sign is accepted only in front of zero: "-000" is 0, whereas "-1" is
// refused although the number -5 is clamped.
TEST(DictionaryGetters, UnsignedEightBit) {
    auto cases = std::vector<Case<std::uint8_t>>{
                     {Any(300.5), 255},
                     {Any(-3.9), 0},
                     {Any(254.9), 254},
                     {Any(kNaN), std::nullopt},
                     {Any(-5), 0},
                     {Any(std::uint64_t{256}), 255},
                     {Any(false), 0},
                     {Any("-0"), 0},
                     {Any("-000"), 0},
                     {Any("255"), 255},
                     {Any("+7"), 7},
                     {Any("-1"), std::nullopt},
                     {Any("256"), std::nullopt},
                 } +
                 unconvertible<std::uint8_t>();
    expectTable<std::uint8_t>("uint8", [](auto& d, auto k) { return zr::uint8(d, k); }, cases);
}

// Here nothing is clamped, unlike in the eight-bit getters, so -1 is refused. -0.5 still gives 0
// because cutting the fraction leaves zero. 1.8e19 lies above the signed maximum, so converting by
// way of a signed integer would lose it, and 18446744073709551616.0 is 2^64, one past the end.
TEST(DictionaryGetters, UnsignedSixtyFourBit) {
    auto cases = std::vector<Case<std::uint64_t>>{
                     {Any(kUInt64Max), kUInt64Max},
                     {Any(5), 5},
                     {Any(-1), std::nullopt},
                     {Any(-0.5), 0},
                     {Any(-1.0), std::nullopt},
                     {Any(2.9), 2},
                     {Any(1.8e19), 18'000'000'000'000'000'000u},
                     {Any(18446744073709551616.0), std::nullopt},
                     {Any(kInf), std::nullopt},
                     {Any(true), 1},
                     {Any("18446744073709551615"), kUInt64Max},
                     {Any("18446744073709551616"), std::nullopt},
                     {Any("+5"), 5},
                     {Any("-0"), 0},
                     {Any("-1"), std::nullopt},
                     {Any(""), std::nullopt},
                 } +
                 unconvertible<std::uint64_t>();
    expectTable<std::uint64_t>("uint64", [](auto& d, auto k) { return zr::uint64(d, k); }, cases);
}

// A number is true unless it is zero, and 0.5 counts as true because it is not cut to an integer
// first. Text always gives an answer in this table: "YES", "yes", "True" and "1" are true, and the
// rest, including "2", " 1" and the empty string, is false and not nullopt. Bytes are refused.
TEST(DictionaryGetters, Booleans) {
    auto cases = std::vector<Case<bool>>{
                     {Any(true), true},   {Any(false), false}, {Any(0), false},       {Any(5), true},
                     {Any(-1), true},     {Any(0.0), false},   {Any(0.5), true},      {Any(std::uint64_t{0}), false},
                     {Any("YES"), true},  {Any("True"), true}, {Any("1"), true},      {Any("yes"), true},
                     {Any("0"), false},   {Any("no"), false},  {Any(""), false},      {Any(" 1"), false},
                     {Any("2"), false},   {Any("true "), false}, {Any(kBytes), std::nullopt},
                 } +
                 unconvertible<bool>();
    expectTable<bool>("bool_", [](auto& d, auto k) { return zr::bool_(d, k); }, cases);
}

// The whole text has to be a number, so blanks on either side, a decimal comma or a trailing
// letter make it nullopt. The largest unsigned integer has no exact double and becomes 2^64.
TEST(DictionaryGetters, Doubles) {
    // The row with a NUL inside passes its length explicitly, since the string would otherwise end
    // after the "1". A parser that stops at the NUL would wrongly accept it as 1.
    auto cases = std::vector<Case<double>>{
                     {Any(2.5), 2.5},
                     {Any(3), 3.0},
                     {Any(kUInt64Max), 18446744073709551616.0},
                     {Any(true), 1.0},
                     {Any(false), 0.0},
                     {Any("1e3"), 1000.0},
                     {Any("1.5"), 1.5},
                     {Any("-2.5e-3"), -0.0025},
                     {Any("+4"), 4.0},
                     {Any(" 1"), std::nullopt},
                     {Any("\t1"), std::nullopt},
                     {Any("1 "), std::nullopt},
                     {Any("1,5"), std::nullopt},
                     {Any("1.5x"), std::nullopt},
                     {Any(""), std::nullopt},
                     {Any(std::string("1\0" "2", 3)), std::nullopt},
                     {Any(kBytes), std::nullopt},
                 } +
                 unconvertible<double>();
    expectTable<double>("double_", [](auto& d, auto k) { return zr::double_(d, k); }, cases);
}

// Doubles keep a sign of their type, so 3.0 reads "3.0" while an integer has no point, and very
// large or small ones switch to an exponent, as 1e+16 and 1e-05 do. Bytes are decoded as UTF-8: no
// bytes give an empty string, and an invalid sequence gives nullopt and not a damaged text.
TEST(DictionaryGetters, Strings) {
    auto cases = std::vector<Case<std::string>>{
                     {Any("abc"), "abc"},
                     {Any(""), ""},
                     {Any(42), "42"},
                     {Any(-7), "-7"},
                     {Any(kUInt64Max), "18446744073709551615"},
                     {Any(3.0), "3.0"},
                     {Any(0.1), "0.1"},
                     {Any(-2.5), "-2.5"},
                     {Any(1e16), "1e+16"},
                     {Any(123456.0), "123456.0"},
                     {Any(0.00001), "1e-05"},
                     {Any(true), "true"},
                     {Any(false), "false"},
                     {Any(kBytes), "héllo"},
                     {Any(NSData()), ""},
                     {Any(kNotUTF8), std::nullopt},
                     {Any(NSData(std::vector<std::uint8_t>{0xed, 0xa0, 0x80})), std::nullopt},  // a surrogate
                 } +
                 unconvertible<std::string>();
    expectTable<std::string>("string", [](auto& d, auto k) { return zr::string(d, k); }, cases);
}

// These getters look only at the stored kind. The number 1.0 is not taken as seconds of a date,
// text that looks like a date is not parsed, text does not become bytes, and an array holding a
// dictionary is not unwrapped.
TEST(DictionaryGetters, StructuredGettersConvertNothing) {
    const AnyDictionary inner{{"a", 1}};
    const AnyDictionary dict{{"dict", inner}, {"date", kDate},      {"data", kBytes},
                             {"number", 1.0}, {"text", "2020-01-01"}, {"array", AnyArray{inner}}};
    EXPECT_EQ(zr::dict(dict, "dict"), inner);
    EXPECT_EQ(zr::dict(dict, "array"), std::nullopt);
    EXPECT_EQ(zr::dict(dict, "text"), std::nullopt);
    EXPECT_EQ(zr::date(dict, "date"), kDate);
    EXPECT_EQ(zr::date(dict, "number"), std::nullopt);
    EXPECT_EQ(zr::date(dict, "text"), std::nullopt);
    EXPECT_EQ(zr::data(dict, "data"), kBytes);
    EXPECT_EQ(zr::data(dict, "text"), std::nullopt);
    EXPECT_EQ(zr::data(dict, "missing"), std::nullopt);
}

// A single element that does not fit refuses the whole array, so callers never get a shortened
// list. Elements are judged more strictly than single values: 2.5 is not cut to an integer, flags
// are not integers and 1 is not a flag, although the scalar getters convert all three.
TEST(DictionaryGetters, ArraysNeedEveryElementOfTheKind) {
    const AnyDictionary dict{
        {"texts", AnyArray{"a", "b"}},
        {"mixed", AnyArray{"a", 1}},
        {"empty", AnyArray{}},
        {"numbers", AnyArray{1, std::uint64_t{2}, 3.0}},
        {"fraction", AnyArray{1, 2.5}},
        {"flags", AnyArray{true, false}},
        {"flagAndNumber", AnyArray{true, 1}},
        {"negative", AnyArray{-1}},
        {"dicts", AnyArray{AnyDictionary{{"a", 1}}, AnyDictionary{}}},
        {"text", "a"},
    };
    EXPECT_EQ(zr::array<std::string>(dict, "texts"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(zr::array<std::string>(dict, "mixed"), std::nullopt);
    // An empty array is a value and gives an empty vector, which keeps it apart from a missing
    // key.
    EXPECT_EQ(zr::array<std::string>(dict, "empty"), std::vector<std::string>{});
    EXPECT_EQ(zr::array<std::string>(dict, "text"), std::nullopt);
    EXPECT_EQ(zr::array<std::string>(dict, "missing"), std::nullopt);
    // Mixed number types are fine as long as each one is whole, so 3.0 passes as 3.
    EXPECT_EQ(zr::array<std::int64_t>(dict, "numbers"), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(zr::array<std::int64_t>(dict, "fraction"), std::nullopt);
    EXPECT_EQ(zr::array<std::int64_t>(dict, "flags"), std::nullopt);
    EXPECT_EQ(zr::array<double>(dict, "fraction"), (std::vector<double>{1.0, 2.5}));
    EXPECT_EQ(zr::array<bool>(dict, "flags"), (std::vector<bool>{true, false}));
    EXPECT_EQ(zr::array<bool>(dict, "flagAndNumber"), std::nullopt);
    EXPECT_EQ(zr::array<std::uint64_t>(dict, "negative"), std::nullopt);
    EXPECT_EQ(zr::array<AnyDictionary>(dict, "dicts")->size(), 2u);
    // Asking for Any accepts every element, so the mixed array is returned with both.
    EXPECT_EQ(zr::array<Any>(dict, "mixed")->size(), 2u);
    // arrayValue turns refusal and absence alike into an empty vector; a caller who has to tell
    // them apart needs array.
    EXPECT_EQ(zr::arrayValue<std::string>(dict, "mixed"), std::vector<std::string>{});
    EXPECT_EQ(zr::arrayValue<std::string>(dict, "missing"), std::vector<std::string>{});
}

// The siblings convert just as the plain getters do, so the text "12" gives 12, and they fall back
// for a missing key as well as for a value that cannot be converted, such as "x" for an integer.
TEST(DictionaryGetters, SiblingsGiveTheDefaultOnlyWhenThereIsNothing) {
    const AnyDictionary dict{{"n", "12"}, {"bad", "x"}, {"flag", "no"}, {"d", AnyDictionary{{"a", 1}}}};
    EXPECT_EQ(zr::intValue(dict, "n", -1), 12);
    EXPECT_EQ(zr::intValue(dict, "bad", -1), -1);
    EXPECT_EQ(zr::intValue(dict, "missing", -1), -1);
    EXPECT_EQ(zr::int64Value(dict, "missing", 5), 5);
    EXPECT_EQ(zr::int8Value(dict, "n", 0), 12);
    EXPECT_EQ(zr::uint8Value(dict, "bad", 9), 9);
    EXPECT_EQ(zr::uint64Value(dict, "n", 0), 12u);
    EXPECT_EQ(zr::doubleValue(dict, "bad", 0.5), 0.5);
    EXPECT_FALSE(zr::boolValue(dict, "flag", true));  // "no" is a value
    EXPECT_TRUE(zr::boolValue(dict, "d", true));      // a dictionary is not
    EXPECT_EQ(zr::stringValue(dict, "n", "-"), "12");
    EXPECT_EQ(zr::stringValue(dict, "d", "-"), "-");
    EXPECT_EQ(zr::dictValue(dict, "d", {}), (AnyDictionary{{"a", 1}}));
    // The value exists but is text, so the default is returned whole and nothing is merged into
    // it.
    EXPECT_EQ(zr::dictValue(dict, "n", {{"z", 0}}), (AnyDictionary{{"z", 0}}));
    EXPECT_EQ(zr::dateValue(dict, "n", kDate), kDate);
    EXPECT_EQ(zr::dataValue(dict, "n", kBytes), kBytes);
}

// Can be built from any dictionary, since a missing name becomes "?"; a list of these therefore
// keeps one item for each dictionary.
struct Item {
    explicit Item(const AnyDictionary& dict) : name(zr::stringValue(dict, "name", "?")) {}
    std::string name;
};

// Can refuse a dictionary by returning nullopt, which is how strictModels learns to leave an entry
// out.
struct StrictItem {
    static std::optional<StrictItem> fromJson(const AnyDictionary& dict) {
        auto name = zr::string(dict, "name");
        // The getter also converts, so a number under "name" would be accepted as text; only a
        // missing or unconvertible value is refused.
        if (!name) return std::nullopt;
        return StrictItem{*name};
    }
    std::string name;
};

// Works for both item types because each has a public name. Comparing the lists of names checks
// the number and the order of the items at once.
template <class T>
std::vector<std::string> names(const std::vector<T>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.name);
    return out;
}

// The second dictionary has no name, so it becomes "?" among the plain models and is dropped from
// the strict ones, where "c" then directly follows "a".
TEST(DictionaryGetters, ModelsKeepOrderAndStrictModelsDropRefusedOnes) {
    const AnyArray three{AnyDictionary{{"name", "a"}}, AnyDictionary{{"id", 2}}, AnyDictionary{{"name", "c"}}};
    // The array under "broken" holds a text next to a dictionary. It fails as a whole, so even its
    // valid first entry yields no model.
    const AnyDictionary dict{{"items", three}, {"broken", AnyArray{AnyDictionary{{"name", "a"}}, "b"}}};
    EXPECT_EQ(names(zr::models<Item>(dict, "items")), (std::vector<std::string>{"a", "?", "c"}));
    EXPECT_EQ(names(zr::strictModels<StrictItem>(dict, "items")), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(zr::models<Item>(dict, "broken").empty());
    EXPECT_TRUE(zr::models<Item>(dict, "missing").empty());
    // The overloads that take a list of dictionaries directly follow the same rules; the empty
    // second dictionary gives "?" or is left out.
    const std::vector<AnyDictionary> dicts{{{"name", "x"}}, {}};
    EXPECT_EQ(names(zr::models<Item>(dicts)), (std::vector<std::string>{"x", "?"}));
    EXPECT_EQ(names(zr::strictModels<StrictItem>(dicts)), (std::vector<std::string>{"x"}));
}

}  // namespace

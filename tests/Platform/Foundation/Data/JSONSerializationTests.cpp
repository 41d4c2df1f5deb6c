/*
 * Checks the untyped JSON reader and writer, which convert between text and trees of Any. Most
 * tests go through two small helpers, one parsing a string and one writing a value, while others
 * call NSJSONSerialization directly to reach byte encodings or refusals. Two themes run through
 * them: a number keeps its kind across a round trip, and bad input ends in an empty result with an
 * error text. Options matter throughout, since bare scalars at the top level are refused by
 * default.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/NSJSONSerialization.h"

namespace {

std::optional<Any> parse(const std::string& text, NSJSONReadingOptions options = 0, std::string* error = nullptr) {
    return NSJSONSerialization::JSONObjectWithData(NSData::fromString(text), options, error);
}

// A failed write is recorded as a test failure and yields an empty string, so callers can compare
// the result without unwrapping an empty optional.
std::string write(const Any& value, NSJSONWritingOptions options = 0) {
    std::string error;
    auto text = NSJSONSerialization::stringWithJSONObject(value, options, &error);
    EXPECT_TRUE(text) << error;
    return text.value_or("");
}

TEST(JSONSerialization, NumbersKeepTheirKind) {
    // The spelling decides the kind: 1 is an integer, 1.0 a real. 18446744073709551615 is 2^64 -
    // 1, too large for a signed integer, and so arrives as an unsigned one.
    auto value = parse(R"([1, 1.0, true, -5, 18446744073709551615, 2.5e3, null, "x"])");
    ASSERT_TRUE(value);
    const auto& a = *value->asArray();
    EXPECT_EQ(a[0].kind(), Any::Kind::integer);
    EXPECT_EQ(*a[0].asInteger(), 1);
    EXPECT_EQ(a[1].kind(), Any::Kind::real);
    EXPECT_EQ(a[2].kind(), Any::Kind::boolean);
    EXPECT_EQ(*a[3].asInteger(), -5);
    EXPECT_EQ(a[4].kind(), Any::Kind::unsignedInteger);
    EXPECT_EQ(*a[4].asUnsigned(), 18446744073709551615ull);
    EXPECT_EQ(*a[5].asReal(), 2500.0);
    EXPECT_TRUE(a[6].isNull());
    EXPECT_EQ(*a[7].asString(), "x");
}

TEST(JSONSerialization, RoundTripKeepsKindsAndValues) {
    // Covers the edges of each kind: the largest signed and unsigned integers, 5e-324 as the
    // smallest positive double, and a text mixing escapes, a control character and a character
    // outside the 16-bit range.
    Any::Dictionary original{
        {"int", Any(42)},          {"neg", Any(-7)},       {"big", Any(9223372036854775807LL)},
        {"real", Any(1.0)},        {"frac", Any(0.1)},     {"tiny", Any(5e-324)},
        {"yes", Any(true)},        {"no", Any(false)},     {"null", Any()},
        {"text", Any("a \"q\" / \\ \n\t\x01 中文 😀")},
        {"list", Any(Any::Array{Any(1), Any("two"), Any(Any::Array{})})},
        {"map", Any(Any::Dictionary{{"k", Any(Any::Dictionary{})}})},
        {"u", Any(static_cast<std::uint64_t>(18446744073709551615ull))},
    };
    for (NSJSONWritingOptions options : {0u, NSJSONWritingPrettyPrinted | NSJSONWritingSortedKeys}) {
        auto data = NSJSONSerialization::dataWithJSONObject(Any(original), options);
        ASSERT_TRUE(data);
        auto back = NSJSONSerialization::JSONObjectWithData(*data);
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->asDictionary());
        const auto& d = *back->asDictionary();
        EXPECT_EQ(Any(d), Any(original));
        // Kinds are checked separately, so the test does not depend on whether equality of Any
        // tells 1 from 1.0.
        EXPECT_EQ(d.at("real").kind(), Any::Kind::real);
        EXPECT_EQ(d.at("int").kind(), Any::Kind::integer);
        EXPECT_EQ(d.at("yes").kind(), Any::Kind::boolean);
        EXPECT_EQ(d.at("u").kind(), Any::Kind::unsignedInteger);
        EXPECT_EQ(*d.at("frac").asReal(), 0.1);
    }
}

TEST(JSONSerialization, CompactAndPrettyLayout) {
    Any value(Any::Dictionary{{"b", Any(Any::Array{Any(1), Any(2)})}, {"a", Any("x/y")}, {"e", Any(Any::Array{})}});
    // Keys come out in order here even without the sorting option, though "b" was listed first.
    // Slashes are escaped unless an option turns that off.
    EXPECT_EQ(write(value), R"({"a":"x\/y","b":[1,2],"e":[]})");
    EXPECT_EQ(write(value, NSJSONWritingWithoutEscapingSlashes), R"({"a":"x/y","b":[1,2],"e":[]})");
    // Pretty printing puts a space on both sides of the colon and leaves a blank line inside empty
    // containers; the exact text is pinned.
    EXPECT_EQ(write(value, NSJSONWritingPrettyPrinted | NSJSONWritingSortedKeys),
              "{\n  \"a\" : \"x\\/y\",\n  \"b\" : [\n    1,\n    2\n  ],\n  \"e\" : [\n\n  ]\n}");
    EXPECT_EQ(write(Any(Any::Dictionary{}), NSJSONWritingPrettyPrinted), "{\n\n}");
}

TEST(JSONSerialization, RealsAreWrittenSoTheyReadBackAsReals) {
    // A whole real gets ".0" so that it is not read back as an integer. 1e+20 needs none, because
    // its exponent already marks it as a real.
    EXPECT_EQ(write(Any(Any::Array{Any(1.0), Any(0.5), Any(-2.0), Any(1e20), Any(42)})), "[1.0,0.5,-2.0,1e+20,42]");
}

TEST(JSONSerialization, FragmentsNeedTheOption) {
    std::string error;
    EXPECT_FALSE(parse("42", 0, &error));
    EXPECT_NE(error.find("fragments"), std::string::npos);
    auto fragment = parse(" \"text\" ", NSJSONReadingFragmentsAllowed);
    ASSERT_TRUE(fragment);
    EXPECT_EQ(*fragment->asString(), "text");
    EXPECT_EQ(*parse("true", NSJSONReadingFragmentsAllowed)->asBool(), true);
    EXPECT_TRUE(parse("null", NSJSONReadingFragmentsAllowed)->isNull());

    // Writing has a fragments option of its own, separate from the reading one.
    EXPECT_FALSE(NSJSONSerialization::stringWithJSONObject(Any(42)));
    EXPECT_EQ(*NSJSONSerialization::stringWithJSONObject(Any(42), NSJSONWritingFragmentsAllowed), "42");
    // The log formatter's way of rendering one number.
    EXPECT_EQ(write(Any(Any::Array{Any(0.5)})), "[0.5]");
}

TEST(JSONSerialization, InvalidInputFailsWithAnError) {
    // Beyond broken syntax, this includes an unpaired surrogate escape, a number too large for a
    // double, a leading zero, a raw line break inside a string, and a UTF-16 byte order mark
    // followed by a single odd byte.
    const char* cases[] = {
        "",          "   ",          "{",           "[1,]",          "{\"a\" 1}",   "[1] x",
        "{'a':1}",   "[tru]",        "[1e400]",     "[\"\\ud800\"]", "[01]",        "/* c */ []",
        "[\"a\nb\"]", "\xff\xfe\xfd", "{\"a\":1,}",
    };
    for (const char* text : cases) {
        std::string error;
        // Fragments are allowed so that a refusal comes from the text itself and not from the
        // top-level rule.
        EXPECT_FALSE(parse(text, NSJSONReadingFragmentsAllowed, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(JSONSerialization, DeepNestingIsRefusedNotOverflowed) {
    // The brackets are balanced, so depth is the only reason to refuse. The limit must lie
    // somewhere from 100, which still parses, to below 100000.
    std::string deep(100000, '[');
    std::string error;
    EXPECT_FALSE(parse(deep + std::string(100000, ']'), 0, &error));
    EXPECT_NE(error.find("nesting"), std::string::npos);
    EXPECT_TRUE(parse(std::string(100, '[') + std::string(100, ']')));
}

TEST(JSONSerialization, ReadsUTF16AndUTF8WithBOM) {
    // The explicit length of 12 keeps the zero bytes, at which a plain C string would end. The
    // character U+4E2D is stored low byte first, as 2D 4E.
    std::string utf16le{"\xff\xfe[\0\"\0\x2d\x4e\"\0]\0", 12};  // ["中"]
    auto value = NSJSONSerialization::JSONObjectWithData(NSData::fromString(utf16le));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value->asArray()->at(0).asString(), "中");
    // Without a byte order mark, the zero byte ahead of the ASCII bracket is what reveals
    // big-endian UTF-16.
    std::string utf16beNoBom{"\0[\0\"\0a\0\"\0]", 10};
    value = NSJSONSerialization::JSONObjectWithData(NSData::fromString(utf16beNoBom));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value->asArray()->at(0).asString(), "a");
    value = parse("\xEF\xBB\xBF{\"k\":1}");
    ASSERT_TRUE(value);
    EXPECT_EQ(*(*value)["k"].asInteger(), 1);
}

TEST(JSONSerialization, WriterRefusesWhatJSONCannotHold) {
    // The expected fragment of the message ties each refusal to its cause. The byte C3 opens a
    // two-byte UTF-8 sequence that never gets its second byte.
    struct Case {
        const char* name;
        Any value;
        const char* errorPart;
    } cases[] = {
        {"NaN", Any(Any::Array{Any(std::nan(""))}), "NaN"},
        {"infinity", Any(Any::Array{Any(HUGE_VAL)}), "infinite"},
        {"date", Any(Any::Array{Any(NSDate::dateWithTimeIntervalSinceReferenceDate(1))}), "NSDate"},
        {"data", Any(Any::Dictionary{{"d", Any(NSData::fromString("x"))}}), "NSData"},
        {"not UTF-8", Any(Any::Array{Any(std::string("\xc3"))}), "UTF-8"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(NSJSONSerialization::dataWithJSONObject(c.value, 0, &error)) << c.name;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.name << ": " << error;
    }
}

// Validity covers the whole tree, keys included: one infinity two levels down spoils it. A scalar
// is fine inside a container but not at the top.
TEST(JSONSerialization, IsValidJSONObjectTable) {
    struct Case {
        const char* name;
        Any value;
        bool valid;
    } cases[] = {
        {"empty dictionary", Any(Any::Dictionary{}), true},
        {"empty array", Any(Any::Array{}), true},
        {"nested scalars", Any(Any::Array{Any(), Any(true), Any(1), Any(2u), Any(0.5), Any("s")}), true},
        {"top-level number", Any(1), false},
        {"top-level text", Any("s"), false},
        {"top-level null", Any(), false},
        {"NaN inside", Any(Any::Array{Any(std::nan(""))}), false},
        {"infinity deep", Any(Any::Dictionary{{"a", Any(Any::Array{Any(-HUGE_VAL)})}}), false},
        {"date inside", Any(Any::Array{Any(NSDate())}), false},
        {"data inside", Any(Any::Array{Any(NSData())}), false},
        {"object inside", Any(Any::Array{Any(std::make_shared<NSObject>())}), false},
        {"invalid UTF-8 key", Any(Any::Dictionary{{"\xff", Any(1)}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(NSJSONSerialization::isValidJSONObject(c.value), c.valid) << c.name;
}

}  // namespace

/*
 * Renders values of many kinds to log text and compares the result with literal strings, so
 * indentation, quoting, order and separators are pinned character by character. Plain structures
 * hand over their fields or a replacement value through a method of their own, while object
 * classes do it by implementing an interface; one class does neither, to reach the fallback. Most
 * tests enter at depth 0 through one helper, and the last test holds the public pretty-printing
 * functions to the same texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ZrKit/LogValueFormatter.h"

namespace {

// Depth 0 is the top level, where text comes out without quotes; a new formatter per call means
// nothing is carried from one check to the next.
std::string render(const ZrLogValue& value) { return ZrLogFormatter().format(value, 0, false); }

// At the top level text is written raw, inner quotes included. Empty optionals and null pointers
// read "nil" while an empty Any reads "null", so the two must not be merged. Dates are written in
// UTC and lose their fraction: 1700000000.75 ends in 22:13:20.
TEST(LogValueFormatter, ScalarsAndQuoting) {
    struct Case {
        ZrLogValue value;
        const char* text;
    };
    const Case cases[] = {
        {std::string("plain text"), "plain text"},
        {"a \"quoted\" word", "a \"quoted\" word"},
        {true, "true"},
        {false, "false"},
        {42, "42"},
        {-7L, "-7"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {0.5, "0.5"},
        {std::optional<int>(), "nil"},
        {std::optional<std::string>("x"), "x"},
        {std::shared_ptr<NSObject>(), "nil"},
        {nullptr, "nil"},
        {ZrLogValue(), "nil"},
        {Any(), "null"},
        {Any(true), "true"},
        {Any(3), "3"},
        {NSDate::dateWithTimeIntervalSinceReferenceDate(0), "2001-01-01 00:00:00 +0000"},
        {NSDate::dateWithTimeIntervalSince1970(1'700'000'000.75), "2023-11-14 22:13:20 +0000"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {Any(-std::numeric_limits<double>::infinity()), "-inf"},
        {AnyDictionary{}, "{}"},
        {AnyArray{}, "[]"},
        {std::vector<int>{}, "[]"},
        {std::set<int>{}, "[]"},
        {std::make_pair(1, std::string("a")), "(1, a)"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.value), c.text);
}

// Inside a container only the text gains quotes; dates stay bare even though they look like text.
// The null/nil difference holds here as well.
TEST(LogValueFormatter, NestedTextsAreQuotedAndNumbersAreNot) {
    EXPECT_EQ(render(AnyArray{"a", 1, true, Any(), NSDate::dateWithTimeIntervalSinceReferenceDate(0)}),
              "[\n  \"a\",\n  1,\n  true,\n  null,\n  2001-01-01 00:00:00 +0000\n]");
    EXPECT_EQ(render(std::vector<std::optional<std::string>>{"x", std::nullopt}), "[\n  \"x\",\n  nil\n]");
}

TEST(LogValueFormatter, DictionariesAreSortedAndIndented) {
    EXPECT_EQ(render(AnyDictionary{{"b", 2}, {"a", "x"}}), "{\n  \"a\": \"x\",\n  \"b\": 2\n}");
    // The keys are given as k, j and come out as j, k. Each level adds two spaces, so the 1 at
    // depth 3 is indented by six.
    EXPECT_EQ(render(AnyArray{AnyDictionary{{"k", "v"}, {"j", AnyArray{1}}}}),
              "[\n  {\n    \"j\": [\n      1\n    ],\n    \"k\": \"v\"\n  }\n]");
    // Keys are ordered by their text, so 10 comes before 9.
    EXPECT_EQ(render(std::map<int, std::string>{{9, "y"}, {10, "x"}}), "{\n  \"10\": \"x\",\n  \"9\": \"y\"\n}");
}

TEST(LogValueFormatter, SetMembersAreSortedByTheirText) {
    EXPECT_EQ(render(std::set<std::string>{"b", "a"}), "[\n  \"a\",\n  \"b\"\n]");
    // Members are compared as text, hence 10, 2, 3. An unordered set has no fixed iteration order,
    // so without the sort this output could vary.
    EXPECT_EQ(render(std::unordered_set<int>{3, 10, 2}), "[\n  10,\n  2,\n  3\n]");
}

// Bytes that parse as JSON are laid out again with sorted keys, other readable text is shown as it
// is, and the rest is reduced to a byte count. 0xff can never occur in UTF-8, which forces the
// last form.
TEST(LogValueFormatter, ByteBuffers) {
    struct Case {
        NSData data;
        const char* text;
    };
    // JSON inside a buffer is laid out one level deeper than the buffer itself: at depth 0 its
    // keys are indented by four spaces and its closing brace by two.
    const Case cases[] = {
        {NSData::fromString(R"({"b":1,"a":[true]})"), "DATA:【 {\n    \"a\": [\n      true\n    ],\n    \"b\": 1\n  } 】"},
        {NSData::fromString("\"hi\""), "DATA:【 \"hi\" 】"},
        {NSData::fromString("42"), "DATA:【 42 】"},
        {NSData::fromString("hello world"), "DATA:【 hello world 】"},
        {NSData(), "DATA:【  】"},
        {NSData(std::vector<std::uint8_t>{0xff, 0x00, 0x01}), "DATA:【 3 bytes 】"},
    };
    for (const auto& c : cases) EXPECT_EQ(render(c.data), c.text);
}

TEST(LogValueFormatter, DepthIsLimitedAtTwelve) {
    // Wraps the leaf in the given number of one-element arrays, so the leaf's depth equals that
    // number.
    auto nested = [](int levels) {
        Any value("leaf");
        for (int i = 0; i < levels; ++i) value = AnyArray{value};
        return value;
    };
    // Twelve arrays put the leaf at depth 12: the thirteenth level is cut.
    std::string deep = render(nested(12));
    EXPECT_EQ(deep.find("leaf"), std::string::npos);
    // The marker takes the leaf's place at the leaf's own indentation: 12 levels of two spaces
    // make 24.
    EXPECT_NE(deep.find("\n" + std::string(24, ' ') + "<最大展开深度>\n"), std::string::npos) << deep;
    std::string shallow = render(nested(11));
    // With eleven arrays the leaf sits at depth 11, behind 22 spaces, and is still written.
    EXPECT_NE(shallow.find(std::string(22, ' ') + "\"leaf\"\n"), std::string::npos) << shallow;
    EXPECT_EQ(shallow.find("<最大展开深度>"), std::string::npos);
    // The limit is checked for scalars too, not just for containers.
    EXPECT_EQ(ZrLogFormatter().format(Any(1), 12, false), "<最大展开深度>");
}

// Has no base class; the formatter finds the fields through logFields and takes the heading from
// the type's name.
struct Point {
    int x;
    std::string y;
    void logFields(ZrLogFields& fields) const {
        fields.push_back({"x", x});
        fields.push_back({"y", y});
    }
};

// A field without a label is shown under "?", as the first one here.
struct Pair {
    void logFields(ZrLogFields& fields) const {
        fields.push_back({std::nullopt, 1});
        fields.push_back({"second", 2});
    }
};

// Stands for another value: its logValue is rendered in place of the structure, without a heading.
struct Hidden {
    ZrLogValue logValue() const { return std::string("hidden"); }
};

struct Table {
    ZrLogValue logValue() const { return AnyDictionary{{"k", 1}}; }
};

// Offering absoluteString is enough to be written as that text, quoted once it is nested.
struct FakeURL {
    std::string absoluteString() const { return "https://example.org/a?b=1"; }
};

// Has no text of its own, so it is written as type name and underlying number; green is the second
// enumerator, hence 1.
enum class Color { red, green };

TEST(LogValueFormatter, StructuresCustomValuesAndURLs) {
    EXPECT_EQ(render(Point{1, "a"}), "Point {\n  \"x\": 1,\n  \"y\": \"a\"\n}");
    EXPECT_EQ(render(Pair{}), "Pair {\n  \"?\": 1,\n  \"second\": 2\n}");
    EXPECT_EQ(render(Hidden{}), "hidden");
    // The inner braces make one default element, not an empty vector.
    EXPECT_EQ(render(std::vector<Hidden>{{}}), "[\n  \"hidden\"\n]");
    // The custom value is one level deeper than the value it stands for.
    EXPECT_EQ(render(Table{}), "{\n    \"k\": 1\n  }");
    EXPECT_EQ(render(FakeURL{}), "https://example.org/a?b=1");
    EXPECT_EQ(render(std::vector<FakeURL>{{}}), "[\n  \"https://example.org/a?b=1\"\n]");
    EXPECT_EQ(render(Color::green), "Color(1)");
}

// Can point at itself or at another node through next, which is what the tests of cycles need.
class Node : public NSObject, public ZrLogReflecting {
public:
    std::string className() const override { return "Node"; }
    void logFields(ZrLogFields& fields) const override {
        fields.push_back({"name", name});
        fields.push_back({"next", next});
    }
    std::string name;
    std::shared_ptr<Node> next;
};

class Base : public NSObject, public ZrLogReflecting {
public:
    void logFields(ZrLogFields& fields) const override { fields.push_back({"base", 1}); }
};

// Does not override className, yet is headed "Derived" in the output.
class Derived : public Base {
public:
    void logFields(ZrLogFields& fields) const override {
        fields.push_back({"own", 2});
        // Fields are written in the order they were pushed, so calling the base last puts its
        // fields after the own ones.
        Base::logFields(fields);
    }
};

// Offers neither fields nor a replacement value, so the formatter falls back to description().
class Opaque : public NSObject {
public:
    std::string className() const override { return "Opaque"; }
};

class Shown : public NSObject, public ZrLogRepresentable {
public:
    ZrLogValue logValue() const override { return AnyArray{"shown"}; }
};

TEST(LogValueFormatter, ObjectsMeetingThemselvesAreCutOff) {
    auto node = std::make_shared<Node>();
    node->name = "a";
    node->next = node;
    EXPECT_EQ(render(node), "Node {\n  \"name\": \"a\",\n  \"next\": <循环引用: Node>\n}");
    // Through an Any too, and one level further away.
    auto other = std::make_shared<Node>();
    other->name = "b";
    other->next = node;
    // Replaces the node's link to itself, so the cycle now runs node, other, node and is met one
    // level later.
    node->next = other;
    EXPECT_EQ(render(Any(node)),
              "Node {\n  \"name\": \"a\",\n  \"next\": Node {\n    \"name\": \"b\",\n"
              "    \"next\": <循环引用: Node>\n  }\n}");
    node->next.reset();  // break the cycle so both are released
}

// Only an object that is still being rendered further up counts as a cycle. Here the first
// rendering is finished before the second starts, so both are complete.
TEST(LogValueFormatter, AnObjectSideBySideIsRenderedInFullEachTime) {
    auto node = std::make_shared<Node>();
    node->name = "n";
    const std::string one = "Node {\n    \"name\": \"n\",\n    \"next\": nil\n  }";
    EXPECT_EQ(render(AnyArray{Any(node), Any(node)}), "[\n  " + one + ",\n  " + one + "\n]");
}

TEST(LogValueFormatter, ObjectsShowOwnFieldsBeforeTheirBases) {
    EXPECT_EQ(render(std::make_shared<Derived>()), "Derived {\n  \"own\": 2,\n  \"base\": 1\n}");
    // The pointer's static type is Base, but the heading and the fields follow the object's real
    // class.
    EXPECT_EQ(render(std::shared_ptr<Base>(std::make_shared<Derived>())), "Derived {\n  \"own\": 2,\n  \"base\": 1\n}");
    EXPECT_EQ(render(Any(std::make_shared<Shown>())), "[\n    \"shown\"\n  ]");
    auto opaque = std::make_shared<Opaque>();
    EXPECT_EQ(render(opaque), opaque->description());
    // The address differs from run to run, so only the start is compared; rfind from position 0
    // can match nowhere else.
    EXPECT_EQ(render(opaque).rfind("<Opaque: 0x", 0), 0u);
}

TEST(LogValueFormatter, PrettyPrintedMatchesTheFormatter) {
    // The bytes "[]" are valid JSON, so they appear as an empty array within the DATA brackets.
    const AnyDictionary dict{{"z", AnyArray{1, "two"}}, {"a", NSData::fromString("[]")}};
    EXPECT_EQ(zr::prettyPrinted(dict), render(dict));
    EXPECT_EQ(zr::prettyPrinted(dict), "{\n  \"a\": DATA:【 [] 】,\n  \"z\": [\n    1,\n    \"two\"\n  ]\n}");
    EXPECT_EQ(zr::prettyPrinted(AnyArray{"x"}), "[\n  \"x\"\n]");
    EXPECT_EQ(zr::prettyPrinted(std::set<int>{2, 1}), "[\n  1,\n  2\n]");
    EXPECT_EQ(zr::prettyPrinted(NSData::fromString("ok")), "DATA:【 ok 】");
    auto node = std::make_shared<Node>();
    node->name = "p";
    EXPECT_EQ(zr::prettyPrinted(node), "Node {\n  \"name\": \"p\",\n  \"next\": nil\n}");
    EXPECT_EQ(ZrPrettyPrinted("top"), "top");
}

}  // namespace

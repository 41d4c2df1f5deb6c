/*
 * Checks the helpers that strip empty values from dictionaries, write dictionaries as JSON text,
 * read them back and merge two of them. An empty optional and a null Any are treated alike:
 * filtering drops both, writing turns both into null. A failed conversion returns an empty
 * optional and describes itself through an optional error argument. The error's domain separates
 * the helpers' own failures, codes -1 to -3 in "Json Error", from those of the underlying reader.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "Foundation/NSJSONSerialization.h"
#include "ZrKit/JSONHelpers.h"

namespace {

using zr::operator+;
using zr::operator+=;
using Maybe = std::optional<Any>;
using MaybeMaybe = std::optional<std::optional<Any>>;

// ASSERT_TRUE returns from this helper alone, so a missing error is reported without being
// dereferenced and the calling test goes on. The message is compared only when one is given.
void expectError(const NSErrorPtr& error, const char* domain, long code, const char* message = nullptr) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), domain);
    EXPECT_EQ(error->code(), code);
    if (message) {
        EXPECT_EQ(error->localizedDescription(), message);
    }
}

TEST(FilterNilValues, DropsEmptyValuesAndNullAtTheTop) {
    std::map<std::string, Maybe> dict{{"empty", std::nullopt}, {"null", Any()}, {"one", Any(1)}};
    EXPECT_EQ(zr::filterNilValues(dict), (AnyDictionary{{"one", Any(1)}}));
}

TEST(FilterNilValues, FiltersNestedDictionariesAndArrays) {
    AnyDictionary dict{
        {"dict", Any(AnyDictionary{{"null", Any()}, {"two", Any(2)}})},
        {"array", Any(AnyArray{Any(1), Any(), Any(AnyArray{Any()}),
                               Any(AnyArray{Any(AnyDictionary{{"deep", Any()}, {"kept", Any("k")}})})})},
        {"text", Any("t")},
    };
    // Null elements leave an array, but a container emptied by filtering stays: [1, null, [null],
    // [{deep, kept}]] becomes [1, [], [{kept}]].
    AnyDictionary expected{
        {"dict", Any(AnyDictionary{{"two", Any(2)}})},
        {"array", Any(AnyArray{Any(1), Any(AnyArray{}), Any(AnyArray{Any(AnyDictionary{{"kept", Any("k")}})})})},
        {"text", Any("t")},
    };
    EXPECT_EQ(zr::filterNilValues(dict), expected);
}

TEST(FilterNilValues, NestedWrappersUnwrapThroughEveryLayer) {
    // MaybeMaybe(Maybe()) is a filled outer optional around an empty inner one, whereas
    // std::nullopt leaves the outer one empty. Both must count as empty, and so must a null Any
    // inside two filled layers, so one entry of four is left.
    std::map<std::string, MaybeMaybe> dict{
        {"inner empty", MaybeMaybe(Maybe())},
        {"outer empty", std::nullopt},
        {"filled", MaybeMaybe(Maybe(Any("v")))},
        {"filled null", MaybeMaybe(Maybe(Any()))},
    };
    EXPECT_EQ(zr::filterNilValues(dict), (AnyDictionary{{"filled", Any("v")}}));
}

TEST(ToJsonString, EmptyValuesBecomeNull) {
    std::map<std::string, Maybe> dict{{"k", std::nullopt}};
    NSErrorPtr error;
    EXPECT_EQ(zr::toJsonString(dict, false, false, &error), "{\"k\":null}");
    EXPECT_FALSE(error);

    // Two keys need sorted output here, since the comparison is with one exact text.
    std::map<std::string, MaybeMaybe> doubly{{"a", MaybeMaybe(Maybe())}, {"b", MaybeMaybe(Maybe(Any(true)))}};
    EXPECT_EQ(zr::toJsonString(doubly, false, true), "{\"a\":null,\"b\":true}");
}

TEST(ToJsonString, OptionsSelectTheWritersForms) {
    AnyDictionary dict{{"b", Any(1)}, {"a", Any(AnyArray{Any("x"), Any(2.5)})}, {"n", Any()}};
    struct Row {
        bool pretty, sorted;
        // The writer's options that the two flags of the same row must amount to.
        NSJSONWritingOptions options;
    } rows[] = {{false, false, 0},
                {true, false, NSJSONWritingPrettyPrinted},
                {false, true, NSJSONWritingSortedKeys},
                {true, true, NSJSONWritingPrettyPrinted | NSJSONWritingSortedKeys}};
    for (const auto& row : rows) {
        auto text = zr::toJsonString(dict, row.pretty, row.sorted);
        EXPECT_EQ(text, NSJSONSerialization::stringWithJSONObject(Any(dict), row.options));
        ASSERT_TRUE(text);
        // No string in the dictionary holds a line break, so one in the text can come only from
        // pretty printing.
        EXPECT_EQ(text->find('\n') != std::string::npos, row.pretty);
        // Whatever the form, the text reads back as the same dictionary.
        EXPECT_EQ(zr::toJsonDict(*text), dict);
    }
    EXPECT_EQ(zr::toJsonString(dict, false, true), "{\"a\":[\"x\",2.5],\"b\":1,\"n\":null}");
}

TEST(ToJsonString, ValuesJSONCannotHoldFailWithMinusOne) {
    const NSDate date = NSDate::dateWithTimeIntervalSinceReferenceDate(0);
    // The refusal has to reach values at any depth, hence the date inside an array and inside a
    // dictionary. HUGE_VAL is infinity: a number by type, yet without a JSON form.
    struct Row {
        const char* name;
        AnyDictionary dict;
    } rows[] = {
        {"date", {{"when", Any(date)}}},
        {"date in array", {{"list", Any(AnyArray{Any(1), Any(date)})}}},
        {"date in nested dictionary", {{"d", Any(AnyDictionary{{"when", Any(date)}})}}},
        {"data", {{"bytes", Any(NSData::fromString("x"))}}},
        {"object", {{"object", Any(std::make_shared<NSObject>())}}},
        {"infinite number", {{"n", Any(HUGE_VAL)}}},
    };
    for (const auto& row : rows) {
        // A new pointer for each row keeps an error left by an earlier row from satisfying the
        // check.
        NSErrorPtr error;
        EXPECT_EQ(zr::toJsonString(row.dict, false, false, &error), std::nullopt) << row.name;
        expectError(error, "Json Error", -1, "Dictionary contains non-JSON objects");
    }
    // Without a place for the error the call still fails.
    EXPECT_EQ(zr::toJsonString(rows[0].dict, true, true), std::nullopt);
}

TEST(ToJsonDict, ReadsObjectsOnly) {
    NSErrorPtr error;
    EXPECT_EQ(zr::toJsonDict("{}", &error), AnyDictionary{});
    EXPECT_FALSE(error);
    EXPECT_EQ(zr::toJsonDict(R"({"a": 1, "b": [true, null], "c": {"d": "é"}})"),
              (AnyDictionary{{"a", Any(1)},
                             {"b", Any(AnyArray{Any(true), Any()})},
                             {"c", Any(AnyDictionary{{"d", Any("é")}})}}));

    // An array is valid JSON, so the reader accepts it and the helper itself refuses it with -3.
    // The error is still null from the successful call above.
    EXPECT_EQ(zr::toJsonDict("[1, 2]", &error), std::nullopt);
    expectError(error, "Json Error", -3, "JSON is not a dictionary");
}

TEST(ToJsonDict, TextThatIsNotJSONGivesTheReadersError) {
    // A lone string or number is refused by the reader just like broken text, so "42" ends with
    // code 3840 and not with the -3 that an array gets.
    for (const char* text : {"", "{", "not json", "\"fragment\"", "42"}) {
        NSErrorPtr error;
        EXPECT_EQ(zr::toJsonDict(text, &error), std::nullopt) << text;
        expectError(error, NSCocoaErrorDomain, 3840);
        EXPECT_NE(error->domain(), "Json Error");
    }
}

TEST(ToJsonDict, TextThatIsNotUTF8FailsWithMinusTwo) {
    NSErrorPtr error;
    // The byte 0xFF cannot occur in UTF-8. Its escape ends at the following backslash, so the
    // closing quote stays a separate character.
    EXPECT_EQ(zr::toJsonDict(std::string("{\"a\":\"\xff\"}"), &error), std::nullopt);
    expectError(error, "Json Error", -2, "Invalid UTF-8 string");
}

TEST(DictionaryMerge, RightOperandWinsOperandsUnchanged) {
    AnyDictionary left{{"a", Any(1)}, {"b", Any(2)}};
    AnyDictionary right{{"b", Any(3)}};
    EXPECT_EQ(left + right, (AnyDictionary{{"a", Any(1)}, {"b", Any(3)}}));
    EXPECT_EQ(left, (AnyDictionary{{"a", Any(1)}, {"b", Any(2)}}));
    EXPECT_EQ(right, (AnyDictionary{{"b", Any(3)}}));

    // Unlike +, which left both operands as they were, += changes its left operand in place.
    left += right;
    EXPECT_EQ(left, (AnyDictionary{{"a", Any(1)}, {"b", Any(3)}}));
}

TEST(DictionaryMerge, AnyHashableKeys) {
    // Key 2 is on both sides: the merged map holds "zwei" while left keeps "two" until += is
    // applied.
    std::unordered_map<int, std::string> left{{1, "one"}, {2, "two"}};
    std::unordered_map<int, std::string> right{{2, "zwei"}, {3, "drei"}};
    auto merged = left + right;
    EXPECT_EQ(merged, (std::unordered_map<int, std::string>{{1, "one"}, {2, "zwei"}, {3, "drei"}}));
    EXPECT_EQ(left.at(2), "two");
    left += right;
    EXPECT_EQ(left, merged);

    // With nothing on the left, the result is the right operand's entries alone.
    std::map<int, int> empty;
    const std::map<int, int> one{{5, 6}};
    EXPECT_EQ(empty + one, one);
}

}  // namespace

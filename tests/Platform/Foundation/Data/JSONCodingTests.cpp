/*
 * Runs typed values through JSONDecoder and JSONEncoder and compares the results, including the
 * exact error texts. The test record plugs in through its own JSONCoding specialization, which
 * hands each member on to the coding of that member's type. Vectors of the record then exercise
 * nesting, so a failure deep inside has to carry the keys and indexes that lead to it. Each test
 * builds its own coder and shares no state with the others.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Foundation/JSONDecoder.h"
#include "Foundation/JSONEncoder.h"

namespace {

// A small keyed type, coded the way the program's records are.
struct Reading {
    NSDate date;
    std::int64_t value = 0;
};

}  // namespace

// An explicit specialization has to stand in a namespace that encloses the template, so the
// unnamed namespace closes before it and reopens after it. It must also come before the first use
// that would instantiate it.
template <>
struct JSONCoding<Reading> {
    static Any encode(const Reading& reading) {
        return Any(AnyDictionary{{"value", JSONCoding<std::int64_t>::encode(reading.value)},
                                 {"date", JSONCoding<NSDate>::encode(reading.date)}});
    }
    // Returns at the first failure, so the error describes that one alone. The date is read first:
    // an element lacking both keys would be reported for "date".
    static std::optional<Reading> decode(const JSONDecodingValue& value, DecodingError* error) {
        // This is where an element that is no dictionary fails, such as the 3 in the path test
        // below.
        auto container = value.container(error);
        if (!container) return std::nullopt;
        auto date = container->decode<NSDate>("date", error);
        if (!date) return std::nullopt;
        auto number = container->decode<std::int64_t>("value", error);
        if (!number) return std::nullopt;
        return Reading{*date, *number};
    }
};

namespace {

// Turns array positions and dictionary keys alike into plain texts, for example {"Index 1",
// "value"}, so that paths compare as string vectors.
std::vector<std::string> pathOf(const DecodingError& error) {
    std::vector<std::string> keys;
    for (const auto& key : error.codingPath) keys.push_back(key.stringValue);
    return keys;
}

struct IntegerCase {
    const char* json;
    std::optional<std::int64_t> value;
    DecodingError::Kind kind;  // when it fails
    const char* debugDescription;
};

TEST(JSONCoding, IntegersTakeWholeNumbersOnly) {
    // Having a whole value counts, not the spelling: 80.0 decodes to 80. 9223372036854775808 is
    // 2^63, one more than Int64 holds. The message for 1e19 shows 1e+19, the parsed number rather
    // than the source text.
    const IntegerCase cases[] = {
        {"80", 80, {}, ""},
        {"-5", -5, {}, ""},
        {"80.0", 80, {}, ""},
        {"-9223372036854775808", INT64_MIN, {}, ""},
        {"80.5", std::nullopt, DecodingError::Kind::dataCorrupted, "Parsed JSON number <80.5> does not fit in Int64."},
        {"9223372036854775808", std::nullopt, DecodingError::Kind::dataCorrupted,
         "Parsed JSON number <9223372036854775808> does not fit in Int64."},
        {"1e19", std::nullopt, DecodingError::Kind::dataCorrupted, "Parsed JSON number <1e+19> does not fit in Int64."},
        {"\"80\"", std::nullopt, DecodingError::Kind::typeMismatch, "Expected to decode Int64 but found a string instead."},
        {"true", std::nullopt, DecodingError::Kind::typeMismatch, "Expected to decode Int64 but found bool instead."},
        {"[]", std::nullopt, DecodingError::Kind::typeMismatch, "Expected to decode Int64 but found an array instead."},
        {"null", std::nullopt, DecodingError::Kind::valueNotFound, "Expected Int64 value but found null instead."},
    };
    for (const auto& c : cases) {
        DecodingError error;
        auto value = JSONDecoder().decode<std::int64_t>(NSData::fromString(c.json), &error);
        EXPECT_EQ(value, c.value) << c.json;
        // Rows that succeed hold only filler for the kind and the text.
        if (c.value) continue;
        EXPECT_EQ(error.kind, c.kind) << c.json;
        EXPECT_EQ(error.debugDescription, c.debugDescription) << c.json;
    }
}

TEST(JSONCoding, DatesAreSecondsSinceTheReferenceDate) {
    // The reference date is the start of 2001 in UTC. 1970 began 11323 days earlier, and 11323 *
    // 86400 = 978307200, hence zero on the 1970 scale.
    auto dates = JSONDecoder().decode<std::vector<NSDate>>(NSData::fromString("[0, 1.5, -978307200]"));
    ASSERT_TRUE(dates);
    ASSERT_EQ(dates->size(), 3u);
    EXPECT_EQ((*dates)[1].timeIntervalSinceReferenceDate(), 1.5);
    EXPECT_EQ((*dates)[2].timeIntervalSince1970(), 0.0);

    auto text = JSONEncoder().encode(NSDate::dateWithTimeIntervalSinceReferenceDate(12.25));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "12.25");
}

TEST(JSONCoding, FailuresSayWhereTheyHappened) {
    struct Case {
        const char* json;
        DecodingError::Kind kind;
        std::vector<std::string> path;
        const char* debugDescription;
    };
    // A wrong value is located at its own key, but a missing key only at the dictionary that lacks
    // it, with the key named in the text. A mismatch at the top level leaves the path empty.
    const Case cases[] = {
        {R"([{"date":1,"value":2},{"date":1,"value":"x"}])", DecodingError::Kind::typeMismatch,
         {"Index 1", "value"}, "Expected to decode Int64 but found a string instead."},
        {R"([{"date":1}])", DecodingError::Kind::keyNotFound, {"Index 0"}, "No value associated with key \"value\"."},
        {R"([{"date":1,"value":2},3])", DecodingError::Kind::typeMismatch, {"Index 1"},
         "Expected to decode Dictionary<String, Any> but found a number instead."},
        {R"({"date":1,"value":2})", DecodingError::Kind::typeMismatch, {},
         "Expected to decode Array<Any> but found a dictionary instead."},
    };
    for (const auto& c : cases) {
        DecodingError error;
        EXPECT_FALSE(JSONDecoder().decode<std::vector<Reading>>(NSData::fromString(c.json), &error)) << c.json;
        EXPECT_EQ(error.kind, c.kind) << c.json;
        EXPECT_EQ(pathOf(error), c.path) << c.json;
        EXPECT_EQ(error.debugDescription, c.debugDescription) << c.json;
    }
}

TEST(JSONCoding, TextThatIsNotJSONIsCorruptedData) {
    for (const char* text : {"", "[1,", "{\"date\":1,}"}) {
        DecodingError error;
        EXPECT_FALSE(JSONDecoder().decode<std::vector<Reading>>(NSData::fromString(text), &error)) << text;
        EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted) << text;
        EXPECT_TRUE(error.codingPath.empty());
        // Searching backwards from position 0 makes this a prefix test, which leaves the rest of
        // the message free.
        EXPECT_EQ(error.debugDescription.rfind("The given data was not valid JSON.", 0), 0u) << error.debugDescription;
    }
}

TEST(JSONCoding, EncodesCompactlyAndRoundTrips) {
    const std::vector<Reading> readings{{NSDate::dateWithTimeIntervalSinceReferenceDate(0.5), 7},
                                        {NSDate::dateWithTimeIntervalSinceReferenceDate(-2), -1}};
    JSONEncoder encoder;
    // Fixes the order for the text comparison: "date" precedes "value" although encode lists them
    // the other way round.
    encoder.outputFormatting = JSONEncoder::sortedKeys;
    auto data = encoder.encode(readings);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->string(), R"([{"date":0.5,"value":7},{"date":-2.0,"value":-1}])");

    auto back = JSONDecoder().decode<std::vector<Reading>>(*data);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[1].date, readings[1].date);
    EXPECT_EQ((*back)[1].value, -1);
}

TEST(JSONCoding, ARealThatIsNotFiniteCannotBeEncoded) {
    std::string error;
    // Encoding reports through a plain string, unlike decoding with its DecodingError.
    EXPECT_FALSE(JSONEncoder().encode(NSDate::dateWithTimeIntervalSinceReferenceDate(std::numeric_limits<double>::infinity()), &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

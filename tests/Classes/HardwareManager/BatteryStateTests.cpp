/*
 * Pins down the JSON form of battery states and chart points in both directions. A state is an
 * object with one member, named after the case and holding an empty object; decoding counts the
 * known names and then looks at the value of the one it found. A chart point joins a date, a level
 * and such a state, so a failure in the state is reported with its path through the outer
 * containers.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "Foundation/JSONDecoder.h"
#include "Foundation/JSONEncoder.h"
#include "HardwareManager/BatteryChartPoint.h"
#include "HardwareManager/BatteryState.h"

namespace {

TEST(BatteryState, EachCaseIsAnObjectWithOneEmptyMember) {
    const std::pair<BatteryState, const char*> cases[] = {
        {BatteryState::charging, R"({"charging":{}})"},
        {BatteryState::discharge, R"({"discharge":{}})"},
        {BatteryState::keep, R"({"keep":{}})"},
    };
    for (const auto& [state, json] : cases) {
        auto data = JSONEncoder().encode(state);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->string(), json);
        EXPECT_EQ(JSONDecoder().decode<BatteryState>(*data), state) << json;
    }
    // Two equal states must collapse into one, which needs a hash that agrees with equality: three
    // entries leave two.
    EXPECT_EQ(std::unordered_set<BatteryState>({BatteryState::keep, BatteryState::keep, BatteryState::charging}).size(),
              2u);
}

// Only names of cases count towards the one that is required. "Keep" differs from "keep" by its
// capital and is skipped, leaving "discharge" as the single match. Members inside the case's own
// object, such as "since", do not matter either.
TEST(BatteryState, DecodingPassesOverMembersNamedAfterNoCase) {
    const std::pair<const char*, BatteryState> cases[] = {
        {R"({"keep":{}})", BatteryState::keep},
        {R"({"keep":{},"other":1})", BatteryState::keep},
        {R"({"Keep":{},"discharge":{}})", BatteryState::discharge},
        {R"({"charging":{"since":12}})", BatteryState::charging},
    };
    for (const auto& [json, state] : cases) {
        DecodingError error;
        EXPECT_EQ(JSONDecoder().decode<BatteryState>(NSData::fromString(json), &error), state)
            << json << ": " << error.debugDescription;
    }
}

// The count is checked before the value: {"keep":3} has one known name and so fails later, on the
// number. A null there is reported as valueNotFound, while other wrong types are typeMismatch.
TEST(BatteryState, DecodingFailsUnlessExactlyOneCaseHoldsAnObject) {
    struct Case {
        const char* json;
        DecodingError::Kind kind;
        const char* debugDescription;
    };
    const Case cases[] = {
        {"{}", DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({"other":{}})", DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({"charging":{},"keep":{}})", DecodingError::Kind::typeMismatch,
         "Invalid number of keys found, expected one."},
        {R"({"keep":3})", DecodingError::Kind::typeMismatch,
         "Expected to decode Dictionary<String, Any> but found a number instead."},
        {R"({"keep":null})", DecodingError::Kind::valueNotFound,
         "Expected Dictionary<String, Any> value but found null instead."},
        {R"("keep")", DecodingError::Kind::typeMismatch,
         "Expected to decode Dictionary<String, Any> but found a string instead."},
    };
    for (const auto& c : cases) {
        DecodingError error;
        EXPECT_FALSE(JSONDecoder().decode<BatteryState>(NSData::fromString(c.json), &error)) << c.json;
        EXPECT_EQ(error.kind, c.kind) << c.json;
        EXPECT_EQ(error.debugDescription, c.debugDescription) << c.json;
    }
}

TEST(BatteryState, ATooManyKeysFailureNamesTheTypeAndTheContainersPath) {
    DecodingError error;
    // The first element is valid, so the failure has to point at the second. The path ends at
    // "state", the object holding the wrong number of keys, since there is no single member to
    // blame.
    const char* json = R"([{"date":1,"level":5,"state":{"keep":{}}},{"date":2,"level":5,"state":{}}])";
    EXPECT_FALSE(JSONDecoder().decode<std::vector<BatteryChartPoint>>(NSData::fromString(json), &error));
    EXPECT_EQ(error.kind, DecodingError::Kind::typeMismatch);
    EXPECT_EQ(error.type, "BatteryState");
    std::vector<std::string> path;
    for (const auto& key : error.codingPath) path.push_back(key.stringValue);
    EXPECT_EQ(path, (std::vector<std::string>{"Index 1", "state"}));
    EXPECT_EQ(error.codingPath[0].intValue, 1);
}

TEST(BatteryChartPoint, WritesItsMembersInSortedOrderWithoutWhiteSpace) {
    JSONEncoder encoder;
    // Without sorted keys the member order would not be fixed, and the comparison with a literal
    // string could fail.
    encoder.outputFormatting = JSONEncoder::sortedKeys;
    // The half second has an exact binary form, so the date can be compared for equality after the
    // round trip.
    BatteryChartPoint point{NSDate::dateWithTimeIntervalSinceReferenceDate(787654321.5), 80, BatteryState::charging};
    auto data = encoder.encode(point);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->string(), R"({"date":787654321.5,"level":80,"state":{"charging":{}}})");

    auto back = JSONDecoder().decode<BatteryChartPoint>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->date, point.date);
    EXPECT_EQ(back->level, 80);
    EXPECT_EQ(back->state, BatteryState::charging);
}

// The first three texts each lack one member and the last two give one a wrong type. The level
// "80" is refused as text, unlike in the dictionary records, where numeric text is converted.
TEST(BatteryChartPoint, EveryMemberIsRequiredWithItsType) {
    const char* cases[] = {
        R"({"level":80,"state":{"keep":{}}})",
        R"({"date":1,"state":{"keep":{}}})",
        R"({"date":1,"level":80})",
        R"({"date":"today","level":80,"state":{"keep":{}}})",
        R"({"date":1,"level":"80","state":{"keep":{}}})",
    };
    for (const char* json : cases)
        EXPECT_FALSE(JSONDecoder().decode<BatteryChartPoint>(NSData::fromString(json))) << json;
}

}  // namespace

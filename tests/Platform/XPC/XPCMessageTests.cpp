/*
 * Checks the message codec from both ends and the interface types that describe calls. Messages go
 * through encodeXPCMessage and decodeXPCMessage and must come back equal, while bodies written
 * byte by byte reach the decoder with shapes the encoder would not produce. The helpers here build
 * those bodies, so they repeat the wire layout and must change along with it. The last tests leave
 * the wire and check which values an XPCType accepts and when one protocol conforms to another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "XPC/NSXPCInterface.h"
#include "XPC/XPCMessage.h"

namespace {

// Wraps the integer 1 in `depth` arrays of one member each, so nested(2) is [[1]].
Any nested(int depth) {
    Any value = Any(1);
    for (int i = 0; i < depth; ++i) value = Any(AnyArray{value});
    return value;
}

TEST(XPCMessage, CallsRepliesAndNoReplyNoticesRoundTrip) {
    // One message of each kind, with ids at both ends of the range (0 and UINT64_MAX), an empty
    // value list, and an argument nested close to the limit. UINT64_MAX as a value has no signed
    // 64-bit form, so it comes back equal only if unsigned integers travel as such.
    XPCMessage messages[] = {
        {XPCMessage::Kind::call, 7, "echoValue:reply:",
         {Any(), Any(true), Any(-3), Any(static_cast<unsigned long long>(UINT64_MAX)), Any(0.25), Any("é"),
          Any(NSData::fromString("ab")), Any(NSDate::dateWithTimeIntervalSinceReferenceDate(-1.5)),
          Any(AnyDictionary{{"a", Any(AnyArray{Any(false)})}})}},
        {XPCMessage::Kind::reply, UINT64_MAX, {}, {Any("done")}},
        {XPCMessage::Kind::reply, 1, {}, {}},
        {XPCMessage::Kind::noReply, 2, {}, {}},
        {XPCMessage::Kind::call, 0, "note:", {nested(kXPCMaximumNesting - 1)}},
    };
    for (const auto& message : messages) {
        auto body = encodeXPCMessage(message);
        // ASSERT rather than EXPECT, because the next step dereferences the optional.
        ASSERT_TRUE(body.has_value());
        auto back = decodeXPCMessage(*body);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, message);
    }
    // Integers keep their sign kind; a NaN stays a NaN.
    auto body = encodeXPCMessage({XPCMessage::Kind::reply, 1, {}, {Any(std::nan(""))}});
    auto back = decodeXPCMessage(*body);
    ASSERT_TRUE(back && back->values[0].asReal());
    // A NaN is not equal to itself, so the equality check used for the messages above could not
    // show that it survived.
    EXPECT_TRUE(std::isnan(*back->values[0].asReal()));
}

TEST(XPCMessage, ValuesThatCannotTravelAreRefused) {
    // In order: an object with no wire form, text that is not UTF-8, a dictionary key cut off
    // after a UTF-8 lead byte, and arrays nested too deep. Keys are thus held to the same text
    // rule as values.
    AnyArray cases[] = {
        {Any(NSObjectPtr(std::make_shared<NSObject>()))},
        {Any(std::string("\xff\xfe"))},
        {Any(AnyDictionary{{std::string("\xc3"), Any(1)}})},
        {nested(kXPCMaximumNesting + 2)},
    };
    for (auto& values : cases) EXPECT_FALSE(encodeXPCMessage({XPCMessage::Kind::reply, 1, {}, values}).has_value());
}

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Each body breaks one rule of the layout: a kind byte, eight id bytes, for a call a selector with
// a four-byte length, then a four-byte value count and the tagged values. The tags used here are 0
// for null, 6 for text, 9 for an array and 10 for a dictionary.
TEST(XPCMessage, MalformedBodiesAreRefused) {
    auto valid = *encodeXPCMessage({XPCMessage::Kind::call, 1, "a:", {Any("xy")}});
    auto trailing = valid;
    // A zero byte would be a well-formed null, so this is refused only because the value count is
    // already used up and the body must end there.
    trailing.push_back(0);
    auto cut = valid;
    // Leaves the text "xy" announcing two bytes with one present.
    cut.pop_back();
    // Reply with one dictionary holding the key "k" twice.
    auto duplicate = bytes({2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 10, 2, 0, 0, 0, 1, 0, 0, 0, 'k', 0, 1, 0, 0, 0, 'k', 0});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> body;
    } cases[] = {
        {"empty", {}},
        {"unknown kind", bytes({9, 1, 0, 0, 0, 0, 0, 0, 0})},
        {"short id", bytes({3, 1, 0})},
        {"trailing bytes", trailing},
        {"truncated", cut},
        {"empty selector", bytes({1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"count beyond the body", bytes({2, 1, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff})},
        {"text beyond the body", bytes({2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 6, 0xff, 0, 0, 0})},
        {"text not UTF-8", bytes({2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 6, 1, 0, 0, 0, 0xc3})},
        {"unknown tag", bytes({2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 42})},
        {"duplicate key", duplicate},
    };
    for (auto& c : cases) EXPECT_FALSE(decodeXPCMessage(c.body).has_value()) << c.name;

    // Nesting deeper than allowed, built by hand: arrays of one array.
    std::vector<std::uint8_t> deep = bytes({2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    // Each round opens an array (tag 9) with a count of 1, least significant byte first.
    for (int i = 0; i < kXPCMaximumNesting + 5; ++i) deep.insert(deep.end(), {9, 1, 0, 0, 0});
    // The innermost member is a null, so the arrays are complete and the body is not simply cut
    // short.
    deep.push_back(0);
    EXPECT_FALSE(decodeXPCMessage(deep).has_value());
}

// A reply whose one value is an array: its header, then `members` as given.
std::vector<std::uint8_t> replyWithArray(std::uint32_t count, const std::vector<std::uint8_t>& members) {
    // `count` is written as given and not compared with `members`, which lets a case announce more
    // than it supplies. It goes least significant byte first: 1001 becomes e9 03 00 00.
    std::vector<std::uint8_t> body = bytes({2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 9});
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    body.insert(body.end(), members.begin(), members.end());
    return body;
}

// A null is its tag alone, a single zero byte, so `count` bytes are `count` values. No value is
// smaller, which is why a count above the bytes left cannot be honest.
std::vector<std::uint8_t> nulls(std::size_t count) { return std::vector<std::uint8_t>(count, 0); }

// `outer` arrays of `inner` nulls each.
std::vector<std::uint8_t> arraysOfNulls(std::uint32_t outer, std::uint32_t inner) {
    // The total is 1 + outer + outer * inner values: 255 arrays of 256 make 65536, and 256 arrays
    // of 256 make 65793. A limit applied to each array separately would miss the second.
    std::vector<std::uint8_t> members;
    for (std::uint32_t i = 0; i < outer; ++i) {
        members.insert(members.end(), {9, static_cast<std::uint8_t>(inner), static_cast<std::uint8_t>(inner >> 8),
                                       static_cast<std::uint8_t>(inner >> 16), static_cast<std::uint8_t>(inner >> 24)});
        // The added zero bytes are the null members.
        members.resize(members.size() + inner, 0);
    }
    return replyWithArray(outer, members);
}

// A dictionary of `count` members "k<i>": null.
std::vector<std::uint8_t> dictionaryOfNulls(std::uint32_t count) {
    std::vector<std::uint8_t> body = bytes({2, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 10});
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    for (std::uint32_t i = 0; i < count; ++i) {
        // The index keeps the keys distinct; a repeated key would have the body refused for
        // another reason than its size.
        std::string key = "k" + std::to_string(i);
        for (int b = 0; b < 4; ++b) body.push_back(static_cast<std::uint8_t>(key.size() >> (8 * b)));
        body.insert(body.end(), key.begin(), key.end());
        body.push_back(0);
    }
    return body;
}

TEST(XPCMessage, HostileBodiesCostNoMoreThanTheirBytes) {
    // The reply's one value is itself a value: an array of n members makes n + 1.
    const auto cap = static_cast<std::uint32_t>(kXPCMaximumValues);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> body;
        bool decodes;
    } cases[] = {
        {"nulls up to the cap", replyWithArray(cap - 1, nulls(cap - 1)), true},
        {"one null beyond the cap", replyWithArray(cap, nulls(cap)), false},
        {"a megabyte of nulls", replyWithArray(1u << 20, nulls(1u << 20)), false},
        {"nested arrays up to the cap", arraysOfNulls(255, 256), true},
        {"nested arrays beyond the cap", arraysOfNulls(256, 256), false},
        {"dictionary members up to the cap", dictionaryOfNulls(cap - 1), true},
        {"dictionary members beyond the cap", dictionaryOfNulls(cap), false},
        // Counts are claims: each is held to the bytes that follow it.
        {"a count of every byte left, short of one", replyWithArray(1001, nulls(1000)), false},
        {"the largest count with no members", replyWithArray(UINT32_MAX, {}), false},
        {"a count the bytes could hold, its members missing", replyWithArray(1u << 20, [] {
             std::vector<std::uint8_t> text = bytes({6, 0, 0, 0x10, 0});
             text.resize(text.size() + (1u << 20), 'a');
             return text;
         }()), false},
    };
    for (const auto& c : cases) {
        auto message = decodeXPCMessage(c.body);
        EXPECT_EQ(message.has_value(), c.decodes) << c.name;
    }
}

TEST(XPCMessage, MessagesTheOtherEndWouldRefuseAreNotSent) {
    // With the array itself this is one value over the cap; dropping one member brings it to
    // exactly the cap, the same edge the decoder keeps.
    AnyArray many(kXPCMaximumValues, Any());
    EXPECT_FALSE(encodeXPCMessage({XPCMessage::Kind::reply, 1, {}, {Any(many)}}).has_value());
    many.pop_back();
    EXPECT_TRUE(encodeXPCMessage({XPCMessage::Kind::reply, 1, {}, {Any(many)}}).has_value());
}

TEST(XPCMessage, FramesCarryABigEndianLength) {
    auto frame = encodeXPCFrame({XPCMessage::Kind::noReply, 5, {}, {}});
    ASSERT_TRUE(frame.has_value());
    // The announced length covers the body only, without the header.
    EXPECT_EQ(xpcFrameLength(frame->data()), frame->size() - kXPCFrameHeaderSize);
    // Distinct bytes show the order, which is the opposite of the counts inside a body.
    std::uint8_t header[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(xpcFrameLength(header), 0x01020304u);
}

// Kinds are not converted: the integer 1 is no boolean. Integer types also check the range, so
// int32 takes 2147483647 and refuses 2147483648. Null passes only where the type is made nullable
// with `true` or is the default XPCType, which still refuses a plain object.
TEST(XPCInterface, TypesAcceptTheirValues) {
    struct Case {
        XPCType type;
        Any value;
        bool accepted;
    } cases[] = {
        {XPCType::boolean(), Any(true), true},
        {XPCType::boolean(), Any(1), false},
        {XPCType::int32(), Any(2147483647), true},
        {XPCType::int32(), Any(2147483648LL), false},
        {XPCType::int32(), Any(-2147483648LL), true},
        {XPCType::integer(), Any(static_cast<unsigned long long>(UINT64_MAX)), false},
        {XPCType::string(), Any("x"), true},
        {XPCType::string(), Any(), false},
        {XPCType::string(true), Any(), true},
        {XPCType::arrayOf(XPCType::string()), Any(AnyArray{Any("a"), Any("b")}), true},
        {XPCType::arrayOf(XPCType::string()), Any(AnyArray{Any("a"), Any(1)}), false},
        {XPCType::arrayOf(XPCType::dictionary()), Any(AnyArray{Any(AnyDictionary{})}), true},
        {XPCType::dictionary(), Any(AnyArray{}), false},
        {XPCType{}, Any(NSObjectPtr(std::make_shared<NSObject>())), false},
        {XPCType{}, Any(), true},
    };
    for (auto& c : cases) EXPECT_EQ(c.type.accepts(c.value), c.accepted);
}

TEST(XPCInterface, ProtocolsMatchBySelectorAndSignature) {
    XPCProtocolDescription helper{"Helper.XPCProtocol",
                                  {{"startWithReply:", {}, std::vector<XPCType>{XPCType::string(true), XPCType::string(true)}, {}},
                                   {"removeWithFilePath:completion:", {XPCType::string()},
                                    std::vector<XPCType>{XPCType::boolean(), XPCType::string()}, {}}}};
    auto interface = NSXPCInterface::interfaceWithProtocol(helper);
    // Has a different name and just one of the helper's two methods, yet conforms: the interface
    // may offer more than is asked.
    XPCProtocolDescription menu{"Menu.XPCProtocol", {helper.methods[0]}};
    EXPECT_TRUE(interface->conformsToProtocol(menu));
    // Same selector, but the first reply value is no longer nullable, and that difference alone
    // ends the match.
    menu.methods[0].reply = std::vector<XPCType>{XPCType::string(), XPCType::string(true)};
    EXPECT_FALSE(interface->conformsToProtocol(menu));
    EXPECT_EQ(interface->method("removeWithFilePath:completion:")->arguments.size(), 1u);
    // An unknown selector gives a null pointer, so callers have to test the result before using
    // it.
    EXPECT_EQ(interface->method("missing:"), nullptr);
}

}  // namespace

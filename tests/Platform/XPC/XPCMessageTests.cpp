#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "XPC/NSXPCInterface.h"
#include "XPC/XPCMessage.h"

namespace {

Any nested(int depth) {
    Any value = Any(1);
    for (int i = 0; i < depth; ++i) value = Any(AnyArray{value});
    return value;
}

TEST(XPCMessage, CallsRepliesAndNoReplyNoticesRoundTrip) {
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
        ASSERT_TRUE(body.has_value());
        auto back = decodeXPCMessage(*body);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, message);
    }
    // Integers keep their sign kind; a NaN stays a NaN.
    auto body = encodeXPCMessage({XPCMessage::Kind::reply, 1, {}, {Any(std::nan(""))}});
    auto back = decodeXPCMessage(*body);
    ASSERT_TRUE(back && back->values[0].asReal());
    EXPECT_TRUE(std::isnan(*back->values[0].asReal()));
}

TEST(XPCMessage, ValuesThatCannotTravelAreRefused) {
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

TEST(XPCMessage, MalformedBodiesAreRefused) {
    auto valid = *encodeXPCMessage({XPCMessage::Kind::call, 1, "a:", {Any("xy")}});
    auto trailing = valid;
    trailing.push_back(0);
    auto cut = valid;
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
    for (int i = 0; i < kXPCMaximumNesting + 5; ++i) deep.insert(deep.end(), {9, 1, 0, 0, 0});
    deep.push_back(0);
    EXPECT_FALSE(decodeXPCMessage(deep).has_value());
}

TEST(XPCMessage, FramesCarryABigEndianLength) {
    auto frame = encodeXPCFrame({XPCMessage::Kind::noReply, 5, {}, {}});
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(xpcFrameLength(frame->data()), frame->size() - kXPCFrameHeaderSize);
    std::uint8_t header[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(xpcFrameLength(header), 0x01020304u);
}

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
    XPCProtocolDescription menu{"Menu.XPCProtocol", {helper.methods[0]}};
    EXPECT_TRUE(interface->conformsToProtocol(menu));
    menu.methods[0].reply = std::vector<XPCType>{XPCType::string(), XPCType::string(true)};
    EXPECT_FALSE(interface->conformsToProtocol(menu));
    EXPECT_EQ(interface->method("removeWithFilePath:completion:")->arguments.size(), 1u);
    EXPECT_EQ(interface->method("missing:"), nullptr);
}

}  // namespace

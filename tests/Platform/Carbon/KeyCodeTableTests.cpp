// The one table between the platform's virtual key codes and evdev keys,
// and the flags key events carry.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "AppKit/X11/X11KeyCodes.h"

namespace {

TEST(KeyCodeTable, RoundTrip) {
    ASSERT_GE(platformKeyCodeCount(), 110u);
    std::set<unsigned> evdevs;
    std::map<std::uint16_t, unsigned> firstEvdev;
    for (std::size_t i = 0; i < platformKeyCodeCount(); ++i) {
        auto [evdev, code] = platformKeyCodeRow(i);
        EXPECT_TRUE(evdevs.insert(evdev).second) << "evdev " << evdev << " twice";
        EXPECT_EQ(platformKeyCodeForEvdev(evdev), code) << evdev;
        firstEvdev.emplace(code, evdev);
    }
    // Every code leads back to its first key; only help has a second one
    // (insert and the help key both stand for it).
    std::size_t aliases = 0;
    for (std::size_t i = 0; i < platformKeyCodeCount(); ++i) {
        auto [evdev, code] = platformKeyCodeRow(i);
        EXPECT_EQ(evdevForPlatformKeyCode(code), firstEvdev[code]);
        aliases += firstEvdev[code] != evdev;
    }
    EXPECT_EQ(aliases, 1u);
    EXPECT_EQ(evdevForPlatformKeyCode(0x72), 110u);
}

TEST(KeyCodeTable, InternationalKeys) {
    struct Case {
        unsigned evdev;
        std::uint16_t code;
    } cases[] = {
        {86, 0x0A},  // ISO section key
        {124, 0x5D}, {89, 0x5E}, {121, 0x5F}, {122, 0x68}, {123, 0x66},  // JIS
        {30, 0x00},  {190, 0x5A}, {69, 0x47}, {117, 0x51}, {127, 0x6E},
    };
    for (auto& c : cases) {
        EXPECT_EQ(platformKeyCodeForEvdev(c.evdev), c.code) << c.evdev;
        EXPECT_EQ(evdevForPlatformKeyCode(c.code), c.evdev) << c.evdev;
    }
    EXPECT_FALSE(platformKeyCodeForEvdev(0));
    EXPECT_FALSE(evdevForPlatformKeyCode(0x7F));
}

TEST(KeyCodeTable, FlagsKeyEventsCarry) {
    constexpr auto fn = NSEventModifierFlagFunction, pad = NSEventModifierFlagNumericPad;
    struct Case {
        std::uint16_t code;
        NSEventModifierFlags flags;
    } cases[] = {
        {0x60, fn},       {0x5A, fn},       {0x72, fn},       {0x75, fn},       {0x73, fn},
        {0x7B, fn | pad}, {0x7E, fn | pad}, {0x52, pad},      {0x4C, pad},      {0x47, pad},
        {0x5F, pad},      {0x00, 0},        {0x31, 0},        {0x33, 0},        {0x24, 0},
    };
    for (auto& c : cases) EXPECT_EQ(keyEventFlagsForKeyCode(c.code), c.flags) << c.code;
}

}  // namespace

/*
 * Checks the helpers that reduce modifier flags to shift, control, option and command before
 * judging them. Caps lock, function and numeric pad bits are mixed into the inputs to show where
 * they are dropped and where they still count. The same four modifiers are then checked as key
 * codes and as flags arriving from an event tap.
 */
#include <gtest/gtest.h>

#include <set>

#include "ZrKit/ModifierFlags.h"

namespace {

constexpr NSEventModifierFlags shift = NSEventModifierFlagShift, control = NSEventModifierFlagControl,
                               option = NSEventModifierFlagOption, command = NSEventModifierFlagCommand,
                               capsLock = NSEventModifierFlagCapsLock, function = NSEventModifierFlagFunction,
                               numericPad = NSEventModifierFlagNumericPad;

TEST(ModifierFlags, TheCombinationsAreEveryNonEmptySetOnce) {
    EXPECT_EQ(MODIFIER_MASK, shift | control | option | command);
    std::set<NSEventModifierFlags> distinct(MODIFIER_COMBINATIONS.begin(), MODIFIER_COMBINATIONS.end());
    // Four independent bits give 2^4 - 1 = 15 non-empty sets.
    EXPECT_EQ(distinct.size(), 15u);
    for (auto c : MODIFIER_COMBINATIONS) EXPECT_EQ(c & ~MODIFIER_MASK, 0u);
    // The order is fixed as well: the list starts with a single modifier and ends with a
    // combination.
    EXPECT_EQ(MODIFIER_COMBINATIONS.front(), shift);
    EXPECT_EQ(MODIFIER_COMBINATIONS.back(), option | command);
}

TEST(ModifierFlags, MaskedTests) {
    // The first answer is true when at least one of the four bits is set. The other four demand
    // exactly that one bit after masking, so command with shift satisfies none of them, while
    // command with caps lock still counts as command.
    const struct {
        NSEventModifierFlags flags;
        bool any, isShift, isControl, isOption, isCommand;
    } cases[] = {
        {0, false, false, false, false, false},
        {capsLock, false, false, false, false, false},
        {function, false, false, false, false, false},
        {shift, true, true, false, false, false},
        {control | numericPad, true, false, true, false, false},
        {option, true, false, false, true, false},
        {command | capsLock, true, false, false, false, true},
        {command | shift, true, false, false, false, false},
        {shift | control | option | command | function, true, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isModifierFlags(c.flags), c.any) << c.flags;
        EXPECT_EQ(IsShiftModifierFlags(c.flags), c.isShift) << c.flags;
        EXPECT_EQ(IsControlModifierFlags(c.flags), c.isControl) << c.flags;
        EXPECT_EQ(IsOptionModifierFlags(c.flags), c.isOption) << c.flags;
        EXPECT_EQ(IsCommandModifierFlags(c.flags), c.isCommand) << c.flags;
    }
}

TEST(ModifierFlags, EqualityAndContainment) {
    EXPECT_TRUE(ModifierFlagsEqual(command | capsLock, command));
    EXPECT_FALSE(ModifierFlagsEqual(command, command | shift));
    EXPECT_FALSE(ModifierFlagsEqual(capsLock, capsLock));  // nothing left after masking
    // Caps lock is masked out on both sides, so only command has to be contained.
    EXPECT_TRUE(ModifierFlagsContain(command | shift | capsLock, command | capsLock));
    EXPECT_FALSE(ModifierFlagsContain(command, command | shift));
    // The empty set is contained in itself, whereas the equality test above refuses two sets that
    // are empty after masking.
    EXPECT_TRUE(ModifierFlagsContain(0, 0));
}

TEST(ModifierFlags, KeyCodes) {
    // Runs through 0 to 129 so that the neighbouring codes are refused too; each modifier answers
    // to two codes.
    for (std::uint16_t code = 0; code < 130; ++code) {
        EXPECT_EQ(IsShiftKeyCode(code), code == 56 || code == 60) << code;
        EXPECT_EQ(IsControlKeyCode(code), code == 59 || code == 62) << code;
        EXPECT_EQ(IsOptionKeyCode(code), code == 58 || code == 61) << code;
        EXPECT_EQ(IsCommandKeyCode(code), code == 54 || code == 55) << code;
    }
}

TEST(ModifierFlags, EventTapFlags) {
    const CGEventFlags tap = kCGEventFlagMaskCommand | kCGEventFlagMaskShift | kCGEventFlagMaskNumericPad |
                             kCGEventFlagMaskAlphaShift | kCGEventFlagMaskSecondaryFn;
    // Of the five bits in the tap's flags only command and shift belong to the four, so the other
    // three vanish.
    EXPECT_EQ(NSEventModifierFlagsFromCGEventFlags(tap), command | shift);
    EXPECT_TRUE(CGEventFlagsEqualToModifierFlags(tap, command | shift));
    // Only the tap's side is reduced. Caps lock in the second argument therefore has no
    // counterpart, although the tap had it set.
    EXPECT_FALSE(CGEventFlagsEqualToModifierFlags(tap, command | shift | capsLock));  // not masked
    EXPECT_FALSE(CGEventFlagsEqualToModifierFlags(tap, command));
}

}  // namespace

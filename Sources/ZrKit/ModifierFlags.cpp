/*
 * Compares modifier flags and key codes with fixed values. Most flag tests first reduce their
 * input to the four modifier bits, so that unrelated bits cannot spoil an equality. Event-tap
 * flags are reduced by their own conversion before being compared.
 */
#include "ZrKit/ModifierFlags.h"

#include <algorithm>

namespace {

constexpr NSEventModifierFlags shift = NSEventModifierFlagShift, control = NSEventModifierFlagControl,
                               option = NSEventModifierFlagOption, command = NSEventModifierFlagCommand;

// The mask covers bits 17 to 20: shift with caps lock, 0x30000, becomes 0x20000.
NSEventModifierFlags masked(NSEventModifierFlags flags) { return flags & MODIFIER_MASK; }

}  // namespace

// Four modifiers give 2^4 - 1 = 15 combinations, which the array size must match.
const std::array<NSEventModifierFlags, 15> MODIFIER_COMBINATIONS = {
    shift,
    option,
    command,
    control,
    shift | control,
    shift | control | option,
    shift | control | option | command,
    shift | control | command,
    shift | option,
    shift | option | command,
    shift | command,
    control | option,
    control | option | command,
    control | command,
    option | command,
};

bool isModifierFlags(NSEventModifierFlags flags) {
    const NSEventModifierFlags m = masked(flags);
    return m != 0 && std::any_of(MODIFIER_COMBINATIONS.begin(), MODIFIER_COMBINATIONS.end(),
                                 [m](NSEventModifierFlags c) { return masked(c) == m; });
}

bool ModifierFlagsEqual(NSEventModifierFlags flags, NSEventModifierFlags other) {
    // Two empty sets do not count as equal, so flags without a modifier match nothing.
    return masked(flags) != 0 && masked(flags) == masked(other);
}

// This modifier and no other of the four: shift with caps lock passes, shift with command does
// not.
bool IsShiftModifierFlags(NSEventModifierFlags flags) { return masked(flags) == shift; }
bool IsControlModifierFlags(NSEventModifierFlags flags) { return masked(flags) == control; }
bool IsOptionModifierFlags(NSEventModifierFlags flags) { return masked(flags) == option; }
bool IsCommandModifierFlags(NSEventModifierFlags flags) { return masked(flags) == command; }
bool ModifierFlagsContain(NSEventModifierFlags flags, NSEventModifierFlags contained) {
    // An empty `contained` is held by any flags.
    return (flags & contained) == contained;
}

// Each modifier answers to two key codes.
bool IsShiftKeyCode(std::uint16_t keyCode) { return keyCode == 56 || keyCode == 60; }
bool IsControlKeyCode(std::uint16_t keyCode) { return keyCode == 59 || keyCode == 62; }
bool IsOptionKeyCode(std::uint16_t keyCode) { return keyCode == 58 || keyCode == 61; }
bool IsCommandKeyCode(std::uint16_t keyCode) { return keyCode == 54 || keyCode == 55; }

NSEventModifierFlags NSEventModifierFlagsFromCGEventFlags(CGEventFlags flags) {
    return flags & (kCGEventFlagMaskShift | kCGEventFlagMaskControl | kCGEventFlagMaskAlternate |
                    kCGEventFlagMaskCommand);
}

bool CGEventFlagsEqualToModifierFlags(CGEventFlags flags, NSEventModifierFlags modifiers) {
    // Unlike ModifierFlagsEqual, this accepts an empty match: 0 equals flags with none of the four
    // bits set. A `modifiers` value with any further bit can never match.
    return NSEventModifierFlagsFromCGEventFlags(flags) == modifiers;
}

bool CGEventMatchesModifierFlags(const CGEventRef& event, NSEventModifierFlags modifiers) {
    return CGEventFlagsEqualToModifierFlags(CGEventGetFlags(event), modifiers);
}

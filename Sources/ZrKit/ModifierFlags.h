#pragma once
// Tests on keyboard modifier flags and modifier key codes. Only shift,
// control, option and command count in the masked tests: caps lock,
// function, numeric-pad and device bits are ignored there. Any thread.

#include <array>
#include <cstdint>

#include "AppKit/CGEvent.h"
#include "AppKit/NSEvent.h"

inline constexpr NSEventModifierFlags MODIFIER_MASK = 0x1e0000;
// Every non-empty combination of the four modifiers, once each.
extern const std::array<NSEventModifierFlags, 15> MODIFIER_COMBINATIONS;

// At least one of the four modifiers (the masked flags are a combination).
bool isModifierFlags(NSEventModifierFlags flags);
// The masked flags are non-empty and equal the masked `other`.
bool ModifierFlagsEqual(NSEventModifierFlags flags, NSEventModifierFlags other);
bool IsShiftModifierFlags(NSEventModifierFlags flags);
bool IsControlModifierFlags(NSEventModifierFlags flags);
bool IsOptionModifierFlags(NSEventModifierFlags flags);
bool IsCommandModifierFlags(NSEventModifierFlags flags);
// Every bit of `contained` is set in `flags` (nothing masked).
bool ModifierFlagsContain(NSEventModifierFlags flags, NSEventModifierFlags contained);

bool IsShiftKeyCode(std::uint16_t keyCode);
bool IsControlKeyCode(std::uint16_t keyCode);
bool IsOptionKeyCode(std::uint16_t keyCode);
bool IsCommandKeyCode(std::uint16_t keyCode);

// The four modifier bits of event-tap flags (both sets use the same bit
// positions); every other bit dropped.
NSEventModifierFlags NSEventModifierFlagsFromCGEventFlags(CGEventFlags flags);
// The converted flags equal `modifiers` exactly (`modifiers` is not masked).
bool CGEventFlagsEqualToModifierFlags(CGEventFlags flags, NSEventModifierFlags modifiers);
// The same test on the flags of an event-tap event.
bool CGEventMatchesModifierFlags(const CGEventRef& event, NSEventModifierFlags modifiers);

#pragma once
// Keyboard translation: the platform's virtual key codes for the keys of a
// Linux keyboard (evdev codes, which X key codes carry plus 8), the
// characters the platform reports for keys that type none, and modifier
// flags from an X state mask.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "AppKit/NSEvent.h"

// The platform's virtual key code of an evdev key; none for keys that have
// no counterpart.
std::optional<std::uint16_t> platformKeyCodeForEvdev(unsigned evdev);
// The evdev key of a platform virtual key code (the main keyboard's where
// two keys share one); none for codes without a key here.
std::optional<unsigned> evdevForPlatformKeyCode(std::uint16_t keyCode);
// The characters of keys that type no text of their own (arrows, function
// keys, forward delete: the platform's private-use characters) or type
// differently (backspace is DEL); none for every other key.
std::optional<std::string> platformCharactersForKeyCode(std::uint16_t keyCode);
// Shift, Lock, Control, Mod1 (Alt: option) and Mod4 (Super: command).
NSEventModifierFlags modifierFlagsFromX11State(unsigned state);
// True for the modifier keys, which report flag changes instead of key
// presses.
bool isModifierKeyCode(std::uint16_t keyCode);
// The flag a modifier key holds; 0 for other keys.
NSEventModifierFlags modifierFlagForKeyCode(std::uint16_t keyCode);
// The flags a key's own events carry whatever is held: function for the
// function keys, arrows and the editing block, numeric pad for the keypad
// and the arrows.
NSEventModifierFlags keyEventFlagsForKeyCode(std::uint16_t keyCode);
// The rows of the key table (evdev code, platform key code), in table order.
std::size_t platformKeyCodeCount();
std::pair<unsigned, std::uint16_t> platformKeyCodeRow(std::size_t index);

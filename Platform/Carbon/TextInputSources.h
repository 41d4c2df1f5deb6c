#pragma once
// Keyboard layouts as text-input sources: the current ASCII-capable layout
// and the translation of a virtual key code into the characters the layout
// puts on that key. Layouts come from the X server's keyboard map (XKB);
// without a display, or when a test names one, from XKB layout names.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Carbon/CarbonEvents.h"

using UInt8 = std::uint8_t;
using UInt16 = std::uint16_t;
using UniChar = char16_t;
using UniCharCount = unsigned long;

struct UCKeyboardLayout;
struct TISInputSource;
using TISInputSourceRef = std::shared_ptr<TISInputSource>;

// The property that holds a layout's key translation data.
inline constexpr const char* kTISPropertyUnicodeKeyLayoutData = "TISPropertyUnicodeKeyLayoutData";

inline constexpr UInt16 kUCKeyActionDown = 0;
inline constexpr UInt16 kUCKeyActionUp = 1;
inline constexpr UInt16 kUCKeyActionAutoKey = 2;
inline constexpr UInt16 kUCKeyActionDisplay = 3;
inline constexpr OptionBits kUCKeyTranslateNoDeadKeysBit = 0;
inline constexpr OptionBits kUCKeyTranslateNoDeadKeysMask = 1u << kUCKeyTranslateNoDeadKeysBit;
inline constexpr OSStatus kUCOutputBufferTooSmall = -25340;

// The layout in use when it types ASCII letters, else the first of the
// keyboard's layouts that does; null when there is none.
TISInputSourceRef TISCopyCurrentASCIICapableKeyboardLayoutInputSource();
// The layout data for kTISPropertyUnicodeKeyLayoutData; null for other
// properties. Valid while the source lives.
const UCKeyboardLayout* TISGetInputSourceProperty(const TISInputSourceRef& source, const std::string& property);
// The layout's name ("us", "de(nodeadkeys)", ...).
std::string TISInputSourceName(const TISInputSourceRef& source);

// The characters of a key. Modifier key state is the Carbon modifiers
// shifted right by 8 (shift and option select the layout's levels). With
// the no-dead-keys option a dead key gives its spacing character;
// otherwise it gives nothing and sets `deadKeyState`.
OSStatus UCKeyTranslate(const UCKeyboardLayout* layout, UInt16 virtualKeyCode, UInt16 keyAction,
                        UInt32 modifierKeyState, UInt32 keyboardType, OptionBits keyTranslateOptions,
                        UInt32* deadKeyState, UniCharCount maxStringLength, UniCharCount* actualStringLength,
                        UniChar unicodeString[]);

// The kind of the keyboard: 40 ANSI, 41 ISO (a key beside the left
// shift), 42 JIS (yen and ro keys), as the keyboard map shows it.
UInt8 LMGetKbdType();

// Tests: layouts from these XKB names instead of the X server (none: the
// server again, or the XKB defaults without a display).
void TISSetKeyboardLayoutNamesForTesting(std::optional<std::string> layout, std::optional<std::string> variant = {});

// The virtual key code of the key that types the named X key symbol
// ("Tab", "F4", "a") on the layout's first two levels; none when no key does.
std::optional<UInt16> TISVirtualKeyCodeForKeysymName(const TISInputSourceRef& source, const std::string& keysymName);

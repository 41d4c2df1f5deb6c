#pragma once
// The system-wide shortcuts the desktop reserves (switching applications,
// closing windows, media keys, ...): one dictionary each, with the key code
// ("kHISymbolicHotKeyCode"), the Carbon modifiers
// ("kHISymbolicHotKeyModifiers") and whether it is on
// ("kHISymbolicHotKeyEnabled"). They come from the desktop's keybinding
// settings (GSettings); shortcuts whose keys this keyboard lacks are left
// out. Main thread only.

#include <optional>

#include "Carbon/CarbonEvents.h"
#include "Foundation/Any.h"

inline constexpr const char* kHISymbolicHotKeyCode = "kHISymbolicHotKeyCode";
inline constexpr const char* kHISymbolicHotKeyModifiers = "kHISymbolicHotKeyModifiers";
inline constexpr const char* kHISymbolicHotKeyEnabled = "kHISymbolicHotKeyEnabled";

// An array of dictionaries; eventInternalErr when the desktop has no
// keybinding settings or no keyboard layout could be read.
OSStatus CopySymbolicHotKeys(std::optional<Any>* outHotKeys);

// A desktop accelerator ("<Primary><Alt>Delete", "<Super>Tab") as a key
// symbol name and Carbon modifiers; none when it does not parse.
struct SymbolicAccelerator {
    std::string keysym;
    UInt32 modifiers = 0;
};
std::optional<SymbolicAccelerator> ParseDesktopAccelerator(const std::string& accelerator);

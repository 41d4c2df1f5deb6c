/*
 * Translates keys by scanning small constant tables, with no state kept between calls. An evdev
 * code first becomes a platform key code, and that code then selects the key's characters, its
 * modifier flag and the flags its events carry. The flags for held modifiers come separately, from
 * the bits of an X state mask. Row order in the key table matters, because the reverse lookup
 * stops at the first match.
 */
#include "AppKit/X11/X11KeyCodes.h"

#include <array>
#include <utility>

namespace {

// evdev code -> the platform's virtual key code.
constexpr std::pair<unsigned, std::uint16_t> kKeys[] = {
    {1, 0x35},   {2, 0x12},   {3, 0x13},   {4, 0x14},   {5, 0x15},   {6, 0x17},   {7, 0x16},   {8, 0x1A},
    {9, 0x1C},   {10, 0x19},  {11, 0x1D},  {12, 0x1B},  {13, 0x18},  {14, 0x33},  {15, 0x30},  {16, 0x0C},
    {17, 0x0D},  {18, 0x0E},  {19, 0x0F},  {20, 0x11},  {21, 0x10},  {22, 0x20},  {23, 0x22},  {24, 0x1F},
    {25, 0x23},  {26, 0x21},  {27, 0x1E},  {28, 0x24},  {29, 0x3B},  {30, 0x00},  {31, 0x01},  {32, 0x02},
    {33, 0x03},  {34, 0x05},  {35, 0x04},  {36, 0x26},  {37, 0x28},  {38, 0x25},  {39, 0x29},  {40, 0x27},
    {41, 0x32},  {42, 0x38},  {43, 0x2A},  {44, 0x06},  {45, 0x07},  {46, 0x08},  {47, 0x09},  {48, 0x0B},
    {49, 0x2D},  {50, 0x2E},  {51, 0x2B},  {52, 0x2F},  {53, 0x2C},  {54, 0x3C},  {55, 0x43},  {56, 0x3A},
    {57, 0x31},  {58, 0x39},  {59, 0x7A},  {60, 0x78},  {61, 0x63},  {62, 0x76},  {63, 0x60},  {64, 0x61},
    {65, 0x62},  {66, 0x64},  {67, 0x65},  {68, 0x6D},  {69, 0x47},  {71, 0x59},  {72, 0x5B},  {73, 0x5C},
    {74, 0x4E},  {75, 0x56},  {76, 0x57},  {77, 0x58},  {78, 0x45},  {79, 0x53},  {80, 0x54},  {81, 0x55},
    {82, 0x52},  {83, 0x41},  {86, 0x0A},  {87, 0x67},  {88, 0x6F},  {96, 0x4C},  {97, 0x3E},  {98, 0x4B},
    {100, 0x3D}, {102, 0x73}, {103, 0x7E}, {104, 0x74}, {105, 0x7B}, {106, 0x7C}, {107, 0x77}, {108, 0x7D},
    {109, 0x79}, {110, 0x72}, {111, 0x75}, {113, 0x4A}, {114, 0x49}, {115, 0x48}, {117, 0x51}, {125, 0x37},
    {126, 0x36}, {138, 0x72}, {183, 0x69}, {184, 0x6B}, {185, 0x71}, {186, 0x6A}, {187, 0x40}, {188, 0x4F},
    {189, 0x50}, {190, 0x5A},
    // Japanese keyboards: the yen and ro keys, the keypad comma, and the
    // kana and alphanumeric toggles (sent as the Korean language keys).
    {124, 0x5D}, {89, 0x5E},  {121, 0x5F}, {122, 0x68}, {123, 0x66},
    // The menu key, the platform's contextual-menu key.
    {127, 0x6E},
};

// Keys whose events carry the function flag: function keys, the editing
// block (help, home, end, page up and down, forward delete) and arrows.
constexpr std::uint16_t kFunctionFlagKeys[] = {
    0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64, 0x65, 0x6D, 0x67, 0x6F, 0x69, 0x6B,
    0x71, 0x6A, 0x40, 0x4F, 0x50, 0x5A, 0x72, 0x73, 0x74, 0x75, 0x77, 0x79, 0x7B, 0x7C,
    0x7D, 0x7E,
};
// Keys whose events carry the numeric-pad flag: the keypad and the arrows.
constexpr std::uint16_t kNumericPadKeys[] = {
    0x41, 0x43, 0x45, 0x47, 0x4B, 0x4C, 0x4E, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
    0x58, 0x59, 0x5B, 0x5C, 0x5F, 0x7B, 0x7C, 0x7D, 0x7E,
};

// Private-use characters of keys that type nothing.
constexpr std::pair<std::uint16_t, char32_t> kFunctionCharacters[] = {
    {0x7E, 0xF700}, {0x7D, 0xF701}, {0x7B, 0xF702}, {0x7C, 0xF703}, {0x7A, 0xF704}, {0x78, 0xF705},
    {0x63, 0xF706}, {0x76, 0xF707}, {0x60, 0xF708}, {0x61, 0xF709}, {0x62, 0xF70A}, {0x64, 0xF70B},
    {0x65, 0xF70C}, {0x6D, 0xF70D}, {0x67, 0xF70E}, {0x6F, 0xF70F}, {0x69, 0xF710}, {0x6B, 0xF711},
    {0x71, 0xF712}, {0x6A, 0xF713}, {0x40, 0xF714}, {0x4F, 0xF715}, {0x50, 0xF716}, {0x5A, 0xF717},
    {0x72, 0xF746}, {0x75, 0xF728}, {0x73, 0xF729}, {0x77, 0xF72B}, {0x74, 0xF72C}, {0x79, 0xF72D},
    {0x47, 0xF739},
};

// Encodes one to three bytes only, so c must not exceed U+FFFF; the private-use characters in the
// table above all take the last branch. For example, U+F700 becomes EF 9C 80.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Left and right keys share one flag, so a flag alone cannot tell which side is held. Each row
// needs a nonzero flag, since isModifierKeyCode takes 0 to mean no modifier.
constexpr std::pair<std::uint16_t, NSEventModifierFlags> kModifierKeys[] = {
    {0x38, NSEventModifierFlagShift},   {0x3C, NSEventModifierFlagShift},   {0x3B, NSEventModifierFlagControl},
    {0x3E, NSEventModifierFlagControl}, {0x3A, NSEventModifierFlagOption},  {0x3D, NSEventModifierFlagOption},
    {0x37, NSEventModifierFlagCommand}, {0x36, NSEventModifierFlagCommand}, {0x39, NSEventModifierFlagCapsLock},
    {0x3F, NSEventModifierFlagFunction},
};

}  // namespace

// Takes the evdev code, so a caller holding an X key code subtracts 8 first: X code 38 is evdev
// 30, which gives 0x00. That zero is a real key, which is why a missing key is reported as an
// empty optional instead.
std::optional<std::uint16_t> platformKeyCodeForEvdev(unsigned evdev) {
    for (auto [from, to] : kKeys)
        if (from == evdev) return to;
    return std::nullopt;
}

// Where several rows share a platform code, the earliest wins: 0x72 stands in the rows for 110 and
// 138, and gives 110. Reordering the table would change this answer, and a round trip from 138
// does not return to 138.
std::optional<unsigned> evdevForPlatformKeyCode(std::uint16_t keyCode) {
    for (auto [from, to] : kKeys)
        if (to == keyCode) return from;
    return std::nullopt;
}

std::optional<std::string> platformCharactersForKeyCode(std::uint16_t keyCode) {
    // Backspace has no row in the character table, so it is answered here, with the single byte
    // 0x7F.
    if (keyCode == 0x33) return std::string("\x7f");
    for (auto [code, c] : kFunctionCharacters)
        if (code == keyCode) return utf8(c);
    return std::nullopt;
}

// The bits are tested independently, so flags combine: state 0x45 has bits 0, 2 and 6 and gives
// shift, control and command. Other bits, such as Mod2 (bit 4) and the pointer buttons, are
// ignored.
NSEventModifierFlags modifierFlagsFromX11State(unsigned state) {
    NSEventModifierFlags flags = 0;
    if (state & (1u << 0)) flags |= NSEventModifierFlagShift;
    if (state & (1u << 1)) flags |= NSEventModifierFlagCapsLock;
    if (state & (1u << 2)) flags |= NSEventModifierFlagControl;
    if (state & (1u << 3)) flags |= NSEventModifierFlagOption;
    if (state & (1u << 6)) flags |= NSEventModifierFlagCommand;
    return flags;
}

bool isModifierKeyCode(std::uint16_t keyCode) { return modifierFlagForKeyCode(keyCode) != 0; }

// Looks up the key itself, not what is held: 0x38 and 0x3C both give shift whether the key is
// going down or up.
NSEventModifierFlags modifierFlagForKeyCode(std::uint16_t keyCode) {
    for (auto [code, flag] : kModifierKeys)
        if (code == keyCode) return flag;
    return 0;
}

// Both lists are searched because a key may be in each: left arrow 0x7B gets both flags, 0x7A only
// function and 0x41 only numeric pad. A key in neither list gets 0.
NSEventModifierFlags keyEventFlagsForKeyCode(std::uint16_t keyCode) {
    NSEventModifierFlags flags = 0;
    for (auto code : kFunctionFlagKeys)
        if (code == keyCode) flags |= NSEventModifierFlagFunction;
    for (auto code : kNumericPadKeys)
        if (code == keyCode) flags |= NSEventModifierFlagNumericPad;
    return flags;
}

std::size_t platformKeyCodeCount() { return std::size(kKeys); }

// No bounds check is made: index must be below platformKeyCodeCount().
std::pair<unsigned, std::uint16_t> platformKeyCodeRow(std::size_t index) { return kKeys[index]; }

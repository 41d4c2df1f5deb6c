/*
 * Turns numbers into colours by scaling components to the range 0 to 1, and keeps one shared
 * object for each standard colour. Grey levels go through RGBA, while the hexadecimal and random
 * forms call NSColor directly.
 */
#include "ZrKit/KitColors.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace {

// A uniformly random 32-bit number from the kernel, as arc4random gives.
std::uint32_t random32() {
    std::uint32_t value = 0;
    // A call interrupted by a signal is tried again; after another error the number comes from
    // std::random_device.
    while (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
        if (errno != EINTR) return std::random_device{}();
    return value;
}

// Masking to the low eight bits comes before scaling, so callers may pass a number with higher
// bits set.
CGFloat byte(long long value) { return static_cast<CGFloat>(value & 255) / 255; }

}  // namespace

std::shared_ptr<NSColor> RGBA(std::uint8_t red, std::uint8_t green, std::uint8_t blue, CGFloat alpha) {
    return NSColor::colorWithRed(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

std::shared_ptr<NSColor> RGB(std::uint8_t level) { return RGBA(level, level, level, 1); }

// Each shift brings one component to the low byte: 0xFF8000 gives 0xFF, 0x80 and 0, so red is 1,
// green about 0.502 and blue 0.
std::shared_ptr<NSColor> Hex(long long rgb) { return NSColor::colorWithRed(byte(rgb >> 16), byte(rgb >> 8), byte(rgb), 1); }

std::shared_ptr<NSColor> RandomColor() {
    auto component = [] { return static_cast<CGFloat>(random32() % 255) / 255; };
    // Three separate draws, since one draw used three times would give a grey.
    const CGFloat red = component(), green = component(), blue = component();
    return NSColor::colorWithRed(red, green, blue, 1);
}

std::shared_ptr<NSColor> BlackColorAlpha(CGFloat alpha) { return NSColor::colorWithWhite(0, alpha); }
std::shared_ptr<NSColor> WhiteColorAlpha(CGFloat alpha) { return NSColor::colorWithWhite(1, alpha); }
std::shared_ptr<NSColor> WhiteColor(CGFloat white, CGFloat alpha) { return NSColor::colorWithWhite(white, alpha); }

// Function-local statics: made once, under the language's thread-safe
// initialisation, and never released.
#define ZR_STANDARD_COLOR(name, factory)                                          \
    const std::shared_ptr<NSColor>& name() {                                    \
        static const auto* color = new std::shared_ptr<NSColor>(NSColor::factory()); \
        return *color;                                                            \
    }
// Without arguments this overloads the WhiteColor that takes a level and an alpha.
ZR_STANDARD_COLOR(WhiteColor, whiteColor)
ZR_STANDARD_COLOR(BlackColor, blackColor)
ZR_STANDARD_COLOR(ClearColor, clearColor)
ZR_STANDARD_COLOR(GrayColor, grayColor)
ZR_STANDARD_COLOR(DarkGrayColor, darkGrayColor)
ZR_STANDARD_COLOR(LightGrayColor, lightGrayColor)
ZR_STANDARD_COLOR(RedColor, redColor)
ZR_STANDARD_COLOR(GreenColor, greenColor)
ZR_STANDARD_COLOR(OrangeColor, orangeColor)
ZR_STANDARD_COLOR(YellowColor, yellowColor)
ZR_STANDARD_COLOR(BlueColor, blueColor)
ZR_STANDARD_COLOR(SystemBlueColor, systemBlueColor)
ZR_STANDARD_COLOR(ControlAccentColor, controlAccentColor)
#undef ZR_STANDARD_COLOR

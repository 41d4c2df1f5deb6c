/*
 * Reads hexadecimal texts into colours and prints colours back. Reading trims the text, widens
 * short forms, then scans it as one integer whose bytes become the components. Printing converts
 * to sRGB, scales each component to 255 and formats the numbers in turn. The length check counts
 * characters, not valid digits, and the scan stops quietly at the first character it can't read.
 */
#include "Colors/HexColor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "NSString/StringTrimming.h"
#include "NSString/UnicodeText.h"

namespace zr {
namespace {

std::optional<unsigned> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// The platform scanner's hexadecimal reading: leading white space skipped,
// an optional "0x", then digits up to the first other character; a value
// too large for 64 bits saturates. None when no digit is read.
std::optional<std::uint64_t> scanHexLongLong(const std::string& text) {
    std::string rest = trimmingPrefixCharacters(text, CharacterSet::whitespacesAndNewlines());
    std::size_t i = 0;
    // The prefix is skipped only if a digit follows it. Otherwise, as in "0xg", the leading zero
    // is itself read as the digit and the result is 0.
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') && hexDigit(rest[2])) i = 2;
    std::uint64_t value = 0;
    bool any = false, saturated = false;
    for (; i < rest.size(); ++i) {
        auto digit = hexDigit(rest[i]);
        if (!digit) break;
        any = true;
        // Tested before the shift, because a value above 2^60 - 1 would lose its top bits in it.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) saturated = true;
        value = (value << 4) | *digit;
    }
    if (!any) return std::nullopt;
    return saturated ? std::numeric_limits<std::uint64_t>::max() : value;
}

// Component × 255 rounded half away from zero, as the formatter receives
// it: not clamped, narrowed the way "%X" narrows its argument.
unsigned formatted(CGFloat component) {
    const double scaled = std::round(component * 255);
    // NaN and infinity have no integer value to convert to, so they print as 00.
    if (!std::isfinite(scaled)) return 0;
    constexpr double limit = 9.2e18;  // within the 64-bit range, to convert without overflow
    const auto whole = static_cast<std::int64_t>(scaled > limit ? limit : scaled < -limit ? -limit : scaled);
    // Out-of-range components keep their size: 1.2 becomes 306 and prints as 132, while -1 becomes
    // -255 and prints as FFFFFF01.
    return static_cast<unsigned>(static_cast<std::uint64_t>(whole) & 0xFFFFFFFFu);
}

struct Components {
    unsigned red, green, blue, alpha;
};

// None when the colour has no sRGB form; the callers then print black.
std::optional<Components> sRGB(const NSColor& color) {
    auto converted = color.colorUsingColorSpace(NSColorSpace::sRGBColorSpace());
    if (!converted) return std::nullopt;
    const ::CGColor c = converted->CGColor();
    return Components{formatted(c.red), formatted(c.green), formatted(c.blue), formatted(c.alpha)};
}

std::string format(const Components& c, bool withAlpha) {
    // Two digits are a minimum width. Four components of up to eight digits, the "#" and the
    // terminator take 34 bytes, which fits.
    char text[48];
    if (withAlpha) std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", c.red, c.green, c.blue, c.alpha);
    else std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

}  // namespace

std::shared_ptr<NSColor> makeColor(std::string_view hexString) {
    const auto& blank = CharacterSet::whitespacesAndNewlines();
    std::string text = trimmingSuffixCharacters(trimmingPrefixCharacters(hexString, blank), blank);
    if (!text.empty() && text.front() == '#') text.erase(0, 1);

    // Lengths count what the user sees as characters.
    std::vector<std::string> characters = text::characters(text);
    if (characters.size() == 3 || characters.size() == 4) {
        std::vector<std::string> doubled;
        // Each character is doubled in place, so "F0A" becomes "FF00AA". The text is rebuilt as
        // well, since the scan reads it and not the list.
        for (const auto& c : characters) doubled.insert(doubled.end(), {c, c});
        characters = std::move(doubled);
        text.clear();
        for (const auto& c : characters) text += c;
    }
    if (characters.size() != 6 && characters.size() != 8) return nullptr;
    // A bad character after the first digit shortens the number instead of failing: "12345g"
    // passes as six characters and scans as 0x12345, giving red 01, green 23, blue 45.
    auto value = scanHexLongLong(text);
    if (!value) return nullptr;
    const std::uint64_t v = *value;
    // Takes the low byte, so each shift picks one component: 0x3478F6 >> 16 leaves 0x34, which is
    // 52 / 255.
    auto part = [](std::uint64_t bits) { return static_cast<CGFloat>(bits & 255) / 255; };
    if (characters.size() == 6) return NSColor::colorWithRed(part(v >> 16), part(v >> 8), part(v), 1);
    return NSColor::colorWithRed(part(v >> 24), part(v >> 16), part(v >> 8), part(v));
}

std::shared_ptr<NSColor> hex(std::string_view text) {
    auto color = makeColor(text);
    return color ? color : NSColor::clearColor();
}

std::string hexString(const NSColor& color) {
    auto c = sRGB(color);
    if (!c) return "#000000";
    // Compares the rounded alpha, so 0.999, which rounds to 255, still prints the short form.
    return format(*c, c->alpha != 255);
}

std::string hexStringWithAlpha(const NSColor& color) {
    auto c = sRGB(color);
    if (!c) return "#00000000";
    return format(*c, true);
}

std::string hexStringWithoutAlpha(const NSColor& color) {
    auto c = sRGB(color);
    if (!c) return "#000000";
    return format(*c, false);
}

}  // namespace zr

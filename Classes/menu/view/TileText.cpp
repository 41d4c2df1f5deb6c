/*
 * Builds the labels and texts that tiles share. Percentages pass through wholePercent, which drops
 * the fraction and rejects what a 64-bit integer cannot hold, so share and shareOfPercent return a
 * default Share for such input.
 */
#include "menu/view/TileText.h"

#include <cmath>
#include <optional>

#include "NSString/StringLocal.h"
#include "NSString/TextFormat.h"

namespace tile {

std::shared_ptr<NSTextField> label(std::string text, CGFloat size, NSFontWeight weight, std::shared_ptr<NSColor> color) {
    auto field = NSTextField::labelWithString(std::move(text));
    field->setFont(NSFont::systemFontOfSize(size, weight));
    field->setTextColor(color ? std::move(color) : NSColor::whiteColor());
    return field;
}

std::string countText(std::string_view key, std::int64_t count) {
    std::string text = zr::local(key);
    // Replaces a single placeholder, the first kind in this list that occurs: "%d items" with 3
    // becomes "3 items". A text without one is returned unchanged.
    for (const char* placeholder : {"%1$d", "%d", "%ld", "%lld"}) {
        if (auto at = text.find(placeholder); at != std::string::npos) {
            return text.replace(at, std::string_view(placeholder).size(), std::to_string(count));
        }
    }
    return text;
}

std::string formatted(std::string_view key, const std::string& text) { return zr::formatText(zr::local(key), {text}); }

namespace {
// The whole part of `percent` when it is a number inside the 64-bit range.
std::optional<std::int64_t> wholePercent(double percent) {
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so both are
    // refused before the cast.
    if (!std::isfinite(percent)) return std::nullopt;
    const double whole = std::trunc(percent);
    // -2^63 and 2^63 are exact doubles; the range lies strictly between
    // them, the lower bound included.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}
}  // namespace

Share share(double fraction) {
    auto percent = wholePercent(fraction * 100);
    if (!percent) return {};
    // The fraction is not clamped: 1.25 gives 125 percent and a progress of 1.25.
    return {fraction, *percent};
}

Share shareOfPercent(double percent) {
    auto whole = wholePercent(percent);
    if (!whole) return {};
    // 42.9 gives a progress of 0.429 and the whole figure 42.
    return {percent / 100, *whole};
}

std::string percentText(std::int64_t percent) { return std::to_string(percent) + "%"; }

}  // namespace tile

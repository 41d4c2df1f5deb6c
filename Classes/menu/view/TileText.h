#pragma once
// What the tiles share in showing readings: their labels, the localised
// counts and sizes, and a fraction turned into a ring value and a whole
// percentage without converting a value that is not a number or lies
// outside the integer range. Main thread only (labels).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSTextField.h"

namespace tile {

// A one-line label with the text, the system font of the size and weight,
// and the colour (white unless given).
std::shared_ptr<NSTextField> label(std::string text, CGFloat size, NSFontWeight weight = NSFontWeightRegular,
                                   std::shared_ptr<NSColor> color = nullptr);

// The localised format of `key` with its "%d" (or "%1$d") filled with `count`.
std::string countText(std::string_view key, std::int64_t count);
// The localised format of `key` with its "%@" filled with `text`.
std::string formatted(std::string_view key, const std::string& text);

// A share as the ring and the figure show it.
struct Share {
    double progress = 0;     // for the ring, not clamped (the ring clamps)
    std::int64_t percent = 0;  // progress x 100 truncated toward zero
};
// The share of `fraction`; a value that is not a number, or whose
// percentage leaves the 64-bit range, shows as 0.
Share share(double fraction);
// The share of a percentage (37.9 gives the ring 0.379 and the figure 37),
// with the same guards.
Share shareOfPercent(double percent);
// "<percent>%".
std::string percentText(std::int64_t percent);

}  // namespace tile

#pragma once
// Font descriptions for text drawn through Pango: a family found through
// fontconfig, a size in points, a weight on the platform's -1...1 scale and
// the monospaced-digit feature. The system font is one pinned family, so
// text metrics are the same on every machine that runs the set-up script.

#include <pango/pango.h>

#include <optional>
#include <string>

#include "CoreGraphics/CGGeometry.h"

// The platform's weight constants, by the values its font weights carry.
inline constexpr CGFloat NSFontWeightUltraLight = -0.8;
inline constexpr CGFloat NSFontWeightThin = -0.6;
inline constexpr CGFloat NSFontWeightLight = -0.4;
inline constexpr CGFloat NSFontWeightRegular = 0.0;
inline constexpr CGFloat NSFontWeightMedium = 0.23;
inline constexpr CGFloat NSFontWeightSemibold = 0.3;
inline constexpr CGFloat NSFontWeightBold = 0.4;
inline constexpr CGFloat NSFontWeightHeavy = 0.56;
inline constexpr CGFloat NSFontWeightBlack = 0.62;

struct CTFontSpec {
    std::string family;
    CGFloat size = 13;
    CGFloat weight = NSFontWeightRegular;
    bool italic = false;
    bool monospacedDigits = false;
    friend bool operator==(const CTFontSpec&, const CTFontSpec&) = default;
};

struct CTFontMetrics {
    CGFloat ascender = 0;   // above the baseline, positive
    CGFloat descender = 0;  // below the baseline, negative as on the platform
    CGFloat leading = 0;
    CGFloat lineHeight() const { return ascender - descender + leading; }
};

// "Inter Display" (the tighter cut of Inter): its widths match those of the
// platform's system font, with the tracking the platform gives it, that the
// layouts were drawn for; Inter's text cut runs a tenth wider. Installed by
// scripts/setup.sh (fonts-inter); Chinese, Japanese and Korean glyphs fall
// back to the Noto CJK fonts installed beside it. Monospaced digits take
// Inter's text cut, the one with tabular figures.
const std::string& CTSystemFontFamily();
CTFontSpec CTSystemFontSpec(CGFloat size, CGFloat weight = NSFontWeightRegular);
// The face whose PostScript name (or full name) is `name`, when one is
// installed: its family and weight.
std::optional<CTFontSpec> CTFontSpecForName(const std::string& name, CGFloat size);
// Pango's weight for a platform weight (ultra-light 100 ... black 900).
PangoWeight CTPangoWeight(CGFloat weight);
// A new description the caller frees with pango_font_description_free.
PangoFontDescription* CTCreatePangoDescription(const CTFontSpec& spec);
CTFontMetrics CTFontGetMetrics(const CTFontSpec& spec);

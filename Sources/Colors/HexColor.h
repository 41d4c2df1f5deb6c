#pragma once
// Colours to and from hexadecimal texts: "#RGB", "#RGBA", "#RRGGBB" and
// "#RRGGBBAA" (the "#" optional, any letter case) in, capital "#RRGGBB" or
// "#RRGGBBAA" out, in sRGB.
//
//   auto accent = zr::hex("#3478F6");          // clear when unreadable
//   std::string text = zr::hexString(*accent);  // "#3478F6"

#include <memory>
#include <string>
#include <string_view>

#include "AppKit/NSColor.h"

namespace zr {

// The colour a text names, after trimming white space and line ends at
// both ends and dropping one leading "#"; three and four characters count
// doubled. Null for any other length or when no hexadecimal digit leads.
std::shared_ptr<NSColor> makeColor(std::string_view hexString);
// makeColor, or the clear colour when the text names none.
std::shared_ptr<NSColor> hex(std::string_view text);

// "#RRGGBB" when the colour is opaque once rounded, else "#RRGGBBAA".
std::string hexString(const NSColor& color);
std::string hexStringWithAlpha(const NSColor& color);
// Alpha ignored.
std::string hexStringWithoutAlpha(const NSColor& color);

}  // namespace zr

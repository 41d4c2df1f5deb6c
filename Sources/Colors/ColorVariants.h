#pragma once
// Colours that follow the appearance they are drawn in, and translucent
// copies.
//
//   auto fill = zr::makeColor(NSColor::whiteColor(), zr::hex("#1E1E1E"));
//   auto faint = zr::alpha(*fill, 0.3);

#include <memory>

#include "AppKit/NSColor.h"

namespace zr {

// A dynamic colour: `dark` under a dark appearance (DarkAqua or its
// vibrant sibling) when one is given, `light` under every other, decided
// anew at each resolution.
std::shared_ptr<NSColor> makeColor(const std::shared_ptr<NSColor>& light, const std::shared_ptr<NSColor>& dark);
// The colour with its alpha multiplied by the factor clamped to 0...1.
std::shared_ptr<NSColor> alpha(const NSColor& color, CGFloat factor);

}  // namespace zr

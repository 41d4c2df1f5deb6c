#pragma once
// Tinting an image with a colour and redrawing it at another size.
//
//   auto icon = zr::render(*NSImage::imageNamed("fan"), NSColor::systemBlueColor());
//   auto small = zr::resize(*icon, {16, 16});

#include <memory>

#include "AppKit/NSImage.h"

namespace zr {

// A copy whose non-transparent pixels take the colour (composited
// source-atop, so transparent areas stay transparent).
std::shared_ptr<NSImage> render(const NSImage& image, const std::shared_ptr<NSColor>& color);
// The image drawn into a new bitmap of `size` points at the main screen's
// backing scale. An empty image of that size when either size has a zero
// side, when the image cannot be decoded, or when the pixel size is not a
// finite count a bitmap can have.
std::shared_ptr<NSImage> resize(const NSImage& image, CGSize size);

}  // namespace zr

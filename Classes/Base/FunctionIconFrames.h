#pragma once
// Decoding one frame of a multi-frame icon file at no more than 800
// pixels on its longer side: a thumbnail where the decoder makes one, else
// the full frame redrawn smaller. Safe on any thread; one source per
// thread at a time.

#include <cstddef>

#include "CoreGraphics/CGImage.h"
#include "ImageIO/CGImageSource.h"

namespace zr {

inline constexpr std::size_t kIconFrameMaxPixelSize = 800;

// Null when neither a thumbnail nor the full frame can be made.
CGImageRef decodeIconFrame(const CGImageSourceRef& source, std::size_t index);
// A full frame brought down to the size limit: unchanged when it fits,
// else redrawn into a new sRGB bitmap (each side rounded, halves away from
// zero, at least 1 pixel); null when that bitmap cannot be made.
CGImageRef fitIconFrame(const CGImageRef& image);

}  // namespace zr

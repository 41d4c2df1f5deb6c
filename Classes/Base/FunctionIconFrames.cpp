/*
 * Asks ImageIO for a size-limited thumbnail first; if there is none, decodes the full frame and
 * passes it through fitIconFrame, which redraws only oversized images.
 */
#include "Base/FunctionIconFrames.h"

#include <algorithm>
#include <cmath>

#include "CoreGraphics/CGContext.h"

namespace zr {

CGImageRef fitIconFrame(const CGImageRef& image) {
    if (!image || image->width() == 0 || image->height() == 0) return nullptr;
    double width = static_cast<double>(image->width()), height = static_cast<double>(image->height());
    double scale = static_cast<double>(kIconFrameMaxPixelSize) / std::max(width, height);
    // A 1600 x 900 frame gives 0.5 and is redrawn at 800 x 450; a 400 x 300 frame gives 2 and is
    // returned as it is.
    if (scale >= 1) return image;
    // Without the lower bound, a 4000 x 1 frame at scale 0.2 would round to a height of 0.
    auto w = static_cast<std::size_t>(std::max(1L, std::lround(width * scale)));
    auto h = static_cast<std::size_t>(std::max(1L, std::lround(height * scale)));
    auto context = CGBitmapContextCreate(nullptr, w, h, 8, 0, CGColorSpaceCreateSRGB(), kCGImageAlphaPremultipliedLast);
    if (!context) return nullptr;
    context->setInterpolationQuality(CGInterpolationQuality::high);
    context->draw(image, {{0, 0}, {static_cast<CGFloat>(w), static_cast<CGFloat>(h)}});
    return CGBitmapContextCreateImage(context);
}

CGImageRef decodeIconFrame(const CGImageSourceRef& source, std::size_t index) {
    CGImageSourceOptions thumbnail;
    thumbnail.createThumbnailFromImageAlways = true;
    thumbnail.createThumbnailWithTransform = true;
    thumbnail.thumbnailMaxPixelSize = kIconFrameMaxPixelSize;
    thumbnail.shouldCacheImmediately = true;
    thumbnail.shouldAllowFloat = false;
    if (auto image = CGImageSourceCreateThumbnailAtIndex(source, index, thumbnail)) return image;
    CGImageSourceOptions full;
    full.shouldCache = false;
    full.shouldAllowFloat = false;
    // A failed full decode arrives as a null image, which fitIconFrame returns as null.
    return fitIconFrame(CGImageSourceCreateImageAtIndex(source, index, full));
}

}  // namespace zr

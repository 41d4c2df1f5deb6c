/*
 * Makes new images from existing ones: `render` paints a colour over a copy, and `resize` redraws
 * the pixels into a fresh bitmap. `resize` passes through TIFF data, takes the first image in it,
 * draws that into a bitmap context and wraps the outcome at the size in points. Each step that can
 * fail there falls back to an image with the requested size and nothing drawn.
 */
#include "Images/ImageConveniences.h"

#include <cmath>

#include "AppKit/NSScreen.h"
#include "ImageIO/CGImageSource.h"

namespace zr {
namespace {

// Pixels a side of a bitmap may have; larger sizes are refused.
constexpr double kMaxPixels = 32767;

// The pixel count for `points`, truncated; none when it is not finite or
// does not fit a bitmap.
std::optional<std::size_t> pixels(CGFloat points, CGFloat scale) {
    // 16.3 points at scale 2 give 32.6, so 32 pixels; 16384 points give 32768 and are refused. The
    // tests must precede the cast, as converting NaN or an out-of-range double to an integer is
    // undefined.
    const double p = points * scale;
    if (!std::isfinite(p) || p < 0 || p > kMaxPixels) return std::nullopt;
    return static_cast<std::size_t>(p);
}

}  // namespace

std::shared_ptr<NSImage> render(const NSImage& image, const std::shared_ptr<NSColor>& color) {
    auto copy = image.copy();
    if (!copy) return nullptr;
    // The fill colour belongs to the current drawing context, so focus is locked on the copy
    // before the colour is set.
    copy->lockFocus();
    if (color) color->setFill();
    NSRectFillUsingOperation({{0, 0}, image.size()}, NSCompositingOperation::sourceAtop);
    copy->unlockFocus();
    return copy;
}

std::shared_ptr<NSImage> resize(const NSImage& image, CGSize size) {
    auto empty = [&] { return NSImage::initWithSize(size); };
    if (image.size().width == 0 || image.size().height == 0 || size.width == 0 || size.height == 0) return empty();
    const auto screen = NSScreen::mainScreen();
    const CGFloat scale = screen ? screen->backingScaleFactor() : 1;

    auto data = image.TIFFRepresentation();
    if (!data) return empty();
    auto source = CGImageSourceCreateWithData(*data);
    if (!source) return empty();
    auto source0 = CGImageSourceCreateImageAtIndex(source, 0);
    if (!source0) return empty();

    auto width = pixels(size.width, scale), height = pixels(size.height, scale);
    if (!width || !height) return empty();
    auto context = CGBitmapContextCreate(nullptr, *width, *height, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                         kCGImageAlphaPremultipliedFirst);
    if (!context) return empty();
    context->draw(source0, CGRectMake(0, 0, static_cast<CGFloat>(*width), static_cast<CGFloat>(*height)));
    auto result = CGBitmapContextCreateImage(context);
    if (!result) return empty();
    // Passing `size` keeps points and pixels apart: 16 by 16 points at scale 2 hold 32 by 32
    // pixels.
    return NSImage::initWithCGImage(result, size);
}

}  // namespace zr

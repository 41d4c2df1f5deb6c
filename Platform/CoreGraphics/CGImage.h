#pragma once
// Bitmap images: premultiplied ARGB pixels (Cairo's ARGB32, native byte
// order) with their pixel size. Immutable once made.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "CoreGraphics/CGGeometry.h"

class CGImage {
public:
    // Takes over one reference to an ARGB32 image surface; null for any
    // other surface.
    static std::shared_ptr<CGImage> adopt(cairo_surface_t* surface);
    // A copy of the pixels of `surface`.
    static std::shared_ptr<CGImage> copyOf(cairo_surface_t* surface);
    // Decodes PNG bytes; null when they are not a PNG.
    static std::shared_ptr<CGImage> fromPNG(const std::uint8_t* bytes, std::size_t length);

    ~CGImage();
    CGImage(const CGImage&) = delete;
    CGImage& operator=(const CGImage&) = delete;

    std::size_t width() const;
    std::size_t height() const;
    cairo_surface_t* surface() const { return surface_; }
    // Premultiplied ARGB of one pixel (row 0 is the top row).
    std::uint32_t pixel(std::size_t x, std::size_t y) const;
    std::vector<std::uint8_t> pngData() const;
    bool writePNG(const std::string& path) const;
    // The part of the image inside `rect` (pixels, top-left origin).
    std::shared_ptr<CGImage> cropped(CGRect rect) const;

private:
    explicit CGImage(cairo_surface_t* surface) : surface_(surface) {}
    cairo_surface_t* surface_;
};

using CGImageRef = std::shared_ptr<CGImage>;

std::size_t CGImageGetWidth(const CGImageRef& image);
std::size_t CGImageGetHeight(const CGImageRef& image);
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect);

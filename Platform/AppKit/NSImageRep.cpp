/*
 * Decodes bytes into bitmap or SVG representations and draws a part of either into a Core Graphics
 * context. Both end in NSImageRep::drawInRect, which crops a bitmap and draws it; an SVG first
 * rasterises itself for the target's resolution and wraps the result in a temporary bitmap
 * representation. A bitmap's scale is not stored but follows from pixels over points. An SVG
 * representation owns its librsvg handle until it is destroyed.
 */
#include "AppKit/NSImageRep.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>

#include "ImageIO/CGImageSource.h"

void NSImageRep::drawInRect(CGContext& context, CGRect rect, CGRect from) const {
    CGSize s = size();
    if (s.width <= 0 || s.height <= 0) return;
    CGFloat scale = static_cast<CGFloat>(pixelsWide()) / s.width;
    CGImageRef image = CGImageAtScale(scale);
    if (!image) return;
    CGRect whole{{0, 0}, s};
    // What lies outside the image is cut off, and the remaining part is still stretched over the
    // full `rect`.
    from = CGRectIsEmpty(from) ? whole : CGRectIntersection(CGRectStandardize(from), whole);
    if (CGRectIsNull(from) || CGRectIsEmpty(from)) return;
    if (!CGRectEqualToRect(from, whole)) {
        // Pixel rows count from the top; points count from the bottom.
        CGFloat sx = static_cast<CGFloat>(image->width()) / s.width, sy = static_cast<CGFloat>(image->height()) / s.height;
        // For the lower half of a 32 x 32 point image with 64 x 64 pixels, `from` ends at y 16, so
        // the crop starts at row (32 - 16) * 2 = 32 and is 32 rows high.
        image = image->cropped({{from.origin.x * sx, (s.height - CGRectGetMaxY(from)) * sy},
                                {from.size.width * sx, from.size.height * sy}});
    }
    context.draw(image, rect);
}

NSBitmapImageRep::NSBitmapImageRep(CGImageRef image, std::optional<CGSize> size) : image_(std::move(image)) {
    // pixelsWide() and pixelsHigh() read image_, which is already set here; the parameter has been
    // moved from. A null image gives size zero.
    size_ = size.value_or(CGSize{static_cast<CGFloat>(pixelsWide()), static_cast<CGFloat>(pixelsHigh())});
}

std::shared_ptr<NSBitmapImageRep> NSBitmapImageRep::imageRepWithData(const NSData& data) {
    CGImageRef image = CGImage::fromPNG(data.bytes(), data.length());
    if (!image) image = CGImageSourceCreateImageAtIndex(CGImageSourceCreateWithData(data), 0);
    if (!image) return nullptr;
    return std::make_shared<NSBitmapImageRep>(image);
}

std::optional<NSData> NSBitmapImageRep::representationUsingType(NSBitmapImageFileType type) const {
    if (type != NSBitmapImageFileType::PNG) return std::nullopt;
    return NSData(image_->pngData());
}

// Takes over the caller's reference to the handle, which the destructor releases.
NSSVGImageRep::NSSVGImageRep(void* handle, CGSize size) : handle_(handle) { size_ = size; }
NSSVGImageRep::~NSSVGImageRep() { g_object_unref(static_cast<RsvgHandle*>(handle_)); }

std::shared_ptr<NSSVGImageRep> NSSVGImageRep::imageRepWithData(const NSData& data) {
    if (data.empty()) return nullptr;
    GError* error = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(data.bytes(), data.length(), &error);
    if (!h) {
        if (error) g_error_free(error);
        return nullptr;
    }
    // Must precede the size query: at 72 dpi a width of 1in comes out as 72, so the pixels librsvg
    // reports can serve as points.
    rsvg_handle_set_dpi(h, 72);
    gdouble w = 0, hgt = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hgt) || w <= 0 || hgt <= 0) {
        // A document without a size of its own: its view box decides.
        RsvgRectangle viewport{0, 0, 100, 100}, ink, logical;
        if (rsvg_handle_get_geometry_for_layer(h, nullptr, &viewport, &ink, &logical, nullptr)) {
            w = logical.width;
            hgt = logical.height;
        }
    }
    // Written as negations so that NaN is refused too. No representation owns the handle yet, so
    // it is released here.
    if (!(w > 0) || !(hgt > 0)) {
        g_object_unref(h);
        return nullptr;
    }
    return std::make_shared<NSSVGImageRep>(h, CGSize{w, hgt});
}

// The cap keeps the conversion to an integer in range for huge documents.
std::size_t NSSVGImageRep::pixelsWide() const { return static_cast<std::size_t>(std::ceil(std::min(size_.width, 1e9))); }
std::size_t NSSVGImageRep::pixelsHigh() const { return static_cast<std::size_t>(std::ceil(std::min(size_.height, 1e9))); }

CGImageRef NSSVGImageRep::CGImageAtScale(CGFloat scale) const {
    double dw = std::ceil(size_.width * scale), dh = std::ceil(size_.height * scale);
    // Cairo image surfaces go no further than 32767 pixels a side. NaN fails the test as well, and
    // both must be stopped before the casts to int.
    if (!(dw <= 32767) || !(dh <= 32767)) return nullptr;
    int w = std::max(1, static_cast<int>(dw)), h = std::max(1, static_cast<int>(dh));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(h)};
    rsvg_handle_render_document(static_cast<RsvgHandle*>(handle_), cr, &viewport, nullptr);
    cairo_destroy(cr);
    return CGImage::adopt(s);
}

void NSSVGImageRep::drawInRect(CGContext& context, CGRect rect, CGRect from) const {
    // Rasterise at the device resolution of the target, then draw as a bitmap.
    CGAffineTransform ctm = context.ctm();
    CGFloat deviceScale = std::max(std::hypot(ctm.a, ctm.b), std::hypot(ctm.c, ctm.d));
    // The larger ratio counts, so neither axis is short of pixels: a 20-point SVG drawn 40 points
    // wide and high at device scale 2 gets 4 pixels per point. The upper bound limits the bitmap's
    // size.
    CGFloat scale = std::clamp(deviceScale * std::max(rect.size.width / std::max(size_.width, 1e-9),
                                                      rect.size.height / std::max(size_.height, 1e-9)),
                               0.01, 64.0);
    // Given the SVG's point size, the bitmap reads `from` in the same units. When the raster would
    // be too large there is no bitmap and nothing is drawn.
    NSBitmapImageRep bitmap(CGImageAtScale(scale), size_);
    if (bitmap.CGImage()) bitmap.drawInRect(context, rect, from);
}

/*
 * Wraps Cairo image surfaces as shared images, decodes and encodes PNG, and cuts out parts. New
 * surfaces pass through adopt, the one place that constructs an image, so each image holds a valid
 * ARGB32 surface and owns one reference to it until destruction. Surfaces in another format are
 * first repainted by copyOf. Failures while making an image give a null pointer.
 */
#include "CoreGraphics/CGImage.h"

#include <cstring>
#include <string>

std::shared_ptr<CGImage> CGImage::adopt(cairo_surface_t* surface) {
    if (!surface) return nullptr;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        // The reference is released on rejection too, so a caller must not destroy a surface after
        // handing it over.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<CGImage>(new CGImage(surface));
}

std::shared_ptr<CGImage> CGImage::copyOf(cairo_surface_t* source) {
    if (!source) return nullptr;
    // Pending drawing is finished before the source is read. The source is only borrowed, so its
    // reference stays with the caller.
    cairo_surface_flush(source);
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, source, 0, 0);
    // The source operator replaces pixels, alpha included, instead of blending them over the new
    // surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return adopt(copy);
}

namespace {

struct ByteReader {
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t offset = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<ByteReader*>(closure);
    // The offset never passes the length, so this subtraction cannot wrap, whereas adding the
    // request to the offset could. A short read is an error, not a partial copy.
    if (r->length - r->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes + r->offset, length);
    r->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::shared_ptr<CGImage> CGImage::fromPNG(const std::uint8_t* bytes, std::size_t length) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Input without the signature is refused before Cairo is asked to decode it.
    if (!bytes || length < 8 || std::memcmp(bytes, signature, 8) != 0) return nullptr;
    ByteReader reader{bytes, length};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return adopt(s);
    // Cairo can decode a PNG without alpha to a format other than ARGB32, so it is converted here;
    // copyOf takes no ownership, hence the separate destroy.
    auto image = copyOf(s);
    cairo_surface_destroy(s);
    return image;
}

CGImage::~CGImage() { cairo_surface_destroy(surface_); }

std::size_t CGImage::width() const { return static_cast<std::size_t>(cairo_image_surface_get_width(surface_)); }
std::size_t CGImage::height() const { return static_cast<std::size_t>(cairo_image_surface_get_height(surface_)); }

std::uint32_t CGImage::pixel(std::size_t x, std::size_t y) const {
    // Outside the image the result is 0, the same value as a fully transparent pixel.
    if (x >= width() || y >= height()) return 0;
    cairo_surface_flush(surface_);
    // Rows are stepped by the stride, which may exceed four bytes times the width.
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
    std::uint32_t value;
    std::memcpy(&value, row + 4 * x, 4);
    return value;
}

std::vector<std::uint8_t> CGImage::pngData() const {
    std::vector<std::uint8_t> out;
    cairo_surface_write_to_png_stream(surface_, appendBytes, &out);
    return out;
}

bool CGImage::writePNG(const std::string& path) const {
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<CGImage> CGImage::cropped(CGRect rect) const {
    CGRect bounds = CGRectMake(0, 0, static_cast<CGFloat>(width()), static_cast<CGFloat>(height()));
    // Clipping comes before rounding, and the bounds are whole numbers, so rounding outwards
    // cannot leave the image. A span of 1.5 to 3.2 becomes 1 to 4, three pixels.
    CGRect r = CGRectIntegral(CGRectIntersection(CGRectStandardize(rect), bounds));
    if (CGRectIsNull(r) || CGRectIsEmpty(r)) return nullptr;
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(r.size.width),
                                                      static_cast<int>(r.size.height));
    cairo_t* cr = cairo_create(out);
    // The negative offset brings the crop's top-left pixel to 0, 0 of the new surface.
    cairo_set_source_surface(cr, surface_, -r.origin.x, -r.origin.y);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return adopt(out);
}

std::size_t CGImageGetWidth(const CGImageRef& image) { return image ? image->width() : 0; }
std::size_t CGImageGetHeight(const CGImageRef& image) { return image ? image->height() : 0; }
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect) {
    return image ? image->cropped(rect) : nullptr;
}

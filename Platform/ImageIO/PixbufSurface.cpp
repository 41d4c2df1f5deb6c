/*
 * Converts between gdk-pixbuf rows, whose colour bytes are independent of alpha, and Cairo's
 * 32-bit ARGB words, whose colours are already multiplied by it, and runs encoded bytes through a
 * pixbuf loader. Each function returns a new object for the caller to release, or null on failure.
 * Surfaces are flushed before their memory is used directly and marked dirty after it is written,
 * so that Cairo's own view of them stays in step.
 */
#include "ImageIO/PixbufSurface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pb) {
    if (!pb) return nullptr;
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    bool alpha = gdk_pixbuf_get_has_alpha(pb);
    if (gdk_pixbuf_get_bits_per_sample(pb) != 8 || channels < 3) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo reports failure through an error surface, not a null pointer, so the status has to be
    // asked.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    unsigned char* dst = cairo_image_surface_get_data(s);
    int dstStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // Rows may be padded, so each is found by its stride; the ptrdiff_t product keeps the
        // offset of a large image from overflowing int.
        const guchar* in = src + static_cast<std::ptrdiff_t>(y) * stride;
        auto* out = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstStride);
        for (int x = 0; x < w; ++x, in += channels) {
            std::uint32_t a = alpha ? in[3] : 255;
            // Adding 127 rounds to the nearest value: colour 201 at alpha 128 is 25728 / 255 =
            // 100.9 and becomes 101, where plain division would give 100.
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

GdkPixbuf* pixbufFromSurface(cairo_surface_t* s) {
    if (!s || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return nullptr;
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    if (!pb) return nullptr;
    const unsigned char* src = cairo_image_surface_get_data(s);
    int srcStride = cairo_image_surface_get_stride(s), stride = gdk_pixbuf_get_rowstride(pb);
    guchar* dst = gdk_pixbuf_get_pixels(pb);
    for (int y = 0; y < h; ++y) {
        auto* in = reinterpret_cast<const std::uint32_t*>(src + static_cast<std::ptrdiff_t>(y) * srcStride);
        guchar* out = dst + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x, out += 4) {
            std::uint32_t p = in[x], a = p >> 24;
            // Reverses the multiplication with rounding: 101 at alpha 128 gives (25755 + 64) / 128
            // = 201. Alpha 0 holds no colour to recover and would divide by zero, and the cap
            // keeps a colour larger than its alpha within a byte.
            auto straight = [a](std::uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
            out[0] = static_cast<guchar>(straight((p >> 16) & 0xFF));
            out[1] = static_cast<guchar>(straight((p >> 8) & 0xFF));
            out[2] = static_cast<guchar>(straight(p & 0xFF));
            out[3] = static_cast<guchar>(a);
        }
    }
    return pb;
}

GdkPixbufLoader* loaderWithBytes(const unsigned char* bytes, std::size_t length, const char* type) {
    GdkPixbufLoader* loader = type ? gdk_pixbuf_loader_new_with_type(type, nullptr) : gdk_pixbuf_loader_new();
    if (!loader) return nullptr;
    GError* error = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, bytes, length, &error);
    // The close call stands left of && so that it runs even after a failed write, as a loader must
    // be closed before its last reference goes. The error slot is passed only while it is still
    // empty, because GLib expects an unset one.
    ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
    if (error) g_error_free(error);
    if (ok) return loader;
    g_object_unref(loader);
    return nullptr;
}

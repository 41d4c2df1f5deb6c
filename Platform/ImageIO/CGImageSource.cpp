/*
 * Turns encoded image bytes into full-size images and thumbnails. createWithData tries the
 * animated PNG parser first and otherwise keeps gdk-pixbuf's animation, so an Impl holds one or
 * the other and its frame method hides which. Both image getters fetch a frame as a pixbuf,
 * convert it to a Cairo surface and release the pixbuf; a thumbnail is turned and scaled in
 * between. The free functions at the end are thin wrappers that answer a null source with zero or
 * null.
 */
#include "ImageIO/CGImageSource.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/NSDataFile.h"
#include "ImageIO/AnimatedPNG.h"
#include "ImageIO/PixbufSurface.h"

namespace {

// A null pixbuf gives a null image, which lets callers pass on a failed decode or scaling without
// checking first.
CGImageRef imageFromPixbuf(GdkPixbuf* pb) {
    cairo_surface_t* s = surfaceFromPixbuf(pb);
    return s ? CGImage::adopt(s) : nullptr;
}

}  // namespace

struct CGImageSource::Impl {
    GdkPixbufAnimation* animation = nullptr;
    // Animated PNGs, whose frames the PNG loader does not see.
    std::unique_ptr<AnimatedPNG> png;
    ~Impl() {
        if (animation) g_object_unref(animation);
    }

    // The frame as the animation shows it after `index` frame delays; a new
    // reference.
    GdkPixbuf* frame(std::size_t index) const {
        if (png) return png->frame(index);
        if (gdk_pixbuf_animation_is_static_image(animation)) {
            if (index != 0) return nullptr;
            GdkPixbuf* pb = gdk_pixbuf_animation_get_static_image(animation);
            // The static image belongs to the animation; the added reference lets callers unref
            // the result the same way on each path.
            return pb ? GDK_PIXBUF(g_object_ref(pb)) : nullptr;
        }
        // gdk-pixbuf steps animations by time; walk the frame delays.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        GTimeVal t{0, 0};
        // The clock starts at zero, not at the present, so the position depends on the delays
        // alone: after delays of 100 ms and 50 ms, index 2 is asked for at 150000 microseconds.
        // Each call walks from the start again, so later frames cost more.
        GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(animation, &t);
        for (std::size_t i = 0; i < index; ++i) {
            int delay = gdk_pixbuf_animation_iter_get_delay_time(it);
            // A negative delay means the current picture stays for good, so there is nothing
            // further to step to.
            if (delay < 0) break;
            g_time_val_add(&t, static_cast<glong>(delay) * 1000);
            gdk_pixbuf_animation_iter_advance(it, &t);
        }
#pragma GCC diagnostic pop
        GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(it);
        // The iterator owns its pixbuf and may reuse it, so the pixels are copied before the
        // iterator is released.
        GdkPixbuf* copy = pb ? gdk_pixbuf_copy(pb) : nullptr;
        g_object_unref(it);
        return copy;
    }
};

// Walks the block structure without decompressing pixels. A truncated or unknown block ends the
// walk, and the images completed before it still count.
std::size_t CGImageSourceCountGIFFrames(const std::uint8_t* b, std::size_t n) {
    if (n < 13 || std::memcmp(b, "GIF8", 4) != 0) return 0;
    std::size_t pos = 13;
    // The top bit announces a global colour table and the low three bits give its size: a value of
    // 7 means 256 entries of 3 bytes, so the blocks start at 13 + 768 = 781.
    if (b[10] & 0x80) pos += 3u * (1u << ((b[10] & 7) + 1));
    // Sub-blocks are a length byte and that many bytes, ended by a zero length. False means the
    // data ran out before that end; pos may then lie past n.
    auto skipSubBlocks = [&]() {
        while (pos < n) {
            std::size_t len = b[pos++];
            if (len == 0) return true;
            pos += len;
        }
        return false;
    };
    std::size_t frames = 0;
    while (pos < n) {
        std::uint8_t tag = b[pos++];
        if (tag == 0x3B) break;  // trailer
        if (tag == 0x21) {       // extension: label, then sub-blocks
            if (++pos > n || !skipSubBlocks()) break;
        } else if (tag == 0x2C) {  // image descriptor
            if (pos + 9 > n) break;
            std::uint8_t flags = b[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += 3u * (1u << ((flags & 7) + 1));
            if (++pos > n || !skipSubBlocks()) break;  // LZW minimum code size, data
            ++frames;
        } else {
            break;
        }
    }
    return frames;
}

std::shared_ptr<CGImageSource> CGImageSource::createWithData(const NSData& data) {
    if (data.empty()) return nullptr;
    if (auto png = AnimatedPNG::parse(data.bytes(), data.length())) {
        std::shared_ptr<CGImageSource> source(new CGImageSource());
        source->impl_ = std::make_unique<Impl>();
        // Read before the move below leaves png empty.
        source->frameCount_ = png->frameCount();
        source->impl_->png = std::move(png);
        return source;
    }
    GdkPixbufLoader* loader = loaderWithBytes(data.bytes(), data.length());
    if (!loader) return nullptr;
    GdkPixbufAnimation* anim = gdk_pixbuf_loader_get_animation(loader);
    // The loader owns the animation, so it needs its own reference to outlive the loader.
    if (anim) g_object_ref(anim);
    g_object_unref(loader);
    if (!anim) return nullptr;
    std::shared_ptr<CGImageSource> source(new CGImageSource());
    source->impl_ = std::make_unique<Impl>();
    source->impl_->animation = anim;
    std::size_t gifFrames = CGImageSourceCountGIFFrames(data.bytes(), data.length());
    // The GIF count matters only when gdk-pixbuf itself sees an animation. For an animation in
    // another format it is 0 and is raised to 1, which keeps index 0 reachable.
    source->frameCount_ = gdk_pixbuf_animation_is_static_image(anim) ? 1 : std::max<std::size_t>(gifFrames, 1);
    return source;
}

CGImageSource::~CGImageSource() = default;

CGImageRef CGImageSource::imageAtIndex(std::size_t index) const {
    if (index >= frameCount_) return nullptr;
    GdkPixbuf* pb = impl_->frame(index);
    auto image = imageFromPixbuf(pb);
    if (pb) g_object_unref(pb);
    return image;
}

CGImageRef CGImageSource::thumbnailAtIndex(std::size_t index, const CGImageSourceOptions& o) const {
    if (index >= frameCount_) return nullptr;
    GdkPixbuf* pb = impl_->frame(index);
    if (!pb) return nullptr;
    // Done before the sides are measured, because a quarter turn swaps width and height.
    if (o.createThumbnailWithTransform) {
        GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pb);
        g_object_unref(pb);
        pb = oriented;
    }
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    std::size_t longer = static_cast<std::size_t>(std::max(w, h));
    if (o.thumbnailMaxPixelSize && *o.thumbnailMaxPixelSize > 0 && longer > *o.thumbnailMaxPixelSize) {
        // One factor serves both sides, so the proportions hold: 4000 x 3000 with a limit of 200
        // gives k = 0.05 and 200 x 150. For 4000 x 5 the height rounds to 0 and is raised to 1.
        // Images already within the limit are not enlarged.
        double k = static_cast<double>(*o.thumbnailMaxPixelSize) / static_cast<double>(longer);
        int tw = std::max(1, static_cast<int>(std::lround(w * k)));
        int th = std::max(1, static_cast<int>(std::lround(h * k)));
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pb, tw, th, GDK_INTERP_HYPER);
        g_object_unref(pb);
        pb = scaled;
    }
    auto image = imageFromPixbuf(pb);
    if (pb) g_object_unref(pb);
    return image;
}

CGImageSourceRef CGImageSourceCreateWithData(const NSData& data, const CGImageSourceOptions&) {
    return CGImageSource::createWithData(data);
}

CGImageSourceRef CGImageSourceCreateWithURL(const NSURLPtr& url, const CGImageSourceOptions&) {
    auto data = NSDataFile::dataWithContentsOfURL(url);
    return data ? CGImageSource::createWithData(*data) : nullptr;
}

std::size_t CGImageSourceGetCount(const CGImageSourceRef& s) { return s ? s->count() : 0; }

CGImageRef CGImageSourceCreateImageAtIndex(const CGImageSourceRef& s, std::size_t index, const CGImageSourceOptions&) {
    return s ? s->imageAtIndex(index) : nullptr;
}

CGImageRef CGImageSourceCreateThumbnailAtIndex(const CGImageSourceRef& s, std::size_t index,
                                               const CGImageSourceOptions& o) {
    if (!s || !(o.createThumbnailFromImageAlways || o.createThumbnailFromImageIfAbsent)) return nullptr;
    return s->thumbnailAtIndex(index, o);
}

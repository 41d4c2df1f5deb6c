/*
 * Splits an animated PNG into frames and plays them onto one canvas. parse walks the chunks once,
 * keeping each frame's rectangle, disposal and blend codes and compressed data; decode wraps one
 * frame's data in a still PNG for gdk-pixbuf, and drawNext composites the result. frame calls
 * drawNext until the wanted index has been drawn. canvas_, saved_ and drawn_ have to change
 * together, because drawn_ tells which frame's disposal is still due.
 */
#include "ImageIO/AnimatedPNG.h"

#include <zlib.h>

#include <cstring>

#include "ImageIO/PixbufSurface.h"

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Canvases beyond this side are left to the plain decoder (Cairo's limit).
constexpr std::uint32_t kMaxSide = 32767;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void putBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The length field counts the data alone but the CRC covers type and data, which is why start is
// taken after the length is written. An empty chunk such as IEND comes to 12 bytes.
void putChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t length) {
    putBE32(out, static_cast<std::uint32_t>(length));
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (length) out.insert(out.end(), data, data + length);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    putBE32(out, static_cast<std::uint32_t>(crc));
}

bool isType(const std::uint8_t* p, const char* type) { return std::memcmp(p, type, 4) == 0; }

}  // namespace

std::unique_ptr<AnimatedPNG> AnimatedPNG::parse(const std::uint8_t* b, std::size_t n) {
    // The 25 bytes after the signature are one whole IHDR chunk: 4 of length, 4 of type, 13 of
    // data and 4 of CRC.
    if (!b || n < 8 + 25 || std::memcmp(b, kSignature, 8) != 0) return nullptr;
    std::unique_ptr<AnimatedPNG> png(new AnimatedPNG());
    bool animated = false, seenData = false;
    Frame* current = nullptr;
    std::size_t pos = 8;
    for (bool first = true; pos + 12 <= n; first = false) {
        std::uint32_t length = be32(b + pos);
        const std::uint8_t* type = b + pos + 4;
        // The loop condition guarantees n - pos is at least 12, so the subtraction cannot wrap.
        // With n = 100 and pos = 50, a chunk may hold at most 38 bytes of data.
        if (length > n - pos - 12) return nullptr;
        const std::uint8_t* data = b + pos + 8;
        std::size_t whole = std::size_t{length} + 12;
        // Requires IHDR as the first chunk and refuses a second one later, so header_ and the
        // canvas size are set before any frame is checked against them.
        if (first != isType(type, "IHDR")) return nullptr;
        if (isType(type, "IHDR")) {
            if (length != 13) return nullptr;
            png->width_ = be32(data);
            png->height_ = be32(data + 4);
            if (png->width_ == 0 || png->height_ == 0 || png->width_ > kMaxSide || png->height_ > kMaxSide)
                return nullptr;
            png->header_.assign(data, data + 13);
        } else if (isType(type, "acTL")) {
            if (length != 8 || seenData) return nullptr;
            animated = true;
        } else if (isType(type, "fcTL")) {
            if (length != 26) return nullptr;
            Frame f;
            f.width = be32(data + 4);
            f.height = be32(data + 8);
            f.x = be32(data + 12);
            f.y = be32(data + 16);
            f.dispose = data[24];
            f.blend = data[25];
            // The sums are made in 64 bits: x = 0xFFFFFFFF with width 2 would wrap to 1 in 32 bits
            // and pass, but here it is 4294967297 and is refused.
            if (f.width == 0 || f.height == 0 || std::uint64_t{f.x} + f.width > png->width_ ||
                std::uint64_t{f.y} + f.height > png->height_ || f.dispose > 2 || f.blend > 1)
                return nullptr;
            png->frames_.push_back(std::move(f));
            // push_back may move the frames in memory, so the pointer is taken afresh after each
            // insertion.
            current = &png->frames_.back();
        } else if (isType(type, "IDAT")) {
            // The default image is the first frame only when a frame
            // control chunk came before it.
            if (current && png->frames_.size() == 1) current->data.insert(current->data.end(), data, data + length);
            seenData = true;
        } else if (isType(type, "fdAT")) {
            if (length < 4) return nullptr;
            // Leaving out the four-byte sequence number gives the same kind of bytes an IDAT
            // holds, so both chunk types can feed one buffer.
            if (current) current->data.insert(current->data.end(), data + 4, data + length);
        } else if (isType(type, "IEND")) {
            break;
        } else if (!seenData) {
            // Copied with length and CRC so that decode can paste the chunks in unchanged. Those
            // that come after the first IDAT are not kept.
            png->sharedChunks_.insert(png->sharedChunks_.end(), b + pos, b + pos + whole);
        }
        pos += whole;
    }
    if (!animated) return nullptr;
    // A frame control chunk with no data after it yields no frame, so the count can be lower than
    // the number of such chunks. current may dangle from here on and is not used again.
    std::erase_if(png->frames_, [](const Frame& f) { return f.data.empty(); });
    if (png->frames_.empty()) return nullptr;
    return png;
}

AnimatedPNG::~AnimatedPNG() {
    if (canvas_) cairo_surface_destroy(canvas_);
    if (saved_) cairo_surface_destroy(saved_);
}

GdkPixbuf* AnimatedPNG::decode(const Frame& f) const {
    std::vector<std::uint8_t> file(kSignature, kSignature + 8);
    // Only the width and height are replaced. The other five header bytes, among them bit depth
    // and colour type, stay as in the file because the frame's data was compressed under them.
    std::vector<std::uint8_t> header = header_;
    header[0] = static_cast<std::uint8_t>(f.width >> 24);
    header[1] = static_cast<std::uint8_t>(f.width >> 16);
    header[2] = static_cast<std::uint8_t>(f.width >> 8);
    header[3] = static_cast<std::uint8_t>(f.width);
    header[4] = static_cast<std::uint8_t>(f.height >> 24);
    header[5] = static_cast<std::uint8_t>(f.height >> 16);
    header[6] = static_cast<std::uint8_t>(f.height >> 8);
    header[7] = static_cast<std::uint8_t>(f.height);
    putChunk(file, "IHDR", header.data(), header.size());
    file.insert(file.end(), sharedChunks_.begin(), sharedChunks_.end());
    putChunk(file, "IDAT", f.data.data(), f.data.size());
    putChunk(file, "IEND", nullptr, 0);

    GdkPixbufLoader* loader = loaderWithBytes(file.data(), file.size(), "png");
    if (!loader) return nullptr;
    GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixbuf belongs to the loader, so a reference is taken before the loader is released.
    if (pb) g_object_ref(pb);
    g_object_unref(loader);
    return pb;
}

// Disposal of the previous frame waits until the next one is drawn, so that frame can return the
// canvas with the previous frame still showing. The order is fixed: dispose, drop the old copy,
// save a new one if needed, then draw.
bool AnimatedPNG::drawNext() {
    if (drawn_ >= frames_.size()) return false;
    if (!canvas_) {
        canvas_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width_), static_cast<int>(height_));
        if (cairo_surface_status(canvas_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(canvas_);
            canvas_ = nullptr;
            return false;
        }
    }
    cairo_t* cr = cairo_create(canvas_);
    // What the previous frame leaves behind.
    if (drawn_ > 0) {
        const Frame& prev = frames_[drawn_ - 1];
        if (prev.dispose == 1 || (prev.dispose == 2 && !saved_)) {
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_rectangle(cr, prev.x, prev.y, prev.width, prev.height);
            cairo_fill(cr);
            cairo_restore(cr);
        } else if (prev.dispose == 2) {
            cairo_save(cr);
            // SOURCE also brings back transparent pixels; painting with OVER would leave the old
            // frame visible wherever the saved copy is clear.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, saved_, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
    }
    // Dropped whichever disposal ran, so a copy that exists at the next call belongs to the frame
    // drawn in this one.
    if (saved_) {
        cairo_surface_destroy(saved_);
        saved_ = nullptr;
    }
    const Frame& f = frames_[drawn_];
    // Disposing back to before the first frame means clearing, which needs
    // no copy.
    if (f.dispose == 2 && drawn_ > 0) {
        saved_ = cairo_surface_create_similar_image(canvas_, CAIRO_FORMAT_ARGB32, static_cast<int>(width_),
                                                    static_cast<int>(height_));
        cairo_t* copy = cairo_create(saved_);
        cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(copy, canvas_, 0, 0);
        cairo_paint(copy);
        cairo_destroy(copy);
    }
    GdkPixbuf* pb = decode(f);
    cairo_surface_t* image = surfaceFromPixbuf(pb);
    if (pb) g_object_unref(pb);
    if (image) {
        // cairo_paint reaches the whole clip, and with SOURCE the area outside the image would be
        // made transparent, so painting is held to the frame's rectangle.
        cairo_rectangle(cr, f.x, f.y, f.width, f.height);
        cairo_clip(cr);
        cairo_set_operator(cr, f.blend == 0 ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
        cairo_set_source_surface(cr, image, f.x, f.y);
        cairo_paint(cr);
        cairo_surface_destroy(image);
    }
    cairo_destroy(cr);
    // Counted even when decoding failed, so one bad frame does not keep frame from reaching the
    // later ones.
    ++drawn_;
    return true;
}

GdkPixbuf* AnimatedPNG::frame(std::size_t index) {
    if (index >= frames_.size()) return nullptr;
    // With drawn_ at 4, frame 3 is on the canvas: asking for 3 draws nothing, asking for 4 draws
    // one more, and asking for 1 starts over because 4 > 2.
    if (drawn_ > index + 1) {
        // Going back: start again from an empty canvas.
        if (canvas_) cairo_surface_destroy(canvas_);
        if (saved_) cairo_surface_destroy(saved_);
        canvas_ = saved_ = nullptr;
        drawn_ = 0;
    }
    while (drawn_ <= index)
        if (!drawNext()) return nullptr;
    return pixbufFromSurface(canvas_);
}

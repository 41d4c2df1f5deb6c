/*
 * Builds small animated GIF and PNG files in memory, with pixels known in advance, so that the
 * icon tests need no image files of their own. The GIF is written byte by byte with its own bit
 * packing. For the animated PNG, cairo encodes each frame as a plain PNG, which is taken apart and
 * wrapped again in animation chunks. The writer for these is begun once with the first frame's
 * header and the frame count, then given that many frames, then ended. One sequence number runs
 * through its control and data chunks, so their order matters.
 */
#include "IconFiles.h"

#include <cairo.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

namespace zrtest {
namespace {

// --- GIF: 2-bit codes through an LZW stream that starts over every two
// pixels, so the code width never grows.

struct BitWriter {
    std::vector<std::uint8_t> bytes;
    // Holds the bits that do not yet fill a byte, the oldest one lowest.
    std::uint32_t acc = 0;
    int bits = 0;
    // Packs codes from the lowest bit up, as GIF wants. The 3-bit codes 4, 1 and 0 give 4 + (1 <<
    // 3) = 12, so byte 0x0C goes out and one bit waits. A code must fit its width, or its upper
    // bits would run into the next one.
    void put(std::uint32_t code, int width) {
        acc |= code << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(static_cast<std::uint8_t>(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    // Pads the last byte with zero bits; adds nothing when the codes ended on a byte boundary.
    void flush() {
        if (bits > 0) bytes.push_back(static_cast<std::uint8_t>(acc & 0xFF));
        acc = 0;
        bits = 0;
    }
};

// Low byte first, the GIF order: 300 becomes 2C 01.
void put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

// High byte first, the order PNG uses for its numbers.
void put32BE(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// The length counts the data alone, while the checksum covers type and data; that is why the start
// is taken after the length has been written.
void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32BE(out, static_cast<std::uint32_t>(data.size()));
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32BE(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// Cairo hands over the PNG in pieces, so this appends to the vector passed as closure.
cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

struct PNGParts {
    std::vector<std::uint8_t> header, data;
};

// Cairo's PNG of a surface, split into its header and its image data.
PNGParts encode(cairo_surface_t* s) {
    std::vector<std::uint8_t> png;
    cairo_surface_write_to_png_stream(s, collect, &png);
    PNGParts parts;
    // Skips the 8-byte signature, then steps from chunk to chunk. 12 is the size of an empty
    // chunk: length, type and checksum, 4 bytes each.
    for (std::size_t pos = 8; pos + 12 <= png.size();) {
        std::uint32_t len = (std::uint32_t{png[pos]} << 24) | (std::uint32_t{png[pos + 1]} << 16) |
                            (std::uint32_t{png[pos + 2]} << 8) | png[pos + 3];
        const char* type = reinterpret_cast<const char*>(&png[pos + 4]);
        const std::uint8_t* body = &png[pos + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) parts.header.assign(body, body + len);
        // Image data may be split over several chunks; joined in order, they form one compressed
        // stream.
        if (std::memcmp(type, "IDAT", 4) == 0) parts.data.insert(parts.data.end(), body, body + len);
        pos += len + 12;
    }
    return parts;
}

std::vector<std::uint8_t> frameControl(std::uint32_t& seq, int w, int h, int x, int y, std::uint8_t dispose,
                                       std::uint8_t blend) {
    std::vector<std::uint8_t> fc;
    put32BE(fc, seq++);
    put32BE(fc, static_cast<std::uint32_t>(w));
    put32BE(fc, static_cast<std::uint32_t>(h));
    put32BE(fc, static_cast<std::uint32_t>(x));
    put32BE(fc, static_cast<std::uint32_t>(y));
    // The delay is 1/30 of a second, as two 16-bit numbers; dispose and blend follow.
    fc.insert(fc.end(), {0, 1, 0, 30, dispose, blend});
    return fc;
}

struct APNGWriter {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint32_t seq = 0;
    int frames = 0;
    // The first frame's header stands for the whole file, so all frames must share its pixel
    // format. The count must match the number of frames added later. The 0 after it means endless
    // looping.
    void begin(const PNGParts& first, int count) {
        putChunk(out, "IHDR", first.header);
        std::vector<std::uint8_t> ac;
        put32BE(ac, static_cast<std::uint32_t>(count));
        put32BE(ac, 0);
        putChunk(out, "acTL", ac);
    }
    void frame(const PNGParts& p, int w, int h, int x, int y, std::uint8_t dispose, std::uint8_t blend) {
        putChunk(out, "fcTL", frameControl(seq, w, h, x, y, dispose, blend));
        // The first frame's data goes into an ordinary image chunk without a sequence number.
        // Later data chunks begin with one. Three frames thus number their chunks: control 0,
        // control 1, data 2, control 3, data 4.
        if (frames++ == 0) {
            putChunk(out, "IDAT", p.data);
        } else {
            std::vector<std::uint8_t> fd;
            put32BE(fd, seq++);
            fd.insert(fd.end(), p.data.begin(), p.data.end());
            putChunk(out, "fdAT", fd);
        }
    }
    std::vector<std::uint8_t> end() {
        putChunk(out, "IEND", {});
        return out;
    }
};

// A new surface starts out clear, so just column k becomes opaque. The caller destroys the
// surface.
cairo_surface_t* stripFrame(int k, int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_rectangle(cr, k, 0, 1, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* solid(int w, int h, double r, double g, double b, double a) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

}  // namespace

// Frame k is white in column k and clear elsewhere, so there should be no more frames than
// columns.
std::vector<std::uint8_t> makeStripGIF(int frames, int width, int height) {
    std::vector<std::uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
    put16(out, width);
    put16(out, height);
    out.insert(out.end(), {0x81, 0, 0});  // global table of 4 colours
    // Entry 0 is black and serves as the clear colour, entry 1 is white, and the last two merely
    // fill the table.
    out.insert(out.end(), {0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0});
    out.insert(out.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
    for (int k = 0; k < frames; ++k) {
        // Restore to the background after each frame; colour 0 is clear.
        out.insert(out.end(), {0x21, 0xF9, 4, 0x09, 3, 0, 0, 0});
        out.push_back(0x2C);
        put16(out, 0);
        put16(out, 0);
        put16(out, width);
        put16(out, height);
        out.push_back(0);
        out.push_back(2);  // minimum code size
        BitWriter bits;
        int n = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // With 2-bit colours, code 4 clears the table and 5 ends the stream. Two pixels
                // after a clear add at most entry 6, short of the 8 at which codes would need four
                // bits.
                if (n++ % 2 == 0) bits.put(4, 3);  // clear
                bits.put(x == k ? 1u : 0u, 3);
            }
        bits.put(5, 3);  // end
        bits.flush();
        // GIF stores the stream in blocks of at most 255 bytes, each led by its length; the zero
        // written after the loop ends the list.
        for (std::size_t i = 0; i < bits.bytes.size(); i += 255) {
            std::size_t len = std::min<std::size_t>(255, bits.bytes.size() - i);
            out.push_back(static_cast<std::uint8_t>(len));
            out.insert(out.end(), bits.bytes.begin() + static_cast<long>(i), bits.bytes.begin() + static_cast<long>(i + len));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

std::vector<std::uint8_t> makeStripAPNG(int frames, int width, int height) {
    APNGWriter w;
    for (int k = 0; k < frames; ++k) {
        cairo_surface_t* s = stripFrame(k, width, height);
        PNGParts p = encode(s);
        cairo_surface_destroy(s);
        if (k == 0) w.begin(p, frames);
        // Dispose 0 and blend 0: a frame covers the whole canvas and replaces the one before it.
        w.frame(p, width, height, 0, 0, 0, 0);
    }
    return w.end();
}

std::vector<std::uint8_t> makeOverlayAPNG(int size, std::uint8_t dispose, std::uint8_t blend) {
    APNGWriter w;
    cairo_surface_t* red = solid(size, size, 1, 0, 0, 1);
    // One clear pixel, so that every frame's PNG has an alpha channel
    // (an opaque surface is written without one).
    {
        cairo_t* cr = cairo_create(red);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(cr, size - 1, size - 1, 1, 1);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    cairo_surface_t* blue = solid(size / 2, size / 2, 0, 0, 1, 0.5);
    // Drawn over the pixel cleared above, this changes nothing, so the third frame shows what the
    // second one's dispose left.
    cairo_surface_t* none = solid(1, 1, 0, 0, 0, 0);
    PNGParts r = encode(red), b = encode(blue), n = encode(none);
    w.begin(r, 3);
    w.frame(r, size, size, 0, 0, 0, 0);
    w.frame(b, size / 2, size / 2, 0, 0, dispose, blend);
    w.frame(n, 1, 1, size - 1, size - 1, 0, 1);
    for (auto* s : {red, blue, none}) cairo_surface_destroy(s);
    return w.end();
}

// Returns false when the file could not be opened or the write failed.
bool writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace zrtest

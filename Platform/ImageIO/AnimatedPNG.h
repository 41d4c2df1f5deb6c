#pragma once
// Animated PNG files: the frames that the file's frame-control chunks
// describe, each composited onto the canvas as a viewer shows it (blend
// over or replace, then dispose to nothing, to clear or back to before).
// The PNG decoder reads only the default image of such a file, so each
// frame is handed to it as a PNG of its own. Frames are made in order and
// the canvas is kept, so walking the frames forwards decodes each once.
// One thread at a time.

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class AnimatedPNG {
public:
    // None when the bytes are not a PNG with a well-formed animation
    // control chunk and at least one complete frame lying inside the canvas.
    static std::unique_ptr<AnimatedPNG> parse(const std::uint8_t* bytes, std::size_t length);
    ~AnimatedPNG();
    AnimatedPNG(const AnimatedPNG&) = delete;
    AnimatedPNG& operator=(const AnimatedPNG&) = delete;

    std::size_t frameCount() const { return frames_.size(); }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // The canvas once frame `index` was drawn, as a new non-premultiplied
    // RGBA pixbuf; null past the last frame or when the canvas cannot be
    // made. A frame whose data does not decode leaves the canvas as it was.
    GdkPixbuf* frame(std::size_t index);

private:
    struct Frame {
        std::uint32_t width = 0, height = 0, x = 0, y = 0;
        std::uint8_t dispose = 0, blend = 0;
        std::vector<std::uint8_t> data;  // the frame's compressed image data
    };
    AnimatedPNG() = default;
    bool drawNext();
    GdkPixbuf* decode(const Frame& f) const;

    std::uint32_t width_ = 0, height_ = 0;
    std::vector<std::uint8_t> header_;  // IHDR body of the file
    // Chunks between IHDR and the image data that every frame needs
    // (palette, transparency, colour space), whole with length and CRC.
    std::vector<std::uint8_t> sharedChunks_;
    std::vector<Frame> frames_;
    cairo_surface_t* canvas_ = nullptr;
    cairo_surface_t* saved_ = nullptr;  // the canvas before a frame that disposes back
    std::size_t drawn_ = 0;             // frames drawn onto the canvas so far
};

#pragma once
// Image files decoded through gdk-pixbuf: every format it reads, with all
// frames of an animated GIF or an animated PNG (each composited as it is
// shown), thumbnails
// no larger than a given size and the EXIF orientation applied on request.
// A source may be used from any one thread at a time.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSData.h"
#include "Foundation/NSURL.h"

struct CGImageSourceOptions {
    // kCGImageSourceShouldCache, kCGImageSourceShouldCacheImmediately and
    // kCGImageSourceShouldAllowFloat change nothing here: frames are always
    // decoded on request into 8-bit ARGB.
    bool shouldCache = true;
    bool shouldCacheImmediately = false;
    bool shouldAllowFloat = false;
    // kCGImageSourceCreateThumbnailFromImageAlways / …IfAbsent: files carry
    // no separate thumbnails here, so either makes one from the image.
    bool createThumbnailFromImageAlways = false;
    bool createThumbnailFromImageIfAbsent = false;
    // kCGImageSourceCreateThumbnailWithTransform: apply the EXIF orientation.
    bool createThumbnailWithTransform = false;
    // kCGImageSourceThumbnailMaxPixelSize; none: the image's own size.
    std::optional<std::size_t> thumbnailMaxPixelSize;
};

class CGImageSource {
public:
    // Null when no loader recognises the bytes.
    static std::shared_ptr<CGImageSource> createWithData(const NSData& data);
    ~CGImageSource();
    CGImageSource(const CGImageSource&) = delete;
    CGImageSource& operator=(const CGImageSource&) = delete;

    std::size_t count() const { return frameCount_; }
    // The frame at `index` at its full size; null past the last frame.
    CGImageRef imageAtIndex(std::size_t index) const;
    CGImageRef thumbnailAtIndex(std::size_t index, const CGImageSourceOptions& options) const;

private:
    CGImageSource() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::size_t frameCount_ = 0;
};

using CGImageSourceRef = std::shared_ptr<CGImageSource>;

CGImageSourceRef CGImageSourceCreateWithData(const NSData& data, const CGImageSourceOptions& options = {});
// Null when the file cannot be read or decoded.
CGImageSourceRef CGImageSourceCreateWithURL(const NSURLPtr& url, const CGImageSourceOptions& options = {});
std::size_t CGImageSourceGetCount(const CGImageSourceRef& source);
CGImageRef CGImageSourceCreateImageAtIndex(const CGImageSourceRef& source, std::size_t index,
                                           const CGImageSourceOptions& options = {});
CGImageRef CGImageSourceCreateThumbnailAtIndex(const CGImageSourceRef& source, std::size_t index,
                                               const CGImageSourceOptions& options);
// Frames of a GIF file by its image descriptors (0 when it is not one).
std::size_t CGImageSourceCountGIFFrames(const std::uint8_t* bytes, std::size_t length);

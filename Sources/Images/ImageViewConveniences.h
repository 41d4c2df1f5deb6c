#pragma once
// Image views that fill their frame with the image cropped to the view's
// proportions, and configured image views.

#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSImageView.h"

namespace zr {

// Replaces the view's image, later, with the centre of the image cropped to
// the view's proportions and drawn at the frame's size: the drawing runs on
// a global queue and the result is set on the main queue. Nothing when the
// view has no image or either size has a side that is not positive. Called
// on the main thread.
void aspectFill(NSImageView& view);
// Shows the image (none clears it) as the view's layer contents, filling
// the layer with the aspect kept and clipped to its bounds; the view's own
// image stays as it is.
void setAspectFillImage(NSImageView& view, const std::shared_ptr<NSImage>& image);

// An image view of class V showing the image with the template flag,
// scaling and alignment given, and the frame style when given.
template <class V = NSImageView>
std::shared_ptr<V> makeImageView(std::shared_ptr<NSImage> image, bool isTemplate, NSImageScaling scaling,
                                 NSImageAlignment alignment, std::optional<NSImageFrameStyle> frameStyle = std::nullopt);
// The same with the image of that name (none when there is no such image).
template <class V = NSImageView>
std::shared_ptr<V> makeImageView(const std::string& imageName, bool isTemplate, NSImageScaling scaling,
                                 NSImageAlignment alignment, std::optional<NSImageFrameStyle> frameStyle = std::nullopt);

namespace detail {
void configureImageView(NSImageView& view, std::shared_ptr<NSImage> image, bool isTemplate, NSImageScaling scaling,
                        NSImageAlignment alignment, std::optional<NSImageFrameStyle> frameStyle);
}

template <class V>
std::shared_ptr<V> makeImageView(std::shared_ptr<NSImage> image, bool isTemplate, NSImageScaling scaling,
                                 NSImageAlignment alignment, std::optional<NSImageFrameStyle> frameStyle) {
    auto view = std::make_shared<V>();
    detail::configureImageView(*view, std::move(image), isTemplate, scaling, alignment, frameStyle);
    return view;
}

template <class V>
std::shared_ptr<V> makeImageView(const std::string& imageName, bool isTemplate, NSImageScaling scaling,
                                 NSImageAlignment alignment, std::optional<NSImageFrameStyle> frameStyle) {
    return makeImageView<V>(NSImage::imageNamed(imageName), isTemplate, scaling, alignment, frameStyle);
}

}  // namespace zr

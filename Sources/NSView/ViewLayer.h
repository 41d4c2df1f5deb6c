#pragma once
// A view's look through its layer: background colour, border and corner
// radius. Each operation first makes the view layer-backed (clearing the
// background turns layer backing off instead). Colours reach the layer
// resolved once, under the current drawing appearance. Main thread only.

#include <memory>

#include "AppKit/NSColor.h"
#include "AppKit/NSView.h"

namespace zr {

// The layer's background as a colour; null without a layer or background.
std::shared_ptr<NSColor> bgColor(const NSView& view);
// A colour makes the view layer-backed with that background; null turns
// layer backing off and clears a layer that remains.
void setBgColor(NSView& view, const std::shared_ptr<NSColor>& color);

// A new layer-backed view of class V (plain construction) with the colour
// as its background.
template <class V = NSView>
std::shared_ptr<V> viewWithColor(const std::shared_ptr<NSColor>& color);

// A null colour clears the layer's border colour.
void setBorder(NSView& view, const std::shared_ptr<NSColor>& color, CGFloat width);
void setBorderColor(NSView& view, const std::shared_ptr<NSColor>& color);
void setBorderWidth(NSView& view, CGFloat width);
// Clips the view, masks the layer to its bounds when the radius is
// positive, sets the radius and edge smoothing, and, with isSmoothCorner,
// the continuous corner curve (the curve is left alone otherwise).
void setCornerRadius(NSView& view, CGFloat radius, bool isSmoothCorner);
void setBorder(NSView& view, const std::shared_ptr<NSColor>& color, CGFloat width, CGFloat cornerRadius,
               bool isSmoothCorner);
// As above, then only the corners in `mask` (CACornerMask bits) are rounded.
void setCornerRadius(NSView& view, CGFloat radius, bool isSmoothCorner, unsigned mask);

namespace detail {
void fillWithColor(NSView& view, const std::shared_ptr<NSColor>& color);
}

template <class V>
std::shared_ptr<V> viewWithColor(const std::shared_ptr<NSColor>& color) {
    auto view = std::make_shared<V>();
    detail::fillWithColor(*view, color);
    return view;
}

}  // namespace zr

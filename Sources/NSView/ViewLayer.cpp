/*
 * Styles a view through its backing layer: background, border and corners. The setters that apply
 * a style go through backingLayer(), which turns layer backing on first, and do nothing to the
 * layer if there is still none. Reading the colour, or clearing it with null, does not turn
 * backing on.
 */
#include "NSView/ViewLayer.h"

#include "Foundation/NSProcessInfo.h"

namespace zr {
namespace {

CGColorRef cgColor(const std::shared_ptr<NSColor>& color) {
    // An empty value clears the layer's colour.
    if (!color) return std::nullopt;
    return color->CGColor();
}

// The view's layer after turning layer backing on; may still be null.
const std::shared_ptr<CALayer>& backingLayer(NSView& view) {
    view.setWantsLayer(true);
    return view.layer();
}

}  // namespace

std::shared_ptr<NSColor> bgColor(const NSView& view) {
    const auto& layer = view.layer();
    if (!layer || !layer->backgroundColor()) return nullptr;
    return NSColor::colorWithCGColor(*layer->backgroundColor());
}

void setBgColor(NSView& view, const std::shared_ptr<NSColor>& color) {
    if (!color) {
        // A null colour switches backing off; a layer that is still there afterwards also loses
        // its fill.
        view.setWantsLayer(false);
        if (const auto& layer = view.layer()) layer->setBackgroundColor(std::nullopt);
        return;
    }
    detail::fillWithColor(view, color);
}

// Unlike setBgColor(), a null colour here clears the fill but leaves backing on.
void detail::fillWithColor(NSView& view, const std::shared_ptr<NSColor>& color) {
    if (const auto& layer = backingLayer(view)) layer->setBackgroundColor(cgColor(color));
}

void setBorder(NSView& view, const std::shared_ptr<NSColor>& color, CGFloat width) {
    if (const auto& layer = backingLayer(view)) {
        layer->setBorderColor(cgColor(color));
        layer->setBorderWidth(width);
    }
}

void setBorderColor(NSView& view, const std::shared_ptr<NSColor>& color) {
    if (const auto& layer = backingLayer(view)) layer->setBorderColor(cgColor(color));
}

void setBorderWidth(NSView& view, CGFloat width) {
    if (const auto& layer = backingLayer(view)) layer->setBorderWidth(width);
}

void setCornerRadius(NSView& view, CGFloat radius, bool isSmoothCorner) {
    view.setClipsToBounds(true);
    const auto& layer = backingLayer(view);
    if (!layer) return;
    // A radius of 0 stops the layer's masking, but the view's own clipping set above stays on.
    layer->setMasksToBounds(radius > 0);
    layer->setCornerRadius(radius);
    layer->setAllowsEdgeAntialiasing(true);
    // Continuous corners exist from macOS 10.15 on; earlier systems keep the ordinary curve.
    if (isSmoothCorner && NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({10, 15, 0}))
        layer->setCornerCurve(kCACornerCurveContinuous);
}

void setBorder(NSView& view, const std::shared_ptr<NSColor>& color, CGFloat width, CGFloat cornerRadius,
               bool isSmoothCorner) {
    setBorder(view, color, width);
    setCornerRadius(view, cornerRadius, isSmoothCorner);
}

void setCornerRadius(NSView& view, CGFloat radius, bool isSmoothCorner, unsigned mask) {
    setCornerRadius(view, radius, isSmoothCorner);
    // The call above has already turned backing on, so the layer is read directly. The mask
    // chooses which corners the radius rounds.
    if (const auto& layer = view.layer()) layer->setMaskedCorners(mask);
}

}  // namespace zr

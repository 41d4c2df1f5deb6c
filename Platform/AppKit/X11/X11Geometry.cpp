/*
 * Converts between pixels and points by flipping y and scaling. Root-window conversions measure
 * from the primary screen's bottom edge, window ones from the height the caller passes. Both
 * directions share a rectangle and scale fixed at construction; pixel results pass through
 * x11Round.
 */
#include "AppKit/X11/X11Geometry.h"

#include <algorithm>
#include <cmath>

namespace {
// X coordinates are 16-bit signed, sizes 16-bit unsigned.
constexpr double kLimit = 32767;
}  // namespace

// The finite test comes first because clamping would pass NaN on to lround. Infinity also gives 0,
// while 40000 gives 32767.
long x11Round(double v) {
    if (!std::isfinite(v)) return 0;
    return std::lround(std::clamp(v, -kLimit, kLimit));
}

// A zero, negative or non-finite scale becomes 1, so scale_ can be divided by.
X11Geometry::X11Geometry(X11Rect primary, double scale)
    : primary_(primary), scale_(std::isfinite(scale) && scale > 0 ? scale : 1) {}

CGRect X11Geometry::pointsFromPixels(X11Rect r) const {
    double bottom = static_cast<double>(primary_.y + primary_.height - (r.y + r.height));
    return {{static_cast<double>(r.x - primary_.x) / scale_, bottom / scale_},
            {static_cast<double>(r.width) / scale_, static_cast<double>(r.height) / scale_}};
}

CGPoint X11Geometry::pointFromRootPixel(double x, double y) const {
    return {(x - static_cast<double>(primary_.x)) / scale_,
            (static_cast<double>(primary_.y + primary_.height) - y) / scale_};
}

X11Rect X11Geometry::pixelsFromPoints(CGRect r) const {
    r = CGRectStandardize(r);
    long x = x11Round(r.origin.x * scale_) + primary_.x;
    // The top row comes from the upper edge: with a 1080-pixel primary at y 0 and scale 2, origin
    // y 20 and height 50 give 1080 - 140 = 940.
    long top = x11Round(static_cast<double>(primary_.y + primary_.height) - (r.origin.y + r.size.height) * scale_);
    long w = std::max(1L, x11Round(r.size.width * scale_));
    long h = std::max(1L, x11Round(r.size.height * scale_));
    return {x, top, w, h};
}

CGPoint X11Geometry::windowPointFromPixel(double x, double y, CGFloat heightInPoints) const {
    return {x / scale_, heightInPoints - y / scale_};
}

X11Rect X11Geometry::bitmapPixelsFromWindowPoints(CGRect r, CGFloat heightInPoints, long pixelWidth,
                                                  long pixelHeight) const {
    r = CGRectStandardize(r);
    // Edges round outward so partly covered pixels count: at scale 1.5, x from 1 to 2 becomes 1.5
    // to 3, then pixels 1 to 3.
    double x0 = std::floor(r.origin.x * scale_), x1 = std::ceil((r.origin.x + r.size.width) * scale_);
    double y0 = std::floor((heightInPoints - (r.origin.y + r.size.height)) * scale_);
    double y1 = std::ceil((heightInPoints - r.origin.y) * scale_);
    long left = std::max(0L, x11Round(x0)), right = std::min(pixelWidth, x11Round(x1));
    long top = std::max(0L, x11Round(y0)), bottom = std::min(pixelHeight, x11Round(y1));
    if (right <= left || bottom <= top) return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

bool isBuiltinOutputName(const std::string& name) {
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

#pragma once
// The one place where the platform's coordinates (points, origin at the
// bottom left of the primary screen, y up) meet X11's (pixels, origin at the
// top left of the root window, y down).

#include <string>

#include "CoreGraphics/CGGeometry.h"

// A rectangle of whole pixels, top-left origin.
struct X11Rect {
    long x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const X11Rect&, const X11Rect&) = default;
};

class X11Geometry {
public:
    // `primary` is the primary screen's rectangle on the root window;
    // `scale` pixels make a point.
    X11Geometry(X11Rect primary, double scale);
    X11Geometry() : X11Geometry({0, 0, 0, 0}, 1) {}

    double scale() const { return scale_; }
    CGRect pointsFromPixels(X11Rect r) const;
    CGPoint pointFromRootPixel(double x, double y) const;
    // Rounded to whole pixels, sizes at least one pixel.
    X11Rect pixelsFromPoints(CGRect r) const;

    // Within a window `heightInPoints` tall: the point under pixel (x, y)
    // counted from the window's top left, and back.
    CGPoint windowPointFromPixel(double x, double y, CGFloat heightInPoints) const;
    // The pixel rectangle of a window bitmap `pixelWidth` x `pixelHeight`
    // that covers `r` (window points), clipped to the bitmap.
    X11Rect bitmapPixelsFromWindowPoints(CGRect r, CGFloat heightInPoints, long pixelWidth, long pixelHeight) const;

private:
    X11Rect primary_;
    double scale_;
};

// A double rounded to a long, clamped to what X coordinates can hold.
long x11Round(double v);

// Whether an XRandR output of this name is the machine's own panel
// (embedded DisplayPort, LVDS or DSI connectors).
bool isBuiltinOutputName(const std::string& name);

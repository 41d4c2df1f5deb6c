#pragma once
// Colour gradients with stops, drawn by a context across its whole clip.

#include <cairo.h>

#include <memory>
#include <vector>

#include "CoreGraphics/CGColor.h"

enum CGGradientDrawingOptions : unsigned {
    kCGGradientDrawsBeforeStartLocation = 1,
    kCGGradientDrawsAfterEndLocation = 2,
};

class CGGradient {
public:
    // Locations default to evenly spaced from 0 to 1; fewer locations than
    // colours gives no gradient.
    static std::shared_ptr<CGGradient> create(std::vector<CGColor> colors, std::vector<CGFloat> locations = {});

    const std::vector<CGColor>& colors() const { return colors_; }
    const std::vector<CGFloat>& locations() const { return locations_; }
    // Adds the stops to a Cairo pattern.
    void addStops(cairo_pattern_t* pattern) const;

private:
    std::vector<CGColor> colors_;
    std::vector<CGFloat> locations_;
};

std::shared_ptr<CGGradient> CGGradientCreateWithColors(const std::shared_ptr<class CGColorSpace>& space,
                                                       std::vector<CGColor> colors,
                                                       std::vector<CGFloat> locations = {});

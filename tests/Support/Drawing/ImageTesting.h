#pragma once
// Drawing tests' helpers: a y-up canvas, a layer tree rendered to a bitmap,
// PNGs saved for a look (into $ZR_DRAW_PNG_DIR when set) and image
// comparison with a tolerance per channel.

#include <memory>
#include <optional>
#include <string>

#include "CoreGraphics/CGContext.h"
#include "QuartzCore/CALayer.h"

namespace zrtest {

// Straight (not premultiplied) 8-bit channels.
struct Pixel {
    int r = 0, g = 0, b = 0, a = 0;
};

// A y-up bitmap context of width x height points at `scale` pixels a point.
std::shared_ptr<CGContext> makeCanvas(int width, int height, double scale = 1);
// The layer tree drawn into a fresh canvas, `layer` at its frame.
CGImageRef renderLayer(CALayer& layer, int width, int height, double scale = 1);
// Writes "<dir>/draw-<name>.png" when ZR_DRAW_PNG_DIR is set; true when
// written or not asked for.
bool savePNG(const CGImageRef& image, const std::string& name);
// The pixel at column x, row y (row 0 at the top).
Pixel pixelAt(const CGImageRef& image, int x, int y);
// The pixel under the point (x, y) of a y-up canvas of `scale`.
Pixel pixelAtPoint(const CGImageRef& image, double x, double y, double scale = 1);

struct ImageDifference {
    bool sameSize = false;
    int maxChannelDelta = 0;
    // Share of pixels with a channel off by more than the tolerance.
    double differingFraction = 0;
};
ImageDifference compareImages(const CGImageRef& a, const CGImageRef& b, int tolerance);
// Same size and at most `maxFraction` of the pixels off by more than `tolerance`.
bool imagesMatch(const CGImageRef& a, const CGImageRef& b, int tolerance, double maxFraction = 0);

}  // namespace zrtest

/*
 * Each accessor keeps its colour in a function-local static and returns a reference to it, so the
 * callers share one object.
 */
#include "menu/view/DetailColors.h"

#include "Colors/ColorVariants.h"

namespace detailcolors {

namespace {
std::shared_ptr<NSColor> rgb(int r, int g, int b) { return NSColor::colorWithSRGBRed(r / 255.0, g / 255.0, b / 255.0, 1); }
}  // namespace

const std::shared_ptr<NSColor>& user() {
    static const auto color = rgb(85, 170, 242);
    return color;
}

const std::shared_ptr<NSColor>& system() {
    static const auto color = rgb(230, 73, 83);
    return color;
}

const std::shared_ptr<NSColor>& idle() {
    // Unlike the fixed colours, this one depends on the appearance it is resolved under.
    static const auto color = zr::makeColor(NSColor::blackColor(), NSColor::whiteColor());
    return color;
}

const std::shared_ptr<NSColor>& graphics() {
    static const auto color = rgb(85, 170, 242);
    return color;
}

}  // namespace detailcolors

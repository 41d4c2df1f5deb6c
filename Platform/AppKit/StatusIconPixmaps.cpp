/*
 * Draws a status item's image once for each tray size and converts every drawing into the byte
 * layout trays read. Each size is rendered from the image itself rather than scaled from another
 * pixmap.
 */
#include "AppKit/StatusIconPixmaps.h"

#include <algorithm>

#include "AppKit/NSButton.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSImage.h"

namespace {

StatusIconPixmap render(const NSImage& image, int size, const std::shared_ptr<NSColor>& tint) {
    auto side = static_cast<std::size_t>(size);
    // The drawing needs premultiplied alpha; the loop below undoes it.
    auto cg = CGBitmapContextCreate(nullptr, side, side, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                    kCGImageAlphaPremultipliedFirst);
    CGRect box = CGRectMake(0, 0, size, size);
    CGRect rect = NSImageRectForScaling(image.size(), box, NSImageScaling::proportionallyUpOrDown);
    NSGraphicsContext::saveGraphicsState();
    // The image draws into the current context, so this one is made current for the drawing and
    // the caller's is restored afterwards.
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext(cg, false));
    if (image.isTemplate())
        image.drawTemplateInRect(rect, tint, 1, true);
    else
        image.drawInRect(rect, CGRectZero, NSCompositingOperation::sourceOver, 1, true);
    NSGraphicsContext::restoreGraphicsState();
    auto bitmap = cg->makeImage();

    StatusIconPixmap pixmap;
    pixmap.width = size;
    pixmap.height = size;
    pixmap.argb.reserve(side * side * 4);
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x) {
            // One pixel holds alpha in the top byte, then red, green and blue.
            std::uint32_t p = bitmap->pixel(x, y);
            unsigned a = p >> 24;
            // Trays take straight alpha; the bitmap holds premultiplied.
            auto straight = [a](unsigned c) -> std::uint8_t {
                // Divides the alpha out again, with a / 2 added to round to nearest: c = 64 at a =
                // 128 gives (16320 + 64) / 128 = 128. Zero alpha would divide by zero, and the
                // limit of 255 holds if c should exceed a.
                return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
            };
            // Pushed byte by byte, so the order is A, R, G, B whatever the machine's byte order.
            pixmap.argb.push_back(static_cast<std::uint8_t>(a));
            pixmap.argb.push_back(straight((p >> 16) & 0xff));
            pixmap.argb.push_back(straight((p >> 8) & 0xff));
            pixmap.argb.push_back(straight(p & 0xff));
        }
    return pixmap;
}

}  // namespace

std::vector<StatusIconPixmap> StatusIconPixmaps(const std::shared_ptr<NSImage>& image, bool darkDesktop) {
    std::vector<StatusIconPixmap> pixmaps;
    if (!image || !image->isValid()) return pixmaps;
    // Only template images take this tint; others keep their own colours.
    auto tint = darkDesktop ? NSColor::colorWithWhite(1, 0.92) : NSColor::colorWithWhite(0, 0.85);
    for (int size : kStatusIconSizes) pixmaps.push_back(render(*image, size, tint));
    return pixmaps;
}

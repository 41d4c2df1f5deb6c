/*
 * Looks up a view's controllers and screen through its window, tests its appearance and draws it
 * into an image.
 */
#include "NSView/ViewHosting.h"

#include "AppKit/NSWindow.h"

namespace zr {

std::shared_ptr<NSViewController> vc(const NSView& view) {
    auto window = view.window();
    return window ? window->contentViewController() : nullptr;
}

std::shared_ptr<NSWindowController> wc(const NSView& view) {
    auto window = view.window();
    return window ? window->windowController() : nullptr;
}

std::shared_ptr<NSScreen> screen(const NSView& view) {
    auto window = view.window();
    return window ? window->screen() : nullptr;
}

bool isDark(const NSView& view) {
    auto appearance = view.effectiveAppearance();
    // Without an appearance the view counts as light.
    if (!appearance) return false;
    // Offering just these two names reduces any appearance to light or dark, so one comparison
    // decides.
    return appearance->bestMatchFromAppearancesWithNames({NSAppearanceNameAqua, NSAppearanceNameDarkAqua}) ==
           NSAppearanceNameDarkAqua;
}

std::shared_ptr<NSImage> thumbImage(NSView& view) {
    const CGRect bounds = view.bounds();
    auto rep = view.bitmapImageRepForCachingDisplayInRect(bounds);
    if (!rep) return nullptr;
    view.cacheDisplayInRect(view.bounds(), rep);
    // The image size is in points, while the bitmap may hold more pixels on a high-resolution
    // screen.
    auto image = NSImage::initWithSize(view.bounds().size);
    image->addRepresentation(rep);
    return image;
}

}  // namespace zr

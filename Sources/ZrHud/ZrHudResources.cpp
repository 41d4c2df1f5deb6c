// The panel's appearance helpers: resolving the style, the module's images
// and the spinner's colour.
#include "AppKit/NSAppearance.h"
#include "AppKit/NSApplication.h"
#include "AppKit/NSColor.h"
#include "Foundation/NSBundle.h"
#include "ZrHud/ZrHud.h"
#include "ZrKit/ModuleBundle.h"

namespace {

// Looked up at the first image request and kept for the rest of the process.
const std::shared_ptr<NSBundle>& hudBundle() {
    static const std::shared_ptr<NSBundle> bundle = zr::requireModuleBundle("ZrHud");
    return bundle;
}

}  // namespace

ZrHudStyle ZrHud::resolvedStyle(ZrHudStyle style) {
    if (style != ZrHudStyle::automatic) return style;
    // Reduces variants such as vibrant or high-contrast appearances to one of these two names, so
    // one comparison is enough.
    auto match = NSApp()->effectiveAppearance()->bestMatchFromAppearancesWithNames(
        {NSAppearanceNameDarkAqua, NSAppearanceNameAqua});
    return match == NSAppearanceNameDarkAqua ? ZrHudStyle::light : ZrHudStyle::dark;
}

std::shared_ptr<NSImage> ZrHud::image(const std::string& named) {
    // A missing resource and a file that cannot be loaded both fall through to the empty image, so
    // callers need no null check.
    if (auto path = hudBundle()->pathForResource(named, ""))
        if (auto loaded = NSImage::initWithContentsOfFile(*path)) return loaded;
    return NSImage::initWithSize(CGSizeZero);
}

// The tag has to be set before this call, as it picks the image. White images go with the dark
// panel, black ones with the light.
void ZrHud::setImage(const std::shared_ptr<NSImageView>& of, ZrHudStyle style) {
    if (!of) return;
    bool dark = resolvedStyle(style) == ZrHudStyle::dark;
    switch (of->tag()) {
    case kSuccessTag: of->setImage(image(dark ? "success_white@2x.png" : "success_black@2x.png")); break;
    case kErrorTag: of->setImage(image(dark ? "error_white@2x.png" : "error_black@2x.png")); break;
    default: break;
    }
}

std::shared_ptr<CIFilter> ZrHud::spinnerFilter(ZrHudStyle style) {
    auto color = resolvedStyle(style) == ZrHudStyle::light ? NSColor::blackColor() : NSColor::whiteColor();
    // AppKit's black and white are greyscale colours, whose red, green and blue components cannot
    // be read without converting them first.
    auto rgb = color->colorUsingColorSpace(NSColorSpace::deviceRGBColorSpace());
    if (!rgb) rgb = color;
    CGFloat r = rgb->redComponent(), g = rgb->greenComponent(), b = rgb->blueComponent();
    auto filter = CIFilter::filterWithName("CIColorClamp");
    if (!filter) return nullptr;
    filter->setDefaults();
    // Equal lower and upper bounds force red, green and blue to the chosen colour, while alpha may
    // range from 0 to 1 and so keeps the spinner's shape.
    filter->setValue(CIVector::vectorWithXYZW(r, g, b, 0), "inputMinComponents");
    filter->setValue(CIVector::vectorWithXYZW(r, g, b, 1), "inputMaxComponents");
    return filter;
}

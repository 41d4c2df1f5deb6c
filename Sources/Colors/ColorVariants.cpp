/*
 * Derives colours from others: a light and dark pair resolved per appearance, and a copy with
 * scaled alpha.
 */
#include "Colors/ColorVariants.h"

#include "Foundation/NSProcessInfo.h"

namespace zr {

std::shared_ptr<NSColor> makeColor(const std::shared_ptr<NSColor>& light, const std::shared_ptr<NSColor>& dark) {
    // Named dynamic colours need macOS 10.15; before that the result is fixed to the light colour
    // and dark is ignored.
    if (!NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({10, 15, 0}))
        return NSColor::colorWithCGColor(light->CGColor());
    return NSColor::colorWithName(std::nullopt, [light, dark](const std::shared_ptr<NSAppearance>& appearance) {
        const auto match =
            appearance ? appearance->bestMatchFromAppearancesWithNames({NSAppearanceNameDarkAqua, NSAppearanceNameVibrantDark})
                       : std::nullopt;
        const bool isDark = match == NSAppearanceNameDarkAqua || match == NSAppearanceNameVibrantDark;
        return isDark && dark ? dark : light;
    });
}

std::shared_ptr<NSColor> alpha(const NSColor& color, CGFloat factor) {
    // Written so that a NaN factor counts as 0 rather than spreading.
    const CGFloat clamped = factor > 1 ? 1 : factor > 0 ? factor : 0;
    // Scales rather than replaces: alpha 0.5 with factor 0.5 gives 0.25, and a factor of 2 leaves
    // 0.5.
    return color.colorWithAlphaComponent(color.alphaComponent() * clamped);
}

}  // namespace zr

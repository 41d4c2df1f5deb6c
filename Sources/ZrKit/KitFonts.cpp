/*
 * Maps each function to a system font weight or to a named PingFang SC face. The argument type
 * selects the overload, so Font(12) and Font(PingFang{12}) ask for different families at the same
 * size. A lookup by name can fail, and a system font of the same size then takes its place.
 */
#include "ZrKit/KitFonts.h"

namespace {

std::shared_ptr<NSFont> named(const char* name, CGFloat size, NSFontWeight fallback) {
    // A null result means the face is not available under that name.
    if (auto font = NSFont::fontWithName(name, size)) return font;
    return NSFont::systemFontOfSize(size, fallback);
}

}  // namespace

std::shared_ptr<NSFont> SystemFont(CGFloat size, NSFontWeight weight) { return NSFont::systemFontOfSize(size, weight); }
std::shared_ptr<NSFont> UltraLightFont(CGFloat size) { return SystemFont(size, NSFontWeightUltraLight); }
std::shared_ptr<NSFont> ThinFont(CGFloat size) { return SystemFont(size, NSFontWeightThin); }
std::shared_ptr<NSFont> LightFont(CGFloat size) { return SystemFont(size, NSFontWeightLight); }
// Names no weight, unlike its neighbours, and leaves that to the platform.
std::shared_ptr<NSFont> Font(CGFloat size) { return NSFont::systemFontOfSize(size); }
std::shared_ptr<NSFont> MediumFont(CGFloat size) { return SystemFont(size, NSFontWeightMedium); }
std::shared_ptr<NSFont> SemiboldFont(CGFloat size) { return SystemFont(size, NSFontWeightSemibold); }
std::shared_ptr<NSFont> BoldFont(CGFloat size) { return SystemFont(size, NSFontWeightBold); }
std::shared_ptr<NSFont> HeavyFont(CGFloat size) { return SystemFont(size, NSFontWeightHeavy); }
std::shared_ptr<NSFont> BlackFont(CGFloat size) { return SystemFont(size, NSFontWeightBlack); }

std::shared_ptr<NSFont> UltralightFont(PingFang p) { return named("PingFangSC-Ultralight", p.size, NSFontWeightUltraLight); }
std::shared_ptr<NSFont> ThinFont(PingFang p) { return named("PingFangSC-Thin", p.size, NSFontWeightThin); }
std::shared_ptr<NSFont> LightFont(PingFang p) { return named("PingFangSC-Light", p.size, NSFontWeightLight); }
// Bypasses named(), which would need a weight for its fallback.
std::shared_ptr<NSFont> Font(PingFang p) {
    if (auto font = NSFont::fontWithName("PingFangSC-Regular", p.size)) return font;
    return NSFont::systemFontOfSize(p.size);
}
std::shared_ptr<NSFont> MediumFont(PingFang p) { return named("PingFangSC-Medium", p.size, NSFontWeightMedium); }
// Bold means semibold here, both for the face and its fallback, while BoldFont(CGFloat) asks for
// the bold weight.
std::shared_ptr<NSFont> BoldFont(PingFang p) { return named("PingFangSC-Semibold", p.size, NSFontWeightSemibold); }

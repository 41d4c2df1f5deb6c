/*
 * Paints the view's whole bounds with one translucent colour, chosen from the material and from
 * whether the effective appearance is dark. The setters store a value and mark the view; the
 * colour is worked out afresh in each drawing pass and not kept.
 */
#include "AppKit/NSVisualEffectView.h"

void NSVisualEffectView::setMaterial(NSVisualEffectMaterial m) {
    material_ = m;
    setNeedsDisplay(true);
}

void NSVisualEffectView::setBlendingMode(NSVisualEffectBlendingMode m) {
    blending_ = m;
    setNeedsDisplay(true);
}

void NSVisualEffectView::setState(NSVisualEffectState s) {
    state_ = s;
    setNeedsDisplay(true);
}

CGColor NSVisualEffectView::materialColor(NSVisualEffectMaterial material, bool dark) {
    using M = NSVisualEffectMaterial;
    // Fixed-look materials ignore the appearance.
    if (material == M::dark || material == M::ultraDark) dark = true;
    // mediumLight is forced light here and then takes the default case, so it gives 0.93, 0.93,
    // 0.94 at alpha 0.8 under a dark appearance too.
    if (material == M::light || material == M::mediumLight) dark = false;
    switch (material) {
        case M::hudWindow:
        case M::ultraDark: return {0.11, 0.11, 0.12, 0.85};
        case M::toolTip:
        case M::menu:
        case M::popover: return dark ? CGColor{0.17, 0.17, 0.18, 0.9} : CGColor{0.97, 0.97, 0.97, 0.9};
        case M::selection: return dark ? CGColor{0.2, 0.4, 0.8, 0.75} : CGColor{0.25, 0.5, 0.95, 0.75};
        default: return dark ? CGColor{0.14, 0.14, 0.15, 0.8} : CGColor{0.93, 0.93, 0.94, 0.8};
    }
}

void NSVisualEffectView::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    auto appearance = effectiveAppearance();
    ctx->CGContext()->setFillColor(materialColor(material_, appearance && appearance->isDark()));
    ctx->CGContext()->fill(bounds());
}

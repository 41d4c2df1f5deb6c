/*
 * Sets the panel's fixed look once and picks its fill from the application's appearance, at
 * construction and again at each appearance change.
 */
#include "ZrPermissionManager/ZrPermissionBoxView.h"

#include "AppKit/NSApplication.h"

ZrPermissionBoxView::ZrPermissionBoxView(CGRect frame) : NSBox(frame) {
    setBoxType(NSBoxType::custom);
    setTitlePosition(NSTitlePosition::noTitle);
    setCornerRadius(15);
    setBorderWidth(0);
    setContentViewMargins({0, 0});
    updateFillColor();
}

void ZrPermissionBoxView::updateFillColor() {
    auto match = NSApp()->effectiveAppearance()->bestMatchFromAppearancesWithNames(
        {NSAppearanceNameDarkAqua, NSAppearanceNameAqua});
    // No match counts as light.
    const bool dark = match && *match == NSAppearanceNameDarkAqua;
    setFillColor(dark ? NSColor::colorWithWhite(0, 0.15) : NSColor::colorWithWhite(1, 0.4));
}

void ZrPermissionBoxView::viewDidChangeEffectiveAppearance() {
    NSBox::viewDidChangeEffectiveAppearance();
    // The fill is a plain colour chosen for one appearance, so it has to be chosen again here.
    updateFillColor();
}

/*
 * Lays a vibrant material behind a panel's content and clips it to rounded corners. The effect
 * view is made during construction, dark like the initial style, and gets its size from layout(),
 * while setStyle() changes its appearance alone.
 */
#include "ZrHud/ZrHudContentView.h"

#include "AppKit/NSAppearance.h"

ZrHudContentView::ZrHudContentView(CGRect frame) : NSView(frame) {
    setWantsLayer(true);
    layer()->setCornerRadius(kCornerRadius);
    // The material fills the bounds; the rounded corners cut it.
    setClipsToBounds(true);
    // Added first, so the text and accessory that the panel adds later are drawn above the
    // material.
    addSubview(visualEffectView());
}

std::shared_ptr<ZrHudContentView> ZrHudContentView::create(CGRect frame) {
    return std::make_shared<ZrHudContentView>(frame);
}

const std::shared_ptr<NSVisualEffectView>& ZrHudContentView::visualEffectView() {
    if (!visualEffectView_) {
        visualEffectView_ = std::make_shared<NSVisualEffectView>(CGRectZero);
        // By default the material follows the window's active state; this keeps it vibrant while
        // another window is active.
        visualEffectView_->setState(NSVisualEffectState::active);
        visualEffectView_->setBlendingMode(NSVisualEffectBlendingMode::withinWindow);
        visualEffectView_->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameVibrantDark));
    }
    return visualEffectView_;
}

void ZrHudContentView::setStyle(ZrHudStyle style) {
    style_ = style;
    visualEffectView()->setAppearance(NSAppearance::appearanceNamed(
        style == ZrHudStyle::dark ? NSAppearanceNameVibrantDark : NSAppearanceNameVibrantLight));
}

void ZrHudContentView::layout() {
    NSView::layout();
    visualEffectView()->setFrame(bounds());
}

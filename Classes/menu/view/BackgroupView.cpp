/*
 * Picks one system backdrop view when constructed and stretches it over the whole view at each
 * layout.
 */
#include "menu/view/BackgroupView.h"

#include "AppKit/NSGlassEffectView.h"
#include "AppKit/NSVisualEffectView.h"
#include "Foundation/NSProcessInfo.h"

// Virtual dispatch does not reach subclasses during construction; the qualified call makes that
// plain.
BackgroupView::BackgroupView(CGRect frame) : ZrFlipView(frame) { BackgroupView::setupUI(); }

void BackgroupView::setupUI() {
    if (NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({26, 0, 0})) {
        auto glass = std::make_shared<NSGlassEffectView>();
        glass->setCornerRadius(15);
        addSubview(glass);
    } else {
        auto effect = std::make_shared<NSVisualEffectView>();
        effect->setMaterial(NSVisualEffectMaterial::popover);
        effect->setBlendingMode(NSVisualEffectBlendingMode::withinWindow);
        addSubview(effect);
    }
}

void BackgroupView::layout() {
    ZrFlipView::layout();
    // The backdrop is added without a frame and gets its size only here.
    for (const auto& view : subviews()) view->setFrame(bounds());
}

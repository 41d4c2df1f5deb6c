/*
 * Gives each new panel a plain content view at origin zero, sized to the content rectangle.
 */
#include "AppKit/NSPanel.h"

std::shared_ptr<NSPanel> NSPanel::create(CGRect contentRect, NSWindowStyleMask style, NSBackingStoreType, bool) {
    auto panel = std::make_shared<NSPanel>(contentRect, style);
    panel->setContentView(NSView::create({{0, 0}, contentRect.size}));
    return panel;
}

/*
 * Builds the panel with an empty content view, sized like the content rectangle, at origin zero.
 */
#include "menu/view/KeyPanel.h"

std::shared_ptr<KeyPanel> KeyPanel::create(CGRect contentRect, NSWindowStyleMask style, NSBackingStoreType, bool) {
    auto panel = std::make_shared<KeyPanel>(contentRect, style);
    panel->setContentView(NSView::create({{0, 0}, contentRect.size}));
    return panel;
}

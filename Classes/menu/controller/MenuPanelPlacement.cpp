/*
 * Pure arithmetic and pointer comparison for StatusManager, which asks here where a new panel
 * opens and whether a mouse-down closes the open one.
 */
#include "menu/controller/MenuPanelPlacement.h"

namespace {
constexpr CGFloat kGapBelowButton = 4;
constexpr CGFloat kRightMargin = 10;
}  // namespace

CGPoint menuPanelOrigin(CGRect button, CGSize panel, std::optional<CGRect> screen) {
    CGFloat x = CGRectGetMidX(button) - panel.width / 2;
    // A 450 wide panel at x 1100 on a screen ending at 1440 would reach 1550, so x becomes 980.
    if (screen && x + panel.width > CGRectGetMaxX(*screen) - kRightMargin)
        x = CGRectGetMaxX(*screen) - panel.width - kRightMargin;
    return {x, CGRectGetMinY(button) - panel.height - kGapBelowButton};
}

bool mouseDownClosesPanel(std::optional<CGRect> statusButtonWindowFrame, CGPoint mouse, const NSWindow* eventWindow,
                          const NSWindow* panel) {
    if (statusButtonWindowFrame && CGRectContainsPoint(*statusButtonWindowFrame, mouse)) return false;
    if (!eventWindow) return true;
    return panel && eventWindow != panel;
}

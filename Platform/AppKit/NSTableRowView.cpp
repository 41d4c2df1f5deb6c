/*
 * Paints a table row in two layers, the background first and the selection over it. The setters
 * store state and request a redraw; drawRect() then calls the two overridable hooks, which rely on
 * its check that a graphics context exists.
 */
#include "AppKit/NSTableRowView.h"

void NSTableRowView::setSelected(bool on) {
    // Setting the same value again costs no redraw.
    if (selected_ == on) return;
    selected_ = on;
    setNeedsDisplay(true);
}

void NSTableRowView::setEmphasized(bool on) {
    if (emphasized_ == on) return;
    emphasized_ = on;
    setNeedsDisplay(true);
}

void NSTableRowView::setSelectionHighlightStyle(NSTableViewSelectionHighlightStyle style) {
    highlightStyle_ = style;
    setNeedsDisplay(true);
}

void NSTableRowView::setBackgroundColor(std::shared_ptr<NSColor> color) {
    backgroundColor_ = std::move(color);
    setNeedsDisplay(true);
}

void NSTableRowView::drawBackgroundInRect(CGRect dirtyRect) {
    // With no colour set the row paints nothing, leaving what lies behind it visible.
    if (!backgroundColor_) return;
    backgroundColor_->setFill();
    NSGraphicsContext::currentContext()->CGContext()->fill(dirtyRect);
}

void NSTableRowView::drawSelectionInRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    CGContext& cg = *ctx->CGContext();
    if (emphasized_) {
        NSColor::controlAccentColor()->setFill();
    } else {
        auto appearance = effectiveAppearance();
        bool dark = appearance && appearance->isDark();
        cg.setFillColor(dark ? CGColor{0.27, 0.27, 0.28, 1} : CGColor{0.86, 0.86, 0.87, 1});
    }
    // The highlight stops 5 points short of each side: a row 200 wide gets a bar of 190. A row 10
    // wide or less leaves nothing to fill, hence the check before the path is built.
    CGRect r = CGRectInset(bounds(), 5, 0);
    if (CGRectIsNull(r) || CGRectIsEmpty(r)) return;
    CGPath path;
    path.addRoundedRect(r, 5, 5);
    cg.beginPath();
    cg.addPath(path);
    cg.fillPath();
}

void NSTableRowView::drawRect(CGRect dirtyRect) {
    if (!NSGraphicsContext::currentContext()) return;
    drawBackgroundInRect(dirtyRect);
    // Asks isSelected() instead of reading the field, so a subclass that overrides it also
    // controls the highlight.
    if (isSelected() && highlightStyle_ != NSTableViewSelectionHighlightStyle::none) drawSelectionInRect(dirtyRect);
}

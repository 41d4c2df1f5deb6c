/*
 * Paints a translucent rounded fill behind a content view and keeps that content sized to its
 * holder. The glass view and the container share one helper for swapping content. Changes to
 * radius, tint or style only store the value and request a redraw; drawRect combines them with the
 * current appearance.
 */
#include "AppKit/NSGlassEffectView.h"

#include <algorithm>

namespace {

// Puts `view` in place of `current` as the holder's filling subview.
void installContent(NSView& holder, std::shared_ptr<NSView>& current, std::shared_ptr<NSView> view) {
    if (current == view) return;
    // A view that has since been moved to another parent is left there.
    if (current && current->superview().get() == &holder) current->removeFromSuperview();
    current = std::move(view);
    // Passing null just removes the old content.
    if (!current) return;
    current->setFrame(holder.bounds());
    current->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    holder.addSubview(current);
}

}  // namespace

void NSGlassEffectView::setContentView(std::shared_ptr<NSView> view) { installContent(*this, contentView_, std::move(view)); }

void NSGlassEffectView::setCornerRadius(CGFloat radius) {
    // Negative radii become 0, giving square corners.
    cornerRadius_ = std::max<CGFloat>(0, radius);
    setNeedsDisplay(true);
}

void NSGlassEffectView::setTintColor(std::shared_ptr<NSColor> color) {
    tintColor_ = std::move(color);
    setNeedsDisplay(true);
}

void NSGlassEffectView::setStyle(NSGlassEffectViewStyle style) {
    style_ = style;
    setNeedsDisplay(true);
}

CGColor NSGlassEffectView::glassColor(NSGlassEffectViewStyle style, bool dark) {
    // Clear glass lets more of what lies behind through.
    if (style == NSGlassEffectViewStyle::clear) return dark ? CGColor{0.2, 0.2, 0.22, 0.35} : CGColor{1, 1, 1, 0.3};
    return dark ? CGColor{0.16, 0.16, 0.18, 0.7} : CGColor{0.96, 0.96, 0.97, 0.7};
}

void NSGlassEffectView::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CGContext& cg = *ctx->CGContext();
    auto appearance = effectiveAppearance();
    // Without an appearance, the light colours are used.
    CGColor fill = glassColor(style_, appearance && appearance->isDark());
    if (tintColor_) {
        // The tint colours the glass and keeps it as translucent as it was.
        CGColor tint = tintColor_->CGColor();
        // Even an opaque tint goes only halfway: over regular light glass, a tint with red 0 takes
        // red from 0.96 to 0.48, while alpha stays 0.7.
        CGFloat share = 0.5 * tint.alpha;
        fill = {fill.red + (tint.red - fill.red) * share, fill.green + (tint.green - fill.green) * share,
                fill.blue + (tint.blue - fill.blue) * share, fill.alpha};
    }
    CGRect b = bounds();
    // Limits the radius to half the shorter side, so the corners never overlap: radius 40 on a 30
    // by 100 view becomes 15.
    CGFloat radius = std::min({cornerRadius_, b.size.width / 2, b.size.height / 2});
    CGPath shape;
    shape.addRoundedRect(b, radius, radius);
    cg.beginPath();
    cg.addPath(shape);
    cg.setFillColor(fill);
    cg.fillPath();
}

void NSGlassEffectContainerView::setContentView(std::shared_ptr<NSView> view) {
    installContent(*this, contentView_, std::move(view));
}

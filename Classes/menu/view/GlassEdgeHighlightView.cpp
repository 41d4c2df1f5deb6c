/*
 * Draws a white rim inside the view's rounded bounds as several translucent passes. drawRect()
 * derives the geometry from the current size and settings, band() cuts the ring shapes, and glow()
 * paints into them while they serve as the clip. The setters only store their values, so a change
 * shows at the next redraw.
 */
#include "menu/view/GlassEdgeHighlightView.h"

#include <algorithm>
#include <cmath>

#include "AppKit/NSGraphicsContext.h"
#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGPath.h"

namespace {

struct Geometry {
    CGRect bounds;
    CGFloat corner;
    CGFloat halfShortSide;
};

// The ring between the rounded bounds and the bounds inset by `width`,
// as one even-odd path.
CGPath band(const Geometry& g, CGFloat width) {
    CGPath path;
    path.addRoundedRect(g.bounds, g.corner, g.corner);
    // Limited to half the short side, so a wide band cannot inset past the middle. At that limit
    // the inner outline is left out and the whole rounded shape is filled.
    CGFloat inset = std::min(std::max(width, CGFloat(0)), g.halfShortSide);
    CGRect inner = CGRectInset(g.bounds, inset, inset);
    if (inner.size.width > 0 && inner.size.height > 0) {
        // Shrinking the corner by the inset keeps the band equally wide round the bend: a corner
        // of 20 with an inset of 1.5 gives 18.5.
        CGFloat innerCorner = std::max(g.corner - inset, CGFloat(0));
        path.addRoundedRect(inner, innerCorner, innerCorner);
    }
    return path;
}

// An elliptical white glow with radii of half the width and height,
// centred on `at`.
void glow(CGContext& cg, const Geometry& g, CGPoint at, CGFloat alpha) {
    auto gradient = CGGradient::create({CGColor{1, 1, 1, alpha}, CGColor{1, 1, 1, 0}}, {0, 1});
    cg.saveGState();
    cg.translateBy(at.x, at.y);
    // The scale stretches the unit circle into the ellipse; the restore below keeps it from
    // affecting later drawing.
    cg.scaleBy(g.bounds.size.width / 2, g.bounds.size.height / 2);
    cg.drawRadialGradient(*gradient, {0, 0}, 0, {0, 0}, 1, 0);
    cg.restoreGState();
}

}  // namespace

GlassEdgeHighlightView::GlassEdgeHighlightView(CGRect frame) : ZrFlipView(frame) { setWantsLayer(true); }

void GlassEdgeHighlightView::layout() {
    ZrFlipView::layout();
    setNeedsDisplay(true);
}

void GlassEdgeHighlightView::drawRect(CGRect dirtyRect) {
    ZrFlipView::drawRect(dirtyRect);
    auto context = NSGraphicsContext::currentContext();
    if (!context) return;
    CGContext& cg = *context->CGContext();

    CGRect b = bounds();
    CGFloat w = b.size.width, h = b.size.height;
    // Written as negations so that a NaN size returns here too.
    if (!(w > 0) || !(h > 0)) return;
    Geometry g{b, 0, std::min(w, h) / 2};
    g.corner = std::min(std::max(radius_, 0.0), g.halfShortSide);
    CGFloat s = std::clamp(brightness_, 0.0, 1.0);
    // The clamp lets NaN through, since comparisons with it are false.
    if (std::isnan(s)) s = 0;

    // Top-left and bottom-right as seen on screen, flipped or not.
    CGFloat top = isFlipped() ? CGRectGetMinY(b) : CGRectGetMaxY(b);
    CGFloat bottom = isFlipped() ? CGRectGetMaxY(b) : CGRectGetMinY(b);
    CGPoint p1{CGRectGetMinX(b), top};
    CGPoint p2{CGRectGetMaxX(b), bottom};

    auto glowsInBand = [&](CGFloat width, CGFloat alpha) {
        cg.saveGState();
        cg.beginPath();
        cg.addPath(band(g, width));
        cg.clip(CGPathFillRule::evenOdd);
        glow(cg, g, p1, alpha);
        glow(cg, g, p2, alpha * 0.9);
        cg.restoreGState();
    };

    if (edgeWidth_ > 0) {
        cg.saveGState();
        cg.setFillColor(CGColor{1, 1, 1, 0.035});
        cg.beginPath();
        cg.addPath(band(g, edgeWidth_));
        cg.fillPath(CGPathFillRule::evenOdd);
        cg.restoreGState();
    }
    // With the default settings the passes narrow from 1.5 to 0.825 to 0.65 points while their
    // strength rises from 0.114 to 0.2375 to 0.95, so the rim brightens towards the edge.
    if (glowWidth_ > 0) glowsInBand(glowWidth_, 0.12 * s);
    CGFloat m = std::max(edgeWidth_, glowWidth_ * 0.55);
    if (m > 0) glowsInBand(m, 0.25 * s);
    if (edgeWidth_ > 0) glowsInBand(edgeWidth_, s);
}

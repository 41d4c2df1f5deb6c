/*
 * Strokes a faint full circle and, over it, an arc for the progress. The values are checked when
 * drawing and not when set, so the setters accept anything and drawRect decides what can be shown.
 */
#include "menu/view/ProgressCircleView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AppKit/NSGraphicsContext.h"
#include "Colors/ColorVariants.h"

ProgressCircleView::ProgressCircleView(CGRect frame)
    : NSView(frame), progressColor_(NSColor::colorWithSRGBRed(100 / 255.0, 227 / 255.0, 255 / 255.0, 1)) {}

void ProgressCircleView::viewDidChangeEffectiveAppearance() {
    NSView::viewDidChangeEffectiveAppearance();
    setNeedsDisplay(true);
}

void ProgressCircleView::drawRect(CGRect dirtyRect) {
    NSView::drawRect(dirtyRect);
    auto context = NSGraphicsContext::currentContext();
    if (!context || !context->CGContext()) return;
    CGContext& cg = *context->CGContext();

    CGRect b = bounds();
    CGFloat side = std::min(b.size.width, b.size.height);
    // Also refuses a width that is not a number.
    if (!(lineWidth_ < side)) return;
    CGPoint centre{CGRectGetMidX(b), CGRectGetMidY(b)};
    // A stroke is centred on its path, so half the line width is taken off each side: side 40 and
    // width 5 give radius 17.5, and the outer edge touches 20.
    CGFloat radius = (side - lineWidth_) * 0.5;
    CGRect square{{centre.x - radius, centre.y - radius}, {2 * radius, 2 * radius}};
    // NaN and infinities count as 0, and use beyond the whole closes the ring.
    double progress = std::isfinite(progress_) ? std::clamp(progress_, 0.0, 1.0) : 0.0;

    cg.saveGState();
    cg.setLineWidth(lineWidth_);
    cg.setLineCap(CGLineCap::round);
    auto track = zr::makeColor(NSColor::colorWithWhite(0, 0.1), NSColor::colorWithWhite(1, 0.1));
    cg.setStrokeColor(track->CGColor());
    cg.strokeEllipse(square);

    if (progress > 0 && progressColor_) {
        cg.setStrokeColor(progressColor_->CGColor());
        // A full turn would start and end at the same angle, so it is drawn as an ellipse.
        if (progress == 1) {
            cg.strokeEllipse(square);
        } else {
            // Angles run the other way in flipped bounds; both start at the
            // top and grow clockwise on screen.
            bool flipped = isFlipped();
            // In flipped bounds a progress of 0.25 runs from -pi/2 to 0, from the top to three
            // o'clock.
            CGFloat sweep = progress * 2 * std::numbers::pi;
            CGFloat start = flipped ? -std::numbers::pi / 2 : std::numbers::pi / 2;
            CGFloat end = flipped ? start + sweep : start - sweep;
            cg.beginPath();
            cg.addArc(centre, radius, start, end, !flipped);
            cg.strokePath();
        }
    }
    cg.restoreGState();
}

#include "ZrHud/ZrHudProgressView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AppKit/NSColor.h"
#include "AppKit/NSGraphicsContext.h"

std::shared_ptr<ZrHudProgressView> ZrHudProgressView::create(CGRect frame) {
    return std::make_shared<ZrHudProgressView>(frame);
}

void ZrHudProgressView::setStyle(ZrHudStyle style) {
    style_ = style;
    setNeedsDisplay(true);
}

void ZrHudProgressView::setProgress(float progress) {
    // NaN would survive the clamp and make the percentage undefined.
    progress_ = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    // In single precision, as the share is kept: 0.53 shows "52%".
    progressText_ = std::to_string(static_cast<int>(progress_ * 100.0f)) + "%";
    setNeedsDisplay(true);
}

void ZrHudProgressView::drawRect(CGRect dirtyRect) {
    NSView::drawRect(dirtyRect);
    auto context = NSGraphicsContext::currentContext();
    if (!context) return;
    CGContext& cg = *context->CGContext();
    auto color = style_ == ZrHudStyle::dark ? NSColor::whiteColor() : NSColor::blackColor();
    cg.setLineWidth(2);
    cg.setStrokeColor(color->CGColor());
    cg.setFillColor(color->CGColor());

    CGRect b = bounds();
    CGPoint c{CGRectGetMidX(b), CGRectGetMidY(b)};
    CGFloat r = b.size.height / 2 - 2;
    cg.beginPath();
    cg.addArc(c, r, 0, 2 * std::numbers::pi, false);
    cg.strokePath();

    // Angles grow downwards in the flipped bounds: the sector starts at the
    // top and grows clockwise on screen.
    CGFloat inner = r - 3;
    CGFloat start = -std::numbers::pi / 2;
    cg.beginPath();
    cg.addArc(c, inner, start, static_cast<CGFloat>(progress_) * 2 * std::numbers::pi + start, false);
    cg.addLine(c);
    cg.addLine({c.x, c.y - inner});
    cg.fillPath(CGPathFillRule::winding);
}

/*
 * Carries out the drawing that the detail charts share. Line positions and label origins come from
 * gridLines(), which asks back for label sizes through a callback, and the results are stroked and
 * written into the current graphics context. Each path helper saves and restores the graphics
 * state, so widths and colours do not leak into the caller's drawing.
 */
#include "menu/view/HistoryChartDrawing.h"

#include "AppKit/NSFont.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSStringDrawing.h"
#include "Colors/ColorVariants.h"
#include "menu/view/HistoryChartGeometry.h"
#include "NSView/ViewHosting.h"
#include "NSView/ViewLayer.h"

namespace detailchart {

void roundChart(NSView& chart) { zr::setCornerRadius(chart, 5, true); }

void applyChartBackground(NSView& chart) {
    // The shade is picked once, at the call, so an appearance change shows only after another
    // call.
    zr::setBgColor(chart, zr::isDark(chart) ? NSColor::colorWithWhite(1, 0.04) : NSColor::colorWithWhite(0, 0.04));
}

void drawGrid(const NSView& chart) {
    auto context = NSGraphicsContext::currentContext();
    if (!context || !context->CGContext()) return;
    CGContext& cg = *context->CGContext();
    // The same attributes measure and draw the labels; different ones would shift the text from
    // its computed place.
    const NSStringAttributes attributes{NSFont::systemFontOfSize(10), NSColor::secondaryLabelColor(), nullptr};
    // Resolved here, under the appearance the chart draws in.
    const auto lineColor = zr::alpha(*NSColor::labelColor(), 0.12);
    const auto lines = gridLines(chart.bounds(), chart.isFlipped(),
                                 [&](const std::string& label) { return sizeWithAttributes(label, attributes); });
    for (const GridLine& line : lines) {
        strokeLine(cg, line.from, line.to, 0.5, *lineColor);
        drawAtPoint(line.label, line.labelOrigin, attributes);
    }
}

void strokeLine(CGContext& context, CGPoint from, CGPoint to, CGFloat width, const NSColor& color) {
    context.saveGState();
    context.setLineWidth(width);
    context.setStrokeColor(color.CGColor());
    // The current path is not part of the saved graphics state, so a leftover path must be dropped
    // here.
    context.beginPath();
    context.move(from);
    context.addLine(to);
    context.strokePath();
    context.restoreGState();
}

void fillOutline(CGContext& context, const std::vector<CGPoint>& outline, const NSColor& color) {
    if (outline.size() < 3) return;
    context.saveGState();
    context.beginPath();
    context.move(outline.front());
    for (std::size_t i = 1; i < outline.size(); ++i) context.addLine(outline[i]);
    context.closePath();
    context.setFillColor(color.CGColor());
    context.fillPath(CGPathFillRule::winding);
    context.restoreGState();
}

}  // namespace detailchart

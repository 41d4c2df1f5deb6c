/*
 * Draws the chart from the stored points in one pass: it finds the plot rectangle, keeps the
 * points of the last day, builds a BatteryChartGeometry for their time span, then paints the grid
 * and labels and, over them, the coloured curves. No result is kept between passes, so the time
 * window moves on with each redraw. Coordinates grow downwards here, so a higher level has a
 * smaller y.
 */
#include "menu/view/BatteryChartView.h"

#include <algorithm>
#include <cstdio>

#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSStringDrawing.h"
#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGPath.h"

namespace {

constexpr int kGridLevels[] = {0, 25, 50, 75, 100};

// v held to lo ... max(lo, hi).
CGFloat held(CGFloat v, CGFloat lo, CGFloat hi) { return std::min(std::max(v, lo), std::max(lo, hi)); }

}  // namespace

BatteryChartView::BatteryChartView(CGRect frame) : ZrFlipView(frame) {}

void BatteryChartView::drawRect(CGRect dirtyRect) {
    ZrFlipView::drawRect(dirtyRect);
    auto context = NSGraphicsContext::currentContext();
    if (!context || !context->CGContext()) return;
    CGContext& cg = *context->CGContext();

    const NSStringAttributes axis{configuration_.axisFont, configuration_.axisColor, nullptr};
    const auto plot = BatteryChartGeometry::plotRect(bounds(), sizeWithAttributes("100", axis), configuration_.chartInsets);
    if (!plot) return;
    const auto visible = BatteryChartGeometry::visiblePoints(points_, NSDate::now());
    // One point gives no time span, so the chart stays blank, grid included.
    if (visible.size() < 2) return;
    const NSDate first = visible.front().date, last = visible.back().date;
    // The points are sorted by now, so this stops only when they all share one date; the geometry
    // needs a span greater than 0.
    if (!(last.timeIntervalSinceDate(first) > 0)) return;
    const BatteryChartGeometry geometry(*plot, first, last, configuration_.lineWidth);

    drawAxes(cg, geometry);

    cg.saveGState();
    // Clipped only after drawAxes, since the labels lie outside the plot.
    cg.clip(*plot);
    for (const auto& segment : BatteryChartGeometry::segments(visible, configuration_.maximumGap))
        for (const auto& run : geometry.runs(segment, configuration_)) drawRun(cg, geometry, run);
    cg.restoreGState();
}

void BatteryChartView::drawAxes(CGContext& cg, const BatteryChartGeometry& geometry) const {
    const CGRect& plot = geometry.plot();
    const CGRect b = bounds();
    const NSStringAttributes axis{configuration_.axisFont, configuration_.axisColor, nullptr};

    for (int level : kGridLevels) {
        const CGFloat y = geometry.y(level);
        cg.saveGState();
        cg.setStrokeColor(configuration_.gridColor->CGColor());
        cg.setLineWidth(0.5);
        cg.beginPath();
        cg.move({CGRectGetMinX(plot), y});
        cg.addLine({CGRectGetMaxX(plot), y});
        cg.strokePath();
        cg.restoreGState();

        const std::string text = std::to_string(level);
        const CGSize size = sizeWithAttributes(text, axis);
        // Centred on the grid line but held inside the view: a label 12 high at y = 4 would start
        // at -2 and is moved to 0 when the bounds begin there.
        drawAtPoint(text, {CGRectGetMaxX(plot) + 2, held(y - size.height / 2, CGRectGetMinY(b), CGRectGetMaxY(b) - size.height)},
                    axis);
    }

    for (const auto& mark : geometry.hourMarks()) {
        const CGFloat x = geometry.x(mark.date);
        cg.saveGState();
        cg.setStrokeColor(configuration_.axisColor->CGColor());
        cg.setLineWidth(0.75);
        cg.beginPath();
        cg.move({x, geometry.y(0) - 3});
        cg.addLine({x, geometry.y(0)});
        cg.strokePath();
        cg.restoreGState();

        char text[8];
        std::snprintf(text, sizeof text, "%02d:00", mark.hour);
        const CGSize size = sizeWithAttributes(text, axis);
        drawAtPoint(text, {held(x - size.width / 2, CGRectGetMinX(b), CGRectGetMaxX(b) - size.width), CGRectGetMaxY(plot) + 4},
                    axis);
    }
}

void BatteryChartView::drawRun(CGContext& cg, const BatteryChartGeometry& geometry, const ColoredRun& run) const {
    if (run.curves.empty() || !run.color) return;
    const CGRect& plot = geometry.plot();
    CGPath line;
    line.move(run.curves.front().start);
    CGFloat topY = run.curves.front().start.y;
    for (const auto& curve : run.curves) {
        line.addCurve(curve.end, curve.control1, curve.control2);
        // A Bézier curve stays within the hull of its four points, so the smallest y among them is
        // at or above the curve's top.
        topY = std::min({topY, curve.start.y, curve.control1.y, curve.control2.y, curve.end.y});
    }
    // The fill is a copy of the line taken down to the plot's bottom and closed; the line stays
    // open, so the stroke draws no sides or base.
    CGPath fill = line;
    fill.addLine({run.curves.back().end.x, CGRectGetMaxY(plot)});
    fill.addLine({run.curves.front().start.x, CGRectGetMaxY(plot)});
    fill.closeSubpath();

    const CGColor color = run.color->CGColor();
    if (CGRectGetMaxY(plot) > topY) {
        CGColor top = color, bottom = color;
        top.alpha = configuration_.fillOpacity;
        bottom.alpha = 0;
        cg.saveGState();
        cg.beginPath();
        cg.addPath(fill);
        cg.clip();
        auto gradient = CGGradient::create({top, bottom}, {0, 1});
        // The fade starts at this run's own top: with topY 20 and the bottom at 60, a spot at y =
        // 40 gets about half of fillOpacity.
        cg.drawLinearGradient(*gradient, {0, topY}, {0, CGRectGetMaxY(plot)},
                              kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
        cg.restoreGState();
    }

    // Stroked outside the fill's clip, which would cut away the upper half of the line's width.
    cg.saveGState();
    cg.setStrokeColor(color);
    cg.setLineWidth(configuration_.lineWidth);
    cg.setLineCap(CGLineCap::round);
    cg.setLineJoin(CGLineJoin::round);
    cg.beginPath();
    cg.addPath(line);
    cg.strokePath();
    cg.restoreGState();
}

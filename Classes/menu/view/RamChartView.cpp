/*
 * Paints the memory history piece by piece: each segment from detailchart::ramSegments gets a
 * translucent area and then a solid line in its pressure colour. The grid is drawn last, over the
 * pieces, and appears even when there is no history or no context for them.
 */
#include "menu/view/RamChartView.h"

#include "AppKit/NSGraphicsContext.h"
#include "Colors/ColorVariants.h"
#include "menu/view/HistoryChartGeometry.h"

RamChartView::RamChartView(CGRect frame) : HistoryChart(frame) { setClipsToBounds(true); }

std::shared_ptr<NSColor> RamChartView::colorFor(RAMPressureLevel level) {
    switch (level) {
        case RAMPressureLevel::warning: return NSColor::orangeColor();
        case RAMPressureLevel::critical: return NSColor::yellowColor();
        case RAMPressureLevel::normal: break;
    }
    // Normal lands here, and so would a value outside the enumeration.
    return NSColor::greenColor();
}

void RamChartView::drawRect(CGRect dirtyRect) {
    HistoryChart::drawRect(dirtyRect);
    auto context = NSGraphicsContext::currentContext();
    if (context && context->CGContext() && !levels_.empty()) {
        CGContext& cg = *context->CGContext();
        const CGFloat height = bounds().size.height;
        for (const auto& segment : detailchart::ramSegments(bounds().size, levels_)) {
            const auto color = colorFor(segment.level);
            // The outline runs along the line and down to y = height, which is the bottom edge
            // because the view is flipped.
            detailchart::fillOutline(cg,
                                     {segment.newer, segment.older, {segment.older.x, height},
                                      {segment.newer.x, height}},
                                     *zr::alpha(*color, 0.3));
            detailchart::strokeLine(cg, segment.newer, segment.older, 1, *color);
        }
    }
    drawGrid();
}

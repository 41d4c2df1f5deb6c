/*
 * Turns the stored samples into one filled outline of device utilisation, then draws the grid over
 * it.
 */
#include "menu/view/GpuChartView.h"

#include "AppKit/NSGraphicsContext.h"
#include "menu/view/DetailColors.h"
#include "menu/view/HistoryChartGeometry.h"

void GpuChartView::drawRect(CGRect dirtyRect) {
    HistoryChart::drawRect(dirtyRect);
    auto context = NSGraphicsContext::currentContext();
    if (context && context->CGContext() && !records_.empty()) {
        std::vector<double> utilization;
        utilization.reserve(records_.size());
        for (const GPUUsage& r : records_) utilization.push_back(r.deviceUtilization);
        detailchart::fillOutline(*context->CGContext(), detailchart::loadOutline(bounds(), utilization),
                                 *detailcolors::graphics());
    }
    // Outside the condition, so an empty history still gets its grid, and last, so the area does
    // not cover the lines.
    drawGrid();
}

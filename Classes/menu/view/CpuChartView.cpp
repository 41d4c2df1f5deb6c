/*
 * Paints the load history as two filled areas, total load first and user load over it, then the
 * grid on top, which is drawn even without records.
 */
#include "menu/view/CpuChartView.h"

#include "AppKit/NSGraphicsContext.h"
#include "menu/view/DetailColors.h"
#include "menu/view/HistoryChartGeometry.h"

void CpuChartView::drawRect(CGRect dirtyRect) {
    HistoryChart::drawRect(dirtyRect);
    auto context = NSGraphicsContext::currentContext();
    if (context && context->CGContext() && !records_.empty()) {
        std::vector<double> total, user;
        total.reserve(records_.size());
        user.reserve(records_.size());
        for (const CPUUsage& r : records_) {
            // Converted before adding, so the sum is made in double: user 30 and system 12 give a
            // total of 42.
            total.push_back(static_cast<double>(r.user) + static_cast<double>(r.system));
            user.push_back(static_cast<double>(r.user));
        }
        // The system share shows as the band between the two outlines.
        detailchart::fillOutline(*context->CGContext(), detailchart::loadOutline(bounds(), total),
                                 *detailcolors::system());
        // Has to come second, or the total's area would be painted over it.
        detailchart::fillOutline(*context->CGContext(), detailchart::loadOutline(bounds(), user),
                                 *detailcolors::user());
    }
    drawGrid();
}

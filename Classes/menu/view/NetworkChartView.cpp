/*
 * Draws two filled areas that grow away from the middle of the view, one for each traffic
 * direction. On each draw the peak of the stored records sets a separate scale per side, and the
 * static helpers turn each record into a position and a height.
 */
#include "menu/view/NetworkChartView.h"

#include <algorithm>

#include "AppKit/NSGraphicsContext.h"

namespace {

constexpr std::size_t kSlots = 50;

// One side's area from the baseline at `base`, growing by `direction`.
void fillSide(CGContext& cg, const std::vector<NetworkRecord>& records, double width, double base, double direction,
              double scale, double amplitude, bool upload) {
    // Needs at least one record, as n - 1 below would wrap round at zero; drawRect() returns early
    // for an empty list.
    const std::size_t n = records.size();
    cg.beginPath();
    cg.move({NetworkChartView::recordX(0, n, width), base});
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint64_t value = upload ? records[j].up : records[j].down;
        cg.addLine({NetworkChartView::recordX(j, n, width), base + direction * NetworkChartView::barHeight(value, scale, amplitude)});
    }
    cg.addLine({NetworkChartView::recordX(n - 1, n, width), base});
    cg.closePath();
    cg.fillPath(CGPathFillRule::winding);
}

}  // namespace

const std::shared_ptr<NSColor>& NetworkChartView::uploadColor() {
    static const auto color = NSColor::colorWithSRGBRed(255 / 255.0, 198 / 255.0, 0, 1);
    return color;
}

const std::shared_ptr<NSColor>& NetworkChartView::downloadColor() {
    static const auto color = NSColor::colorWithSRGBRed(98 / 255.0, 187 / 255.0, 70 / 255.0, 1);
    return color;
}

double NetworkChartView::uploadScale(const std::vector<NetworkRecord>& records) {
    std::uint64_t peak = 0;
    for (const auto& r : records) peak = std::max(peak, r.up);
    // The lower limit keeps slight traffic from filling the chart and makes the scale non-zero
    // even without records; above the upper limit peaks are cut off at full height.
    return static_cast<double>(std::clamp<std::uint64_t>(peak, 51200, 2097152));
}

double NetworkChartView::downloadScale(const std::vector<NetworkRecord>& records) {
    std::uint64_t peak = 0;
    for (const auto& r : records) peak = std::max(peak, r.down);
    return static_cast<double>(std::clamp<std::uint64_t>(peak, 204800, 10485760));
}

double NetworkChartView::barHeight(std::uint64_t value, double scale, double amplitude) {
    const double share = static_cast<double>(value) / scale;
    // With scale 51200 and amplitude 40, a value of 25600 gives 20, while 0 still gives 1, so an
    // idle side stays visible as a thin strip.
    return share < 1 ? std::max(amplitude * share, 1.0) : std::max(amplitude, 1.0);
}

double NetworkChartView::recordX(std::size_t j, std::size_t n, double width) {
    const double step = n <= kSlots ? width / static_cast<double>(kSlots - 1) : width / static_cast<double>(n - 1);
    const double x0 = (static_cast<double>(kSlots) - static_cast<double>(n)) * step;
    return x0 + static_cast<double>(j) * step;
}

void NetworkChartView::drawRect(CGRect dirtyRect) {
    NSView::drawRect(dirtyRect);
    auto context = NSGraphicsContext::currentContext();
    if (!context || !context->CGContext() || records_.empty()) return;
    CGContext& cg = *context->CGContext();
    const CGRect b = bounds();
    const double mid = b.size.height * 0.5;
    // Leaves one point between the two baselines. At height 81 the middle is 40.5 and the
    // amplitude 40, so upload runs from 41 up to 81 and download from 40 down to 0.
    const double amplitude = (b.size.height - 1) * 0.5;

    cg.saveGState();
    cg.setStrokeColor(uploadColor()->CGColor());
    cg.setFillColor(uploadColor()->CGColor());
    fillSide(cg, records_, b.size.width, mid + 0.5, 1, uploadScale(records_), amplitude, true);
    cg.setStrokeColor(downloadColor()->CGColor());
    cg.setFillColor(downloadColor()->CGColor());
    fillSide(cg, records_, b.size.width, mid - 0.5, -1, downloadScale(records_), amplitude, false);
    cg.restoreGState();
}

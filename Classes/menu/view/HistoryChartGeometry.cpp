/*
 * Turns sample histories and chart bounds into points, without touching any view or context.
 * Memory samples are walked from newest to oldest and cut at the left edge, while load samples are
 * trimmed to the newest that fit and placed so that the last meets the right edge. Shares pass
 * through one clamp before they become heights, which keeps bad readings inside the chart.
 */
#include "menu/view/HistoryChartGeometry.h"

#include <algorithm>
#include <cmath>

namespace detailchart {

namespace {

// A share kept within 0...1; a value that is not a number counts as 0.
double clampedFraction(double v) { return v > 1 ? 1 : v > 0 ? v : 0; }

}  // namespace

CGFloat ramStep(CGFloat width) {
    float w = static_cast<float>(width);
    // Rounding up means 60 samples can be wider than the chart: a width of 300 gives 300 / 59 =
    // 5.08, so a step of 6, and the sample at index 50 already sits at x = 0.
    return static_cast<CGFloat>(std::ceil(w / static_cast<float>(kRamSamples - 1)));
}

std::vector<RamSegment> ramSegments(CGSize size, const std::vector<RAMUseRecord>& levels) {
    std::vector<RamSegment> out;
    if (levels.size() < 2) return out;
    const CGFloat step = ramStep(size.width);
    auto pointAt = [&](std::size_t i) {
        // The list is stored oldest first, so index 0 here counts back from its end.
        const RAMUseRecord& r = levels[levels.size() - 1 - i];
        return CGPoint{size.width - static_cast<CGFloat>(i) * step, size.height * (1 - clampedFraction(r.percent))};
    };
    CGPoint newer = pointAt(0);
    for (std::size_t i = 1; i < levels.size(); ++i) {
        // Older samples lie further left; past the left edge nothing shows.
        if (newer.x <= 0) break;
        CGPoint older = pointAt(i);
        if (older.x < 0) {
            // Interpolates where the line meets x = 0. With newer.x = 2 and older.x = -4, t is 2 /
            // 6, a third of the way to the older height. The divisor is positive, since newer.x is
            // above 0 and older.x below it.
            const CGFloat t = newer.x / (newer.x - older.x);
            older = {0, newer.y + t * (older.y - newer.y)};
        }
        out.push_back({newer, older, levels[levels.size() - 1 - i].level});
        newer = older;
    }
    return out;
}

CGFloat loadStep(CGFloat width, std::size_t count) {
    // Fewer than 50 samples keep the full-history step, so a short history is not stretched.
    return width / static_cast<CGFloat>(std::max(count, kLoadSamples) - 1);
}

std::vector<CGPoint> loadOutline(CGRect bounds, const std::vector<double>& percents) {
    std::vector<CGPoint> out;
    if (percents.empty()) return out;
    // A longer history would start left of the chart and end short of its
    // right edge: only the newest samples that fit are shown.
    const std::size_t first = percents.size() > kLoadSamples ? percents.size() - kLoadSamples : 0;
    const std::size_t n = percents.size() - first;
    const CGFloat width = bounds.size.width;
    const CGFloat step = loadStep(width, n);
    const CGFloat base = CGRectGetMinY(bounds);
    const CGFloat onePercent = bounds.size.height / 100;
    const CGFloat left = CGRectGetMinX(bounds);
    // Shifts a short history to the right: at width 245 the step is 5, so 10 samples run from
    // index 40 at x = 200 to index 49 at x = 245.
    auto xAt = [&](std::size_t i) { return left + static_cast<CGFloat>(i + kLoadSamples - n) * step; };
    out.reserve(n + 2);
    out.push_back({xAt(0), base});
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({xAt(i), base + clampedFraction(percents[first + i] / 100) * 100 * onePercent});
    out.push_back({left + width, base});
    return out;
}

std::vector<GridLine> gridLines(CGRect bounds, bool flipped, const std::function<CGSize(const std::string&)>& measure) {
    std::vector<GridLine> out;
    for (int v : {0, 25, 50, 75, 100}) {
        const CGFloat share = v / 100.0;
        const CGFloat y = flipped ? CGRectGetMaxY(bounds) - share * bounds.size.height
                                  : CGRectGetMinY(bounds) + share * bounds.size.height;
        GridLine line;
        line.value = v;
        line.label = std::to_string(v);
        const CGSize size = measure(line.label);
        const CGFloat labelX = CGRectGetMaxX(bounds) - size.width - 4;
        line.from = {CGRectGetMinX(bounds), y};
        line.to = {labelX - 4, y};
        // Centres the label on its line, then holds it inside the bounds. Flipped, with height 200
        // and a label 12 high, the 0 line at y = 200 gives 194, held to 188, and the 100 line
        // gives -6, held to 0.
        const CGFloat labelY = std::max(std::min(y - size.height / 2, CGRectGetMaxY(bounds) - size.height),
                                        CGRectGetMinY(bounds));
        line.labelOrigin = {labelX, labelY};
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace detailchart

/*
 * Turns battery samples into coloured Bézier curves and hour marks for the level chart. Samples
 * pass through visiblePoints, which filters and sorts them, then segments, which cuts them at long
 * gaps, then runs, which adds points at the colour thresholds, maps them to the plot and groups
 * the curves by colour. The later steps rely on the date order set by the first. The mapping needs
 * a last date after the first one, since x() divides by the time between them.
 */
#include "menu/view/BatteryChartGeometry.h"

#include <algorithm>
#include <cmath>

#include "NSDate/CurrentCalendar.h"

namespace {

// v held to lo ... hi; when the range is empty, hi wins (a plot shorter than
// a line width puts everything on its one line).
CGFloat limited(CGFloat v, CGFloat lo, CGFloat hi) { return std::min(std::max(v, lo), hi); }

CGPoint plus(CGPoint a, CGPoint d) { return {a.x + d.x, a.y + d.y}; }
CGPoint minus(CGPoint a, CGPoint d) { return {a.x - d.x, a.y - d.y}; }
// One sixth of the way between two points, the offset that turns Catmull-Rom neighbours into
// Bézier control points in runs.
CGPoint sixthOf(CGPoint from, CGPoint to) { return {(to.x - from.x) / 6, (to.y - from.y) / 6}; }

}  // namespace

// Margins grow when the labels need more than the insets give. With labels of 20 x 8 and insets of
// 0, 0, 10 and 17, the margins are top 4, bottom 12 and right 22, so bounds of 200 x 100 leave a
// plot of 178 x 84.
std::optional<CGRect> BatteryChartGeometry::plotRect(CGRect bounds, CGSize labelSize, const NSEdgeInsets& insets) {
    const CGFloat top = std::max(insets.top, labelSize.height / 2);
    const CGFloat bottom = std::max(insets.bottom, labelSize.height + 4);
    const CGFloat right = std::max(insets.right, labelSize.width + 2);
    const CGFloat left = insets.left;
    CGRect plot{{bounds.origin.x + left, bounds.origin.y + top},
                {std::max<CGFloat>(bounds.size.width - left - right, 0),
                 std::max<CGFloat>(bounds.size.height - top - bottom, 0)}};
    // Written as a negated comparison so that a NaN size is turned away as well as an empty one.
    if (!(plot.size.width > 0) || !(plot.size.height > 0)) return std::nullopt;
    return plot;
}

std::vector<BatteryChartPoint> BatteryChartGeometry::visiblePoints(std::vector<BatteryChartPoint> points, NSDate now) {
    const NSDate from = now.dateByAddingTimeInterval(-kWindow);
    // Points exactly on either end of the window stay; the stable sort keeps points of equal date
    // in their given order.
    std::erase_if(points, [&](const BatteryChartPoint& p) { return p.date < from || p.date > now; });
    std::stable_sort(points.begin(), points.end(),
                     [](const BatteryChartPoint& a, const BatteryChartPoint& b) { return a.date < b.date; });
    return points;
}

std::vector<std::vector<BatteryChartPoint>> BatteryChartGeometry::segments(const std::vector<BatteryChartPoint>& visible,
                                                                           double maximumGap) {
    std::vector<std::vector<BatteryChartPoint>> result;
    std::vector<BatteryChartPoint> current;
    auto close = [&] {
        // A lone point makes no curve and is dropped. The clear is needed even after the move,
        // which leaves the vector's contents unspecified.
        if (current.size() >= 2) result.push_back(std::move(current));
        current.clear();
    };
    for (const auto& point : visible) {
        // A gap equal to the maximum still joins: with 1800, points 1800 seconds apart share a
        // segment and points 1801 apart do not.
        if (!current.empty() && point.date.timeIntervalSinceDate(current.back().date) > maximumGap) close();
        current.push_back(point);
    }
    close();
    return result;
}

// Adds a point wherever the straight line between two samples passes a threshold, so that each
// piece lies in one colour band. From level 25 at 0 s to level 5 at 600 s, thresholds 20 and 10
// give points at 150 s and 450 s.
std::vector<BatteryChartPoint> BatteryChartGeometry::insertingCrossings(const std::vector<BatteryChartPoint>& segment,
                                                                        std::int64_t warningLevel,
                                                                        std::int64_t criticalLevel) {
    std::vector<BatteryChartPoint> result;
    if (segment.empty()) return result;
    result.push_back(segment.front());
    for (std::size_t i = 1; i < segment.size(); ++i) {
        const BatteryChartPoint& a = segment[i - 1];
        const BatteryChartPoint& b = segment[i];
        const std::int64_t low = std::min(a.level, b.level), high = std::max(a.level, b.level);
        std::vector<std::int64_t> crossings;
        // Strict comparisons: a sample already on a threshold would otherwise be doubled.
        for (std::int64_t c : {criticalLevel, warningLevel})
            if (c > low && c < high) crossings.push_back(c);
        // Sorted in the direction of travel, so the new points keep the dates ascending.
        if (a.level < b.level) std::sort(crossings.begin(), crossings.end());
        else std::sort(crossings.begin(), crossings.end(), std::greater<>());
        // Strictly between two different levels, so the division is safe.
        const double span = b.date.timeIntervalSinceDate(a.date);
        for (std::int64_t c : crossings) {
            const double share = static_cast<double>(c - a.level) / static_cast<double>(b.level - a.level);
            result.push_back({a.date.dateByAddingTimeInterval(span * share), c, b.state});
        }
        result.push_back(b);
    }
    return result;
}

// Measures the average drain since the current discharge began. The anchor is the latest point
// before q that is not discharging, and the start is the first discharging point after it, or the
// segment's first one when there is no anchor. From level 80, a middle level of 69 after 1800 s is
// 22 points an hour, which is fast at a limit of 20.
bool BatteryChartGeometry::isFastDischarge(const std::vector<BatteryChartPoint>& segment, const BatteryChartPoint& q,
                                           double midLevel, double fastLevel) {
    const BatteryChartPoint* anchor = nullptr;
    for (auto it = segment.rbegin(); it != segment.rend(); ++it) {
        if (!(it->date < q.date)) continue;
        if (it->state == BatteryState::discharge) continue;
        anchor = &*it;
        break;
    }
    const BatteryChartPoint* start = nullptr;
    for (const auto& point : segment) {
        if (point.state != BatteryState::discharge) continue;
        if (anchor && !(point.date > anchor->date && point.date < q.date)) continue;
        start = &point;
        break;
    }
    if (!start) return false;
    const double elapsed = q.date.timeIntervalSinceDate(start->date);
    // Over a short time one point of drop looks steep: 1 in 60 s would be 60 an hour. This also
    // turns away a start at or after q.
    if (elapsed < 300) return false;
    const double rate = (static_cast<double>(start->level) - midLevel) / (elapsed / 3600);
    return rate > fastLevel;
}

BatteryChartGeometry::BatteryChartGeometry(CGRect plot, NSDate first, NSDate last, CGFloat lineWidth)
    : plot_(plot), first_(first), last_(last), lineWidth_(lineWidth) {}

CGFloat BatteryChartGeometry::x(NSDate date) const {
    const double span = last_.timeIntervalSinceDate(first_);
    return CGRectGetMinX(plot_) + plot_.size.width * date.timeIntervalSinceDate(first_) / span;
}

CGFloat BatteryChartGeometry::y(double level) const {
    // NaN is caught first because clamp would let it through.
    const double c = std::isnan(level) ? 0 : std::clamp(level, 0.0, 100.0);
    const CGFloat h = std::max<CGFloat>(plot_.size.height - lineWidth_, 0);
    // Levels run upwards while y grows downwards, with half a line width kept free at both ends.
    // In a plot from 0 to 100 with line width 2, level 100 lies at 1 and level 0 at 99.
    return CGRectGetMaxY(plot_) - lineWidth_ / 2 - c * h / 100;
}

std::vector<ColoredRun> BatteryChartGeometry::runs(const std::vector<BatteryChartPoint>& segment,
                                                   const BatteryChartConfiguration& configuration) const {
    const auto points = insertingCrossings(segment, configuration.warningLevel, configuration.criticalLevel);
    std::vector<CGPoint> screen;
    screen.reserve(points.size());
    for (const auto& point : points) {
        screen.push_back({limited(x(point.date), CGRectGetMinX(plot_), CGRectGetMaxX(plot_)),
                          limited(y(static_cast<double>(point.level)), CGRectGetMinY(plot_) + lineWidth_ / 2,
                                  CGRectGetMaxY(plot_) - lineWidth_ / 2)});
    }
    std::vector<ColoredRun> result;
    const std::size_t n = screen.size();
    // Written as i + 1 < n because n - 1 would wrap round for an empty segment.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const CGPoint before = screen[i == 0 ? 0 : i - 1];
        const CGPoint after = screen[std::min(i + 2, n - 1)];
        // Each inner point's tangent follows its two neighbours, so adjoining curves meet smoothly
        // even where the colour changes. At the ends the end point stands in for the absent
        // neighbour.
        const CubicSegment curve{screen[i], plus(screen[i], sixthOf(before, screen[i + 1])),
                                 minus(screen[i + 1], sixthOf(screen[i], after)), screen[i + 1]};
        // Both ends lie in the same band thanks to the inserted crossings, so their mean picks it:
        // a piece from 20 to 10 has mean 15 and takes the warning colour.
        const double m = (static_cast<double>(points[i].level) + static_cast<double>(points[i + 1].level)) / 2;
        std::shared_ptr<NSColor> color;
        if (m < static_cast<double>(configuration.criticalLevel)) color = configuration.criticalColor;
        else if (m < static_cast<double>(configuration.warningLevel)) color = configuration.warningColor;
        else if (isFastDischarge(segment, points[i + 1], m, configuration.fastDischargeLevel)) color = configuration.warningColor;
        else color = configuration.normalColor;
        // Colours are compared by pointer, so low-level and fast-discharge pieces, which share
        // warningColor, merge into one run.
        if (result.empty() || result.back().color != color) result.push_back({color, {}});
        result.back().curves.push_back(curve);
    }
    return result;
}

std::vector<BatteryChartHourMark> BatteryChartGeometry::hourMarks() const {
    std::vector<BatteryChartHourMark> marks;
    auto calendar = zr::calendar::currentAt(first_);
    if (!calendar) return marks;
    UErrorCode status = U_ZERO_ERROR;
    const int minute = calendar->get(UCAL_MINUTE, status);
    const int second = calendar->get(UCAL_SECOND, status);
    const int millisecond = calendar->get(UCAL_MILLISECOND, status);
    if (U_FAILURE(status)) return marks;
    const UDate firstMs = zr::calendar::toUDate(first_);
    // Back to the start of the hour, then forward one if that falls before the first date: from
    // 10:25 to 10:00 to 11:00, which makes 12:00 the first mark.
    UDate t = firstMs - (minute * 60000.0 + second * 1000.0 + millisecond);
    const UDate lastMs = zr::calendar::toUDate(last_);
    calendar->setTime(t, status);
    if (t < firstMs) {
        calendar->add(UCAL_HOUR, 1, status);
        t = calendar->getTime(status);
    }
    while (U_SUCCESS(status) && t <= lastMs) {
        const int hour = calendar->get(UCAL_HOUR_OF_DAY, status);
        if (U_FAILURE(status)) break;
        if (hour % 4 == 0) marks.push_back({zr::calendar::fromUDate(t), hour});
        // The calendar does the stepping, so the hour read on each pass is the local one even
        // across a clock change.
        calendar->add(UCAL_HOUR, 1, status);
        const UDate next = calendar->getTime(status);
        // A step that fails or does not advance ends the loop, which could otherwise run for ever.
        if (U_FAILURE(status) || !(next > t)) break;
        t = next;
    }
    return marks;
}

#pragma once
// The battery level chart as numbers, before anything is drawn: the plot
// rectangle, the points of the last 24 hours, the split at gaps, the points
// inserted where the level crosses a threshold, the smooth curves through
// the points coloured by level and by the speed of discharge, and the hour
// marks. Pure functions of their inputs; the hour marks read the current
// calendar and time zone.

#include <memory>
#include <optional>
#include <vector>

#include "AppKit/NSColor.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "HardwareManager/BatteryChartPoint.h"
#include "menu/view/BatteryChartConfiguration.h"

struct CubicSegment {
    CGPoint start, control1, control2, end;
};

// Neighbouring curve pieces of one colour.
struct ColoredRun {
    std::shared_ptr<NSColor> color;
    std::vector<CubicSegment> curves;
};

// A full hour whose label is drawn.
struct BatteryChartHourMark {
    NSDate date;
    int hour = 0;  // 0 ... 23 in the current calendar
};

class BatteryChartGeometry {
public:
    static constexpr double kWindow = 86400;  // seconds of history shown at most

    // The plot inside `bounds`, given the size of the widest level label
    // ("100" in the axis font); none when it has no area.
    static std::optional<CGRect> plotRect(CGRect bounds, CGSize labelSize, const NSEdgeInsets& insets);
    // The points dated from now - 24 h to now, both included, oldest first.
    static std::vector<BatteryChartPoint> visiblePoints(std::vector<BatteryChartPoint> points, NSDate now);
    // Runs of points without a gap longer than `maximumGap`; runs of a
    // single point are left out.
    static std::vector<std::vector<BatteryChartPoint>> segments(const std::vector<BatteryChartPoint>& visible,
                                                                double maximumGap);
    // The segment with a point inserted wherever the level passes strictly
    // across the warning or the critical level between two neighbours.
    static std::vector<BatteryChartPoint> insertingCrossings(const std::vector<BatteryChartPoint>& segment,
                                                             std::int64_t warningLevel, std::int64_t criticalLevel);
    // Whether the battery ran down faster than `fastLevel` points an hour
    // from the start of its current discharge in `segment` to `q`, reaching
    // the level `midLevel`. A discharge shorter than 300 s never counts.
    static bool isFastDischarge(const std::vector<BatteryChartPoint>& segment, const BatteryChartPoint& q,
                                double midLevel, double fastLevel);

    // The axes of a plot from `first` to `last` (a span greater than 0).
    BatteryChartGeometry(CGRect plot, NSDate first, NSDate last, CGFloat lineWidth);

    const CGRect& plot() const { return plot_; }
    CGFloat x(NSDate date) const;
    // Level 0 half a line width above the plot's bottom, 100 half a line
    // width below its top; levels outside 0 ... 100 are held to them.
    CGFloat y(double level) const;
    // The segment's curve pieces, coloured and gathered into runs.
    std::vector<ColoredRun> runs(const std::vector<BatteryChartPoint>& segment,
                                 const BatteryChartConfiguration& configuration) const;
    // Full hours from first to last whose hour is divisible by 4; empty when
    // the calendar cannot give hours.
    std::vector<BatteryChartHourMark> hourMarks() const;

private:
    CGRect plot_;
    NSDate first_;
    NSDate last_;
    CGFloat lineWidth_;
};

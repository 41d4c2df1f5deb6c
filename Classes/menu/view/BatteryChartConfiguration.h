#pragma once
// How the battery level chart looks and where its colours change: the
// three level colours, the thresholds, the fast-discharge rate, the longest
// gap a curve bridges, line width, axis font and colours, and the margins.

#include <memory>

#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "CoreGraphics/CGGeometry.h"

struct BatteryChartConfiguration {
    // At or above the warning level and not discharging fast.
    std::shared_ptr<NSColor> normalColor = NSColor::systemGreenColor();
    // Below the warning level, or discharging fast.
    std::shared_ptr<NSColor> warningColor = NSColor::systemOrangeColor();
    // Below the critical level.
    std::shared_ptr<NSColor> criticalColor = NSColor::systemRedColor();
    // Alpha of the fill's top colour.
    CGFloat fillOpacity = 0.45;
    std::int64_t warningLevel = 20;   // percent
    std::int64_t criticalLevel = 10;  // percent
    // Percentage points an hour; discharge faster than this counts as fast.
    double fastDischargeLevel = 20.0;
    // Seconds; a longer gap between two points splits the curve.
    double maximumGap = 1800;
    // Width of the curves, and the vertical margin of the data (half of it
    // at the top and at the bottom).
    CGFloat lineWidth = 2.0;
    std::shared_ptr<NSFont> axisFont = NSFont::monospacedDigitSystemFontOfSize(7, NSFontWeightRegular);
    std::shared_ptr<NSColor> axisColor = NSColor::secondaryLabelColor();
    std::shared_ptr<NSColor> gridColor = NSColor::separatorColor()->colorWithAlphaComponent(0.25);
    // Least margins around the plot: top, left, bottom, right.
    NSEdgeInsets chartInsets{0, 0, 10, 17};
};

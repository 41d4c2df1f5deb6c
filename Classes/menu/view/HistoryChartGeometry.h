#pragma once
// Where the detail charts put things: the memory chart's coloured segments,
// the outline of a load area, and the percentage grid with its labels.
// Pure geometry in the chart's own bounds; the chart views draw it. Every
// point lies inside the bounds whatever the history holds (too many
// samples, values out of range, values that are not numbers).

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "HardwareManager/RAM.h"

namespace detailchart {

// The memory history spans this many samples across the width.
inline constexpr std::size_t kRamSamples = 60;
// The load histories span this many samples across the width.
inline constexpr std::size_t kLoadSamples = 50;

// --- memory chart (flipped: y grows downwards)

// The horizontal distance between two memory samples: the width over 59,
// rounded up in single precision.
CGFloat ramStep(CGFloat width);

// One piece of the memory line, from a newer sample to the older one
// before it, with the area under it down to the bottom edge; coloured by
// the older sample's pressure.
struct RamSegment {
    CGPoint newer;
    CGPoint older;
    RAMPressureLevel level;
};

// The segments from the newest sample (on the right edge) back to the
// oldest that still shows; a segment that crosses the left edge ends on it.
std::vector<RamSegment> ramSegments(CGSize size, const std::vector<RAMUseRecord>& levels);

// --- processor and graphics charts (not flipped: y grows upwards)

// The horizontal distance between two load samples for `count` of them.
CGFloat loadStep(CGFloat width, std::size_t count);

// The closed outline of one load area over `bounds`: the bottom point
// under the oldest shown sample, one point per sample (percent of the
// height), then the bottom right corner. Only the newest 50 samples show;
// the newest lies on the right edge. Empty without samples.
std::vector<CGPoint> loadOutline(CGRect bounds, const std::vector<double>& percents);

// --- the grid of all three charts

struct GridLine {
    int value = 0;        // 0, 25, 50, 75 or 100
    std::string label;    // the value in decimal
    CGPoint from, to;     // the line, left edge to just before the label
    CGPoint labelOrigin;  // where the label is drawn (its top-left corner when flipped)
};

// The five lines from 0 to 100 over `bounds`, 0 at the bottom and 100 at
// the top on screen, each label inside the bounds at the right edge.
// `measure` gives a label's size as drawn.
std::vector<GridLine> gridLines(CGRect bounds, bool flipped, const std::function<CGSize(const std::string&)>& measure);

}  // namespace detailchart

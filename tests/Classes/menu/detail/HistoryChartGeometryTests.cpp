// Where the detail charts put their samples and grid: steps, x positions,
// the stacked load outlines, the memory segments cut at the left edge, and
// the grid lines with their labels kept inside the chart.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "menu/view/HistoryChartGeometry.h"

namespace {

using detailchart::GridLine;
using detailchart::RamSegment;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<RAMUseRecord> ramHistory(std::size_t count, double percent = 0.5,
                                     RAMPressureLevel level = RAMPressureLevel::normal) {
    return std::vector<RAMUseRecord>(count, RAMUseRecord{percent, level});
}

TEST(MemoryChartGeometry, StepIsTheWidthOverFiftyNineRoundedUp) {
    struct Case {
        CGFloat width, step;
    } cases[] = {{300, 6}, {295, 5}, {296, 6}, {590, 10}, {59, 1}, {1, 1}, {0, 0}, {360, 7}};
    for (const auto& c : cases) EXPECT_EQ(detailchart::ramStep(c.width), c.step) << c.width;
}

TEST(MemoryChartGeometry, SegmentsRunFromTheRightEdgeAndTakeTheOlderSamplesColour) {
    // Oldest first: critical, then normal.
    std::vector<RAMUseRecord> levels{{0.25, RAMPressureLevel::critical}, {0.75, RAMPressureLevel::normal}};
    auto segments = detailchart::ramSegments({300, 100}, levels);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].newer.x, 300);
    EXPECT_EQ(segments[0].newer.y, 25);  // 75 % in use, y grows downwards
    EXPECT_EQ(segments[0].older.x, 294);
    EXPECT_EQ(segments[0].older.y, 75);
    EXPECT_EQ(segments[0].level, RAMPressureLevel::critical);
}

TEST(MemoryChartGeometry, HistoriesOfEveryLengthStayInsideTheChart) {
    struct Case {
        const char* name;
        CGFloat width;
        std::size_t count;
        std::size_t segments;
        CGFloat lastOlderX;
    } cases[] = {
        {"empty", 300, 0, 0, 0},
        {"one sample", 300, 1, 0, 0},
        {"two", 300, 2, 1, 294},
        {"ten", 300, 10, 9, 300 - 9 * 6},
        // 59 steps of 6 reach x = -54: the segments past x = 0 are left out.
        {"sixty in 300", 300, 60, 50, 0},
        // 59 steps of 5 end exactly on the left edge.
        {"sixty in 295", 295, 60, 59, 0},
        // Steps of 6 from 296: the 50th step crosses the edge and is cut there.
        {"sixty in 296", 296, 60, 50, 0},
        {"more than sixty", 300, 500, 50, 0},
    };
    for (const auto& c : cases) {
        auto segments = detailchart::ramSegments({c.width, 100}, ramHistory(c.count));
        ASSERT_EQ(segments.size(), c.segments) << c.name;
        for (const RamSegment& s : segments) {
            for (CGPoint p : {s.newer, s.older}) {
                EXPECT_GE(p.x, 0) << c.name;
                EXPECT_LE(p.x, c.width) << c.name;
            }
        }
        if (!segments.empty()) {
            EXPECT_EQ(segments.front().newer.x, c.width) << c.name;
            EXPECT_DOUBLE_EQ(segments.back().older.x, c.lastOlderX) << c.name;
        }
    }
}

TEST(MemoryChartGeometry, ACutSegmentKeepsItsSlope) {
    // Width 296, step 6: sample 49 at x = 2 (50 %), sample 50 at x = -4 (80 %).
    auto levels = ramHistory(60, 0.2);
    levels[60 - 1 - 49].percent = 0.5;
    levels[60 - 1 - 50].percent = 0.8;
    levels[60 - 1 - 50].level = RAMPressureLevel::warning;
    auto segments = detailchart::ramSegments({296, 100}, levels);
    ASSERT_EQ(segments.size(), 50u);
    const RamSegment& last = segments.back();
    EXPECT_EQ(last.newer.x, 2);
    EXPECT_EQ(last.newer.y, 50);
    // A third of the way from 50 to 20 (y of 80 % in use).
    EXPECT_DOUBLE_EQ(last.older.x, 0);
    EXPECT_NEAR(last.older.y, 50 + (20 - 50) / 3.0, 1e-9);
    EXPECT_EQ(last.level, RAMPressureLevel::warning);
}

TEST(MemoryChartGeometry, SharesOutsideZeroToOneAreKeptToTheChart) {
    struct Case {
        double percent;
        CGFloat y;
    } cases[] = {{0, 100}, {1, 0}, {1.5, 0}, {-0.2, 100}, {kNaN, 100}, {0.4, 60}};
    for (const auto& c : cases) {
        auto segments = detailchart::ramSegments({300, 100}, ramHistory(2, c.percent));
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_DOUBLE_EQ(segments[0].newer.y, c.y) << c.percent;
        EXPECT_DOUBLE_EQ(segments[0].older.y, c.y) << c.percent;
    }
}

TEST(LoadChartGeometry, StepsAndXPositions) {
    struct Case {
        const char* name;
        CGFloat width;
        std::size_t count;
        CGFloat step, firstX;
    } cases[] = {
        {"ten in 490", 490, 10, 10, 400},
        {"one", 490, 1, 10, 490},
        {"fifty", 490, 50, 10, 0},
        {"fifty in 98", 98, 50, 2, 0},
        // Only the newest fifty show, spread as fifty are.
        {"sixty", 490, 60, 10, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detailchart::loadStep(c.width, std::min<std::size_t>(c.count, 50)), c.step) << c.name;
        std::vector<double> values(c.count, 10);
        auto outline = detailchart::loadOutline({{0, 0}, {c.width, 100}}, values);
        const std::size_t shown = std::min<std::size_t>(c.count, 50);
        ASSERT_EQ(outline.size(), shown + 2) << c.name;
        EXPECT_EQ(outline.front().x, c.firstX) << c.name;
        EXPECT_EQ(outline.front().y, 0) << c.name;
        for (std::size_t i = 0; i < shown; ++i)
            EXPECT_DOUBLE_EQ(outline[i + 1].x, c.firstX + static_cast<double>(i) * c.step) << c.name << " " << i;
        // The newest sample on the right edge, then down to the bottom corner.
        EXPECT_DOUBLE_EQ(outline[shown].x, c.width) << c.name;
        EXPECT_EQ(outline.back().x, c.width) << c.name;
        EXPECT_EQ(outline.back().y, 0) << c.name;
    }
    EXPECT_TRUE(detailchart::loadOutline({{0, 0}, {490, 100}}, {}).empty());
}

TEST(LoadChartGeometry, HeightsArePercentOfTheChartFromItsBottomEdge) {
    struct Case {
        double value;
        CGFloat y;
    } cases[] = {{0, 20}, {30, 80}, {50, 120}, {100, 220}, {150, 220}, {-10, 20}, {kNaN, 20}};
    // A chart whose bounds start at y 20 and are 200 high.
    for (const auto& c : cases) {
        auto outline = detailchart::loadOutline({{0, 20}, {490, 200}}, {c.value});
        ASSERT_EQ(outline.size(), 3u);
        EXPECT_DOUBLE_EQ(outline[1].y, c.y) << c.value;
    }
}

TEST(LoadChartGeometry, TheNewestFiftyOfALongerHistoryAreShown) {
    std::vector<double> values;
    for (int i = 0; i < 60; ++i) values.push_back(i);
    auto outline = detailchart::loadOutline({{0, 0}, {490, 100}}, values);
    ASSERT_EQ(outline.size(), 52u);
    EXPECT_DOUBLE_EQ(outline[1].y, 10);   // the eleventh value
    EXPECT_DOUBLE_EQ(outline[50].y, 59);  // the newest
    EXPECT_DOUBLE_EQ(outline[50].x, 490);
}

TEST(ChartGrid, LinesFromZeroAtTheBottomToHundredAtTheTop) {
    // Every label measures 12 x 8.
    auto measure = [](const std::string&) { return CGSize{12, 8}; };
    struct Case {
        bool flipped;
        std::vector<CGFloat> ys;
        std::vector<CGFloat> labelYs;
    } cases[] = {
        // Unflipped, 0 at the bottom: label origins are bottom-left corners.
        {false, {0, 50, 100, 150, 200}, {0, 46, 96, 146, 192}},
        // Flipped, 0 at the bottom (y 200): label origins are top-left corners.
        {true, {200, 150, 100, 50, 0}, {192, 146, 96, 46, 0}},
    };
    for (const auto& c : cases) {
        auto lines = detailchart::gridLines({{0, 0}, {300, 200}}, c.flipped, measure);
        ASSERT_EQ(lines.size(), 5u);
        const std::vector<std::string> labels{"0", "25", "50", "75", "100"};
        for (std::size_t i = 0; i < 5; ++i) {
            const GridLine& l = lines[i];
            EXPECT_EQ(l.label, labels[i]);
            EXPECT_EQ(l.from.x, 0);
            EXPECT_EQ(l.from.y, c.ys[i]) << c.flipped << " " << i;
            EXPECT_EQ(l.to.y, c.ys[i]);
            // Label 4 points inside the right edge, the line 4 points before it.
            EXPECT_EQ(l.labelOrigin.x, 300 - 12 - 4);
            EXPECT_EQ(l.to.x, 300 - 12 - 4 - 4);
            EXPECT_EQ(l.labelOrigin.y, c.labelYs[i]) << c.flipped << " " << i;
        }
    }
}

TEST(ChartGrid, LabelsStayInsideBoundsThatDoNotStartAtZero) {
    auto measure = [](const std::string& s) { return CGSize{6.0 * static_cast<double>(s.size()), 10}; };
    auto lines = detailchart::gridLines({{10, 40}, {200, 100}}, false, measure);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].labelOrigin.y, 40);        // at least the bottom edge
    EXPECT_EQ(lines[4].labelOrigin.y, 140 - 10);  // at most the top edge less its height
    EXPECT_EQ(lines[4].labelOrigin.x, 210 - 18 - 4);
    EXPECT_EQ(lines[0].labelOrigin.x, 210 - 6 - 4);
    EXPECT_EQ(lines[2].from.x, 10);
    EXPECT_EQ(lines[2].from.y, 90);
}

}  // namespace

// The battery level chart: its geometry on a fixed clock (plot, visible
// points, gaps, threshold crossings, colour runs and the fast-discharge
// rule, curve control points, hour marks in a fixed time zone) and the
// chart as drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnimationTesting.h"
#include "AppKit/NSAppearance.h"
#include "menu/view/BatteryChartView.h"
#include "Support/Drawing/ImageTesting.h"
#include "Support/TestSupport.h"

namespace {

// 2027-01-15 08:00:00 UTC, the manual clock's start.
const NSDate kNow = NSDate::dateWithTimeIntervalSince1970(1.8e9);

// Negative offsets lie before the fixed now. Whole minutes become whole seconds, so dates built
// here compare exactly.
NSDate at(double minutesFromNow) { return kNow.dateByAddingTimeInterval(minutesFromNow * 60); }

// The state defaults to keep, so a point built without one does not count as discharging and the
// fast-discharge rule stays out of tests that are only about time or level.
BatteryChartPoint point(double minutes, std::int64_t level, BatteryState state = BatteryState::keep) {
    return {at(minutes), level, state};
}

// The inverse of at(): dates come back as minutes from kNow, so expectations can be plain numbers.
// Whole minutes survive the round trip exactly and may be compared with ==. Interpolated dates
// need a tolerance.
std::vector<double> minutesOf(const std::vector<BatteryChartPoint>& points) {
    std::vector<double> out;
    for (const auto& p : points) out.push_back(p.date.timeIntervalSinceDate(kNow) / 60);
    return out;
}

// Kept apart from minutesOf so that a test can show that each level stayed with its date when
// points were sorted or inserted.
std::vector<std::int64_t> levelsOf(const std::vector<BatteryChartPoint>& points) {
    std::vector<std::int64_t> out;
    for (const auto& p : points) out.push_back(p.level);
    return out;
}

TEST(BatteryChartGeometry, PlotLeavesRoomForTheLabelsAndNothingWhenTooSmall) {
    // The insets are the least margins: 10 below and 17 at the right. A larger label widens them,
    // as the second and third cases show.
    const NSEdgeInsets insets{0, 0, 10, 17};
    struct Case {
        CGRect bounds;
        CGSize label;
        std::optional<CGRect> plot;
    } cases[] = {
        // top = h/2, bottom = max(10, h + 4), right = max(17, w + 2).
        {{{0, 0}, {200, 60}}, {10, 8}, CGRect{{0, 4}, {183, 44}}},
        {{{0, 0}, {200, 60}}, {20, 9}, CGRect{{0, 4.5}, {178, 42.5}}},
        {{{5, 5}, {200, 60}}, {30, 8}, CGRect{{5, 9}, {168, 44}}},
        {{{0, 0}, {17, 60}}, {10, 8}, std::nullopt},
        {{{0, 0}, {200, 16}}, {10, 8}, std::nullopt},
        {{{0, 0}, {-40, 60}}, {10, 8}, std::nullopt},
    };
    // First case: a label 8 high gives top 4 and bottom max(10, 12) = 12, leaving 60 - 16 = 44.
    // The right margin is max(17, 12) = 17, leaving 183. A width of 17 or a height of 16 leaves
    // exactly zero, which already counts as no plot.
    for (const auto& c : cases) {
        auto plot = BatteryChartGeometry::plotRect(c.bounds, c.label, insets);
        // Whether there is a plot must agree before either optional is dereferenced below.
        ASSERT_EQ(plot.has_value(), c.plot.has_value()) << c.bounds.size.width << "x" << c.bounds.size.height;
        if (plot) {
            EXPECT_EQ(*plot, *c.plot);
        }
    }
}

// The input is out of order and has a point one minute outside each end of the window: -1441 is
// too old and 1 lies in the future. The points at -1440 and 0 sit on the limits and stay.
TEST(BatteryChartGeometry, VisiblePointsAreTheLastDaySortedBothEndsIncluded) {
    auto visible = BatteryChartGeometry::visiblePoints(
        {point(-10, 50), point(-1440, 40), point(-1441, 30), point(1, 20), point(0, 60), point(-30, 70)}, kNow);
    EXPECT_EQ(minutesOf(visible), (std::vector<double>{-1440, -30, -10, 0}));
    // The levels follow their dates through the sort: 40 belongs to -1440 and 70 to -30, although
    // 50 came first in the input.
    EXPECT_EQ(levelsOf(visible), (std::vector<std::int64_t>{40, 70, 50, 60}));
    // When every point is older than a day the result is empty, not the most recent stale point.
    EXPECT_TRUE(BatteryChartGeometry::visiblePoints({point(-1500, 10), point(-1600, 20)}, kNow).empty());
}

TEST(BatteryChartGeometry, GapsLongerThanHalfAnHourSplitAndLonePointsAreDropped) {
    struct Case {
        std::vector<double> minutes;
        std::vector<std::vector<double>> segments;
    } cases[] = {
        {{-100, -90, -80}, {{-100, -90, -80}}},
        {{-100, -70, -40}, {{-100, -70, -40}}},             // exactly 30 min bridges
        {{-100, -69, -60}, {{-69, -60}}},                   // lone point before a gap
        {{-200, -190, -100, -50, -40}, {{-200, -190}, {-50, -40}}},  // lone in the middle
        {{-10}, {}},
    };
    // The limit is 1800 seconds and only a longer gap splits: -70 to -40 is 30 minutes and stays
    // joined, -100 to -69 is 31 and breaks. The point at -100 is then alone, and since a curve
    // needs two points it is dropped instead of becoming a segment of one.
    for (const auto& c : cases) {
        std::vector<BatteryChartPoint> points;
        // The level is constant because only the dates decide where a segment ends.
        for (double m : c.minutes) points.push_back(point(m, 50));
        auto segments = BatteryChartGeometry::segments(points, 1800);
        // The counts must match before the loop indexes the expected segments.
        ASSERT_EQ(segments.size(), c.segments.size());
        for (std::size_t i = 0; i < segments.size(); ++i) EXPECT_EQ(minutesOf(segments[i]), c.segments[i]);
    }
}

// From 25 to 5 in 20 minutes the level falls one point a minute, so 20 is met at -15 and 10 at -5.
// On the way up the same times belong to 10 first and then 20, so the insertion order has to
// follow the direction and not a fixed order of thresholds.
TEST(BatteryChartGeometry, CrossingPointsAreInsertedInTheOrderOfTravel) {
    struct Case {
        std::vector<BatteryChartPoint> segment;
        std::vector<double> minutes;
        std::vector<std::int64_t> levels;
    } cases[] = {
        {{point(-20, 25), point(0, 5, BatteryState::charging)}, {-20, -15, -5, 0}, {25, 20, 10, 5}},
        {{point(-20, 5), point(0, 25)}, {-20, -15, -5, 0}, {5, 10, 20, 25}},
        // A level that only touches a threshold is not a crossing.
        {{point(-20, 20), point(-10, 30), point(0, 10)}, {-20, -10, -5, 0}, {20, 30, 20, 10}},
        {{point(-10, 50), point(0, 50)}, {-10, 0}, {50, 50}},
    };
    for (const auto& c : cases) {
        // The thresholds are 20 and 10. In the third case the first leg starts on 20 and adds
        // nothing. The second falls from 30 to 10 in 10 minutes, meets 20 halfway at -5, and ends
        // on 10 without a second point there.
        auto result = BatteryChartGeometry::insertingCrossings(c.segment, 20, 10);
        EXPECT_EQ(levelsOf(result), c.levels);
        auto minutes = minutesOf(result);
        ASSERT_EQ(minutes.size(), c.minutes.size());
        // The crossing dates are interpolated, so unlike the levels they are compared with a
        // tolerance.
        for (std::size_t i = 0; i < minutes.size(); ++i) EXPECT_NEAR(minutes[i], c.minutes[i], 1e-6);
        // The inserted points take the later point's state.
        for (std::size_t i = 1; i + 1 < result.size(); ++i)
            if (result[i].level == 20 || result[i].level == 10) {
                EXPECT_EQ(result[i].state, c.segment.back().state);
            }
    }
}

// The rate runs from the first discharging point to the middle level of the last piece, at the
// later point's date. From 60 to 50 in 10 minutes the middle is 55, so 5 points in 10 minutes make
// 30 an hour. Over 20 minutes the same drop makes 15, which is below the limit of 20.
TEST(BatteryChartGeometry, FastDischargeNeedsFiveMinutesAndMoreThanTwentyPointsAnHour) {
    const auto d = BatteryState::discharge, k = BatteryState::keep, c = BatteryState::charging;
    struct Case {
        const char* name;
        std::vector<BatteryChartPoint> segment;
        bool fast;
    } cases[] = {
        {"30 per hour", {point(-10, 60, d), point(0, 50, d)}, true},
        {"15 per hour", {point(-20, 60, d), point(0, 50, d)}, false},
        {"under 300 s", {point(-4, 60, d), point(0, 50, d)}, false},
        {"not discharging", {point(-10, 60, k), point(0, 50, k)}, false},
        // Measured from the first discharging point after the last charging one.
        {"after charging", {point(-60, 90, d), point(-40, 80, c), point(-10, 60, d), point(0, 50, d)}, true},
        {"long discharge", {point(-120, 90, d), point(-10, 70, d), point(0, 60, d)}, false},
        {"long and fast", {point(-60, 90, d), point(-10, 70, d), point(0, 60, d)}, true},
    };
    // In "long discharge" the last piece alone would be fast, but from 90 at -120 to the middle
    // level 65 it is 25 points in two hours, 12.5 an hour. "long and fast" loses the same 25 in
    // one hour and passes the limit. The four-minute case is steep enough but shorter than 300
    // seconds.
    for (const auto& cs : cases) {
        const auto& q = cs.segment.back();
        // The middle of the last two levels, passed in by the caller. The casts keep the half when
        // the two levels add up to an odd number.
        const double m = (static_cast<double>(cs.segment[cs.segment.size() - 2].level) + static_cast<double>(q.level)) / 2;
        EXPECT_EQ(BatteryChartGeometry::isFastDischarge(cs.segment, q, m, 20.0), cs.fast) << cs.name;
    }
}

// Gives each test a geometry whose axis spans exactly its own points, so the first point lies at x
// 0 and the last at x 200.
class ChartRuns : public ::testing::Test {
protected:
    // Left at its defaults. The expected colours are read from this same object, so the tests do
    // not depend on particular colour values.
    BatteryChartConfiguration configuration;
    // The points must not be empty, since the axis is taken from the first and last dates. A
    // height of 102 less the line width of 2 leaves 100 units, one for each level.
    BatteryChartGeometry geometryFor(const std::vector<BatteryChartPoint>& points) const {
        return BatteryChartGeometry({{0, 0}, {200, 102}}, points.front().date, points.back().date, 2);
    }
    // One colour for each run, in drawing order. The vectors hold shared pointers, so comparing
    // them asks for the configuration's own colour objects and not merely equal colours.
    std::vector<std::shared_ptr<NSColor>> colours(const std::vector<BatteryChartPoint>& segment) const {
        std::vector<std::shared_ptr<NSColor>> out;
        for (const auto& run : geometryFor(segment).runs(segment, configuration)) out.push_back(run.color);
        return out;
    }
};

// Going from 25 to 5 is cut at 20 and 10, giving the pieces 25-20, 20-10 and 10-5 in three
// colours. The other lines stay above 20, so there only speed can change the colour.
TEST_F(ChartRuns, LevelsAndSpeedChooseTheColourAndEqualNeighboursShareARun) {
    const auto d = BatteryState::discharge;
    const auto green = configuration.normalColor, orange = configuration.warningColor, red = configuration.criticalColor;
    using Colours = std::vector<std::shared_ptr<NSColor>>;
    EXPECT_EQ(colours({point(-20, 25), point(0, 5)}), (Colours{green, orange, red}));
    // The middle level is 79, one point lost in 10 minutes or 6 an hour, so a slow discharge stays
    // green.
    EXPECT_EQ(colours({point(-10, 80, d), point(0, 78, d)}), (Colours{green}));
    // 30 an hour is over the limit, so the piece turns orange although its levels are far above
    // 20.
    EXPECT_EQ(colours({point(-10, 60, d), point(0, 50, d)}), (Colours{orange}));
    // The same drop over 20 minutes is 15 an hour, and in the next line it lasts under five
    // minutes. Neither counts as fast.
    EXPECT_EQ(colours({point(-20, 60, d), point(0, 50, d)}), (Colours{green}));
    EXPECT_EQ(colours({point(-4, 60, d), point(0, 50, d)}), (Colours{green}));
    EXPECT_EQ(colours({point(-30, 50), point(-20, 60), point(-10, 70), point(0, 80)}), (Colours{green}));
    auto runs = geometryFor({point(-30, 50), point(-20, 60), point(-10, 70), point(0, 80)})
                    .runs({point(-30, 50), point(-20, 60), point(-10, 70), point(0, 80)}, configuration);
    ASSERT_EQ(runs.size(), 1u);
    // Joining neighbours of one colour loses no curve: four points make three curves, all kept in
    // the single run.
    EXPECT_EQ(runs[0].curves.size(), 3u);
}

// Checks the scale first and then the control points. The segment ends in a fall through both
// thresholds, so inserted crossings take part in the curve as points of their own.
TEST_F(ChartRuns, CurvesPassThroughThePointsWithCatmullRomControls) {
    std::vector<BatteryChartPoint> segment{point(-20, 50), point(-10, 100), point(0, 0)};
    auto geometry = geometryFor(segment);
    // Plot 200 x 102 with line width 2: y(level) = 101 - level.
    EXPECT_DOUBLE_EQ(geometry.y(0), 101);
    EXPECT_DOUBLE_EQ(geometry.y(100), 1);
    // Levels above 100 are held at the top of the scale, so 150 lands where 100 does.
    EXPECT_DOUBLE_EQ(geometry.y(150), 1);
    // -10 is halfway along the 20-minute axis, hence half of the 200 width.
    EXPECT_DOUBLE_EQ(geometry.x(at(-10)), 100);
    auto runs = geometry.runs(segment, configuration);
    std::vector<CubicSegment> curves;
    // Runs are split by colour, so their curves are joined again to follow the line from end to
    // end. The order of runs and of curves within a run has to be the order of time.
    for (const auto& run : runs) curves.insert(curves.end(), run.curves.begin(), run.curves.end());
    // 100 -> 0 crosses 20 and 10: four pieces.
    ASSERT_EQ(curves.size(), 4u);
    // The fall from 100 to 0 takes 10 minutes, so level 20 comes at -2 minutes: x 180 and y 101 -
    // 20 = 81.
    const CGPoint p0{0, 51}, p1{100, 1}, p2{180, 81};  // 20 % after 8 of 10 minutes
    // Crossing dates are interpolated and the controls divide by 6, so the points are compared
    // within a tiny distance.
    auto near = [](CGPoint a, CGPoint b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; };
    EXPECT_TRUE(near(curves[0].start, p0));
    EXPECT_TRUE(near(curves[0].end, p1));
    // Before the first point counts as the first point.
    EXPECT_TRUE(near(curves[0].control1, {p0.x + (p1.x - p0.x) / 6, p0.y + (p1.y - p0.y) / 6}));
    // The neighbour after p1 is the crossing p2, not the original last point, so crossings must be
    // inserted before the controls are worked out. Here the control is (100 - 180 / 6, 1 - 30 / 6)
    // = (70, -4). A control point may lie above the plot.
    EXPECT_TRUE(near(curves[0].control2, {p1.x - (p2.x - p0.x) / 6, p1.y - (p2.y - p0.y) / 6}));
    EXPECT_TRUE(near(curves[1].start, p1));
    EXPECT_TRUE(near(curves[1].end, p2));
    // After the last point counts as the last point.
    EXPECT_TRUE(near(curves[3].end, {200, 101}));
    // The last piece starts at level 10, one minute before the end, near (190, 91). With no point
    // after it the end stands in for its own neighbour, so the control is near (198.33, 99.33).
    const CGPoint p3 = curves[3].start;
    EXPECT_TRUE(near(curves[3].control2, {200 - (200 - p3.x) / 6, 101 - (101 - p3.y) / 6}));
}

TEST(BatteryChartGeometry, HourMarksEveryFourHoursInTheLocalTimeZone) {
    // The limits and marks are minutes from kNow, while hours are what a local clock shows at each
    // mark. Both are checked because a wrong zone could shift one without the other.
    struct Case {
        const char* zone;
        double firstMinutes, lastMinutes;
        std::vector<int> hours;
        std::vector<double> markMinutes;
    } cases[] = {
        // kNow is 08:00 UTC.
        {"UTC", -390, 70, {4, 8}, {-240, 0}},
        {"UTC", -480, 0, {0, 4, 8}, {-480, -240, 0}},  // both ends on a mark
        {"UTC", -70, -10, {}, {}},
        {"UTC", -1439, 0, {12, 16, 20, 0, 4, 8}, {-1200, -960, -720, -480, -240, 0}},
        // 13:30 in India at kNow.
        {"Asia/Kolkata", -300, 60, {12}, {-90}},
    };
    // From -390 to 70 is 01:30 to 09:10 in UTC, which holds 4 and 8. Starting at -1439 is 08:01
    // the day before, so that day's 8 is missed by a minute and the hours wrap past midnight. In
    // India the span is 08:30 to 14:30 and holds only 12, 90 minutes before kNow.
    for (const auto& c : cases) {
        // The zone has to be set before the geometry is built and asked for its marks. The scope
        // ends with each pass, so one case's zone does not reach the next.
        zrtest::ScopedEnv tz("TZ", c.zone);
        // The plot's size plays no part in these checks, which look at the dates and hours of the
        // marks and not at their positions.
        BatteryChartGeometry geometry({{0, 0}, {100, 50}}, at(c.firstMinutes), at(c.lastMinutes), 2);
        auto marks = geometry.hourMarks();
        std::vector<int> hours;
        std::vector<double> minutes;
        for (const auto& m : marks) {
            hours.push_back(m.hour);
            minutes.push_back(m.date.timeIntervalSinceDate(kNow) / 60);
        }
        EXPECT_EQ(hours, c.hours) << c.zone << " " << c.firstMinutes;
        EXPECT_EQ(minutes, c.markMinutes) << c.zone << " " << c.firstMinutes;
    }
}

// --- as drawn

constexpr int kChartScale = 2;

// Draws the view off screen. The appearance is fixed so that the colours do not depend on the
// machine's theme, and the canvas has the view's size so that atChart can find its points. Tests
// call it with the clock held at kNow, because the points are placed relative to that time.
CGImageRef drawChart(const std::vector<BatteryChartPoint>& points, CGSize size = {240, 70}) {
    auto view = BatteryChartView::create({{0, 0}, size});
    view->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
    view->setPoints(points);
    auto canvas = zrtest::makeCanvas(static_cast<int>(size.width), static_cast<int>(size.height), kChartScale);
    view->displayInContext(*canvas, view->frame());
    return canvas->makeImage();
}

// The flipped view's point (x, y) in the y-up canvas.
zrtest::Pixel atChart(const CGImageRef& image, double x, double y, double height = 70) {
    // The height must be that of the drawn chart, since it turns the axis over. The default fits
    // drawChart's default size.
    return zrtest::pixelAtPoint(image, x, height - y, kChartScale);
}

// The three tests exclude one another: green needs red below 120 while the other two need it above
// 200, and those two are divided at a green value of 110. The alpha floor leaves out faint pixels.
bool isGreen(const zrtest::Pixel& p) { return p.a > 150 && p.g > 150 && p.r < 120; }
bool isRed(const zrtest::Pixel& p) { return p.a > 150 && p.r > 200 && p.g < 110; }
bool isOrange(const zrtest::Pixel& p) { return p.a > 150 && p.r > 200 && p.g > 110 && p.g < 200 && p.b < 80; }

// Holds the two things outside the points that a drawing depends on: the current time, which
// decides the points of the last day, and the zone, which decides the hour labels.
class ChartDrawing : public ::testing::Test {
protected:
    ScopedManualClock clock;  // now = kNow
    zrtest::ScopedEnv tz{"TZ", "UTC"};
};

// Compares with an untouched canvas at tolerance 0, so a stray grid line or label would fail as
// well as a curve.
TEST_F(ChartDrawing, TooFewPointsDrawNothingAtAll) {
    auto blank = zrtest::makeCanvas(240, 70, kChartScale)->makeImage();
    EXPECT_TRUE(zrtest::imagesMatch(drawChart({}), blank, 0));
    EXPECT_TRUE(zrtest::imagesMatch(drawChart({point(-10, 50)}), blank, 0));
    // Two points are enough for a curve, but both are older than a day and neither is visible.
    EXPECT_TRUE(zrtest::imagesMatch(drawChart({point(-1500, 50), point(-1490, 40)}), blank, 0));
    // Two points at the same instant give an axis of no length, on which no position can be worked
    // out.
    EXPECT_TRUE(zrtest::imagesMatch(drawChart({point(-10, 50), point(-10, 40)}), blank, 0));
    // The points are good here, but a width of 17 is used up by the right margin. The blank image
    // needs the same size to match.
    EXPECT_TRUE(zrtest::imagesMatch(drawChart({point(-20, 50), point(-10, 40)}, {17, 70}),
                                    zrtest::makeCanvas(17, 70, kChartScale)->makeImage(), 0));
}

TEST_F(ChartDrawing, ColouredCurvesFillsGridAndLabels) {
    const auto d = BatteryState::discharge;
    // A slow discharge from 90 to 27 over seven hours, then a fast drop to 3.
    std::vector<BatteryChartPoint> points;
    // Integer arithmetic: at -480 the term is 0 and the level 90, at -60 it is 420 * 63 / -420 =
    // -63 and the level 27. That is about 9 points an hour.
    for (int m = -480; m <= -60; m += 15) points.push_back(point(m, 90 + (m + 480) * 63 / -420 , d));
    // Gives 21, 15, 9 and 3. Measured from the start of the discharge the rate stays below 20 an
    // hour, so orange and red come here from the levels passing 20 and 10. The 15-minute steps
    // keep everything in one segment.
    for (int m = -45; m <= 0; m += 15) points.push_back(point(m, 3 - m * 24 / 60, d));
    auto image = drawChart(points);
    ASSERT_TRUE(zrtest::savePNG(image, "battery-chart"));
    // Plot: labels "100" of about 7-point type, so the plot ends near x 223.
    // Green at the start of the curve (level 90: y near 8 of the plot).
    int greenSeen = 0, redSeen = 0, orangeSeen = 0;
    // Half a point is one pixel at scale 2, so the loops sample the image pixel by pixel.
    for (double x = 0; x < 240; x += 0.5)
        for (double y = 0; y < 70; y += 0.5) {
            auto p = atChart(image, x, y);
            greenSeen += isGreen(p);
            redSeen += isRed(p);
            orangeSeen += isOrange(p);
        }
    // Low floors that ask only whether each colour is present. Orange and red cover less than an
    // hour of the eight, so they get a smaller floor than green.
    EXPECT_GT(greenSeen, 50);
    EXPECT_GT(orangeSeen, 10);
    EXPECT_GT(redSeen, 10);
    // Red lies at the right end, green at the left.
    bool redRight = false, greenLeft = false;
    // On an axis of 480 minutes over about 223 points, x 218 is some 11 minutes before now, where
    // the level is near 7. The whole column is searched, so the exact height of the curve does not
    // matter.
    for (double y = 0; y < 70; y += 0.5) {
        redRight = redRight || isRed(atChart(image, 218, y));
        greenLeft = greenLeft || isGreen(atChart(image, 2, y));
    }
    EXPECT_TRUE(redRight);
    EXPECT_TRUE(greenLeft);
    // The fill fades: strong under the curve, fainter towards the bottom.
    auto underCurve = atChart(image, 60, 22), nearBottom = atChart(image, 60, 54);
    // Both samples share one column, so the difference comes from the height alone.
    EXPECT_GT(underCurve.a, nearBottom.a);
    EXPECT_GT(underCurve.g, 100);
    // Level labels and hour labels lie outside the plot.
    bool labelRight = false, hourLabel = false;
    // The two strips do not overlap: the first lies right of the plot and above the hour labels,
    // the second below the plot and left of the level labels. A label of one kind cannot satisfy
    // the check for the other.
    for (double x = 224; x < 240; x += 0.5)
        for (double y = 0; y < 60; y += 0.5) labelRight = labelRight || atChart(image, x, y).a > 100;
    for (double x = 0; x < 224; x += 0.5)
        for (double y = 61; y < 70; y += 0.5) hourLabel = hourLabel || atChart(image, x, y).a > 100;
    EXPECT_TRUE(labelRight);
    EXPECT_TRUE(hourLabel);
}

// The level stays at 80 and the state at keep, so any curve is green and a column without green
// has no curve.
TEST_F(ChartDrawing, AGapBreaksTheCurve) {
    std::vector<BatteryChartPoint> points{point(-200, 80), point(-185, 80), point(-170, 80), point(-40, 80),
                                          point(-20, 80), point(0, 80)};
    auto image = drawChart(points);
    ASSERT_TRUE(zrtest::savePNG(image, "battery-chart-gap"));
    // Axis 200 minutes over about 223 points: the gap -170 ... -40 has no curve.
    auto columnHasGreen = [&](double x) {
        // Stops at 60 so that the hour labels below the plot are not searched.
        for (double y = 0; y < 60; y += 0.5)
            if (isGreen(atChart(image, x, y))) return true;
        return false;
    };
    // With about 1.1 points a minute, x 15 is near -187, x 100 near -110 and x 200 near -21. The
    // middle one lies in the 130-minute gap, the others in segments whose steps are at most 20
    // minutes.
    EXPECT_TRUE(columnHasGreen(15));
    EXPECT_FALSE(columnHasGreen(100));
    EXPECT_TRUE(columnHasGreen(200));
}

}  // namespace

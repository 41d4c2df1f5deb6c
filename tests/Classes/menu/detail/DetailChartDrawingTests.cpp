// The detail charts as drawn, in the light and the dark appearance: the
// memory line and area in the older sample's pressure colour, the stacked
// processor areas, the graphics area, the grid on top with its labels
// inside the chart, and the faint background of each appearance.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AppKit/NSAppearance.h"
#include "AppKit/NSWindow.h"
#include "menu/view/CpuChartView.h"
#include "menu/view/GpuChartView.h"
#include "menu/view/RamChartView.h"
#include "NSView/ViewLayer.h"
#include "Support/Drawing/ImageTesting.h"

namespace {

constexpr int kScale = 2;

}  // namespace

namespace zrtest {
// Failures show the pixel.
inline std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}
}  // namespace zrtest

namespace {

struct Look {
    const char* name;
    NSAppearanceName appearance;
    bool dark;
};
// Made when asked: the appearance names are another file's globals.
std::vector<Look> looks() { return {{"light", NSAppearanceNameAqua, false}, {"dark", NSAppearanceNameDarkAqua, true}}; }

// The chart as its window shows it under the appearance.
CGImageRef render(const std::shared_ptr<NSView>& chart, const NSAppearanceName& appearance) {
    const CGSize size = chart->frame().size;
    auto window = NSWindow::create({{0, 0}, size});
    window->setAppearance(NSAppearance::appearanceNamed(appearance));
    window->contentView()->addSubview(chart);
    auto canvas = zrtest::makeCanvas(static_cast<int>(size.width), static_cast<int>(size.height), kScale);
    chart->displayInContext(*canvas, chart->frame());
    return canvas->makeImage();
}

std::vector<CPUUsage> cpuHistory(std::size_t count, std::int64_t user, std::int64_t system) {
    return std::vector<CPUUsage>(count, CPUUsage{user, system, 100 - user - system});
}

// Straight colours as drawn over the chart's faint background.
bool isBlue(const zrtest::Pixel& p) { return p.a > 240 && p.b > 220 && p.r > 70 && p.r < 100 && p.g > 155 && p.g < 185; }
bool isRed(const zrtest::Pixel& p) { return p.a > 240 && p.r > 215 && p.g > 60 && p.g < 90 && p.b > 70 && p.b < 100; }
bool isBackground(const zrtest::Pixel& p, bool dark) {
    return p.a > 5 && p.a < 16 && (dark ? p.r > 200 : p.r < 60);
}

TEST(DetailCharts, TheBackgroundFollowsTheAppearanceFromTheStart) {
    for (const Look& look : looks()) {
        // Joining a window gives the chart its background before any theme switch.
        auto window = NSWindow::create({{0, 0}, {200, 100}});
        window->setAppearance(NSAppearance::appearanceNamed(look.appearance));
        std::vector<std::shared_ptr<NSView>> charts{RamChartView::create({{0, 0}, {200, 100}}),
                                                    CpuChartView::create({{0, 0}, {200, 100}}),
                                                    GpuChartView::create({{0, 0}, {200, 100}})};
        for (auto& chart : charts) {
            EXPECT_FALSE(zr::bgColor(*chart)) << chart->className();
            window->contentView()->addSubview(chart);
            auto bg = zr::bgColor(*chart);
            ASSERT_TRUE(bg) << chart->className() << " " << look.name;
            CGColor c = bg->CGColor();
            EXPECT_NEAR(c.alpha, 0.04, 1e-9);
            EXPECT_EQ(c.red, look.dark ? 1 : 0) << chart->className();
            EXPECT_EQ(chart->layer()->cornerRadius(), 5);
            EXPECT_EQ(chart->layer()->cornerCurve(), kCACornerCurveContinuous);
            EXPECT_TRUE(chart->clipsToBounds());
        }
        // A theme switch changes every chart's background.
        window->setAppearance(NSAppearance::appearanceNamed(look.dark ? NSAppearanceNameAqua : NSAppearanceNameDarkAqua));
        for (auto& chart : charts) EXPECT_EQ(zr::bgColor(*chart)->CGColor().red, look.dark ? 0 : 1);
    }
}

TEST(DetailCharts, OnlyTheMemoryChartIsFlipped) {
    EXPECT_TRUE(RamChartView::create()->isFlipped());
    EXPECT_FALSE(CpuChartView::create()->isFlipped());
    EXPECT_FALSE(GpuChartView::create()->isFlipped());
    EXPECT_TRUE(RamChartView::create()->levels().empty());
    EXPECT_TRUE(CpuChartView::create()->records().empty());
    EXPECT_TRUE(GpuChartView::create()->records().empty());
}

TEST(DetailCharts, ProcessorAreasStackSystemOnUser) {
    for (const Look& look : looks()) {
        auto chart = CpuChartView::create({{0, 0}, {490, 100}});
        chart->setRecords(cpuHistory(50, 30, 20));
        auto image = render(chart, look.appearance);
        ASSERT_TRUE(zrtest::savePNG(image, std::string("detail-cpu-chart-") + look.name));
        // Away from the grid lines (0, 25, 50, 75, 100) and labels.
        EXPECT_PRED1(isBlue, zrtest::pixelAtPoint(image, 200, 15, kScale)) << look.name;
        EXPECT_PRED1(isRed, zrtest::pixelAtPoint(image, 200, 40, kScale)) << look.name;
        EXPECT_PRED2(isBackground, zrtest::pixelAtPoint(image, 200, 60, kScale), look.dark) << look.name;
        EXPECT_PRED2(isBackground, zrtest::pixelAtPoint(image, 200, 90, kScale), look.dark) << look.name;
    }
}

TEST(DetailCharts, AShortProcessorHistoryStartsPartWayAcross) {
    // Ten records in 490 points: the first at x 400.
    auto chart = CpuChartView::create({{0, 0}, {490, 100}});
    chart->setRecords(cpuHistory(10, 60, 0));
    auto image = render(chart, NSAppearanceNameAqua);
    ASSERT_TRUE(zrtest::savePNG(image, "detail-cpu-chart-short"));
    EXPECT_PRED1(isBlue, zrtest::pixelAtPoint(image, 410, 40, kScale));
    EXPECT_PRED2(isBackground, zrtest::pixelAtPoint(image, 390, 40, kScale), false);
}

TEST(DetailCharts, GraphicsAreaUpToTheUtilisation) {
    for (const Look& look : looks()) {
        auto chart = GpuChartView::create({{0, 0}, {300, 100}});
        std::vector<GPUUsage> records(50);
        for (auto& r : records) r.deviceUtilization = 40;
        chart->setRecords(records);
        auto image = render(chart, look.appearance);
        ASSERT_TRUE(zrtest::savePNG(image, std::string("detail-gpu-chart-") + look.name));
        EXPECT_PRED1(isBlue, zrtest::pixelAtPoint(image, 150, 35, kScale)) << look.name;
        EXPECT_PRED2(isBackground, zrtest::pixelAtPoint(image, 150, 45, kScale), look.dark) << look.name;
    }
}

TEST(DetailCharts, MemorySegmentsTakeTheOlderSamplesPressureColour) {
    for (const Look& look : looks()) {
        auto chart = RamChartView::create({{0, 0}, {300, 100}});
        // Older critical at 50 %, newer normal at 50 %: one yellow segment
        // from x 294 to 300 (step 6) with its area down to the bottom.
        chart->setLevels({{0.5, RAMPressureLevel::critical}, {0.5, RAMPressureLevel::normal}});
        auto image = render(chart, look.appearance);
        ASSERT_TRUE(zrtest::savePNG(image, std::string("detail-ram-chart-two-") + look.name));
        // The line at 50 % (y up: 50), full yellow.
        zrtest::Pixel line = zrtest::pixelAtPoint(image, 297, 50, kScale);
        EXPECT_GT(line.r, 240);
        EXPECT_GT(line.g, 240);
        EXPECT_LT(line.b, 60);
        EXPECT_GT(line.a, 200);
        // The area: yellow at 0.3 over the background.
        zrtest::Pixel area = zrtest::pixelAtPoint(image, 297, 15, kScale);
        EXPECT_NEAR(area.a, 255 * (0.3 + 0.7 * 0.04), 10) << look.name;
        EXPECT_GT(area.r, 200);
        EXPECT_LT(area.b, 60);
        // Left of the segment only the background.
        EXPECT_PRED2(isBackground, zrtest::pixelAtPoint(image, 280, 15, kScale), look.dark) << look.name;
    }
}

TEST(DetailCharts, PressureColours) {
    struct Case {
        RAMPressureLevel level;
        std::shared_ptr<NSColor> color;
    } cases[] = {{RAMPressureLevel::normal, NSColor::greenColor()},
                 {RAMPressureLevel::warning, NSColor::orangeColor()},
                 {RAMPressureLevel::critical, NSColor::yellowColor()}};
    for (const auto& c : cases) EXPECT_EQ(RamChartView::colorFor(c.level), c.color) << int(c.level);
}

TEST(DetailCharts, AnEmptyOrSingleSampleHistoryDrawsTheGridAlone) {
    for (const Look& look : looks()) {
        auto blank = RamChartView::create({{0, 0}, {300, 100}});
        auto empty = render(blank, look.appearance);
        auto one = RamChartView::create({{0, 0}, {300, 100}});
        one->setLevels({{0.5, RAMPressureLevel::critical}});
        auto single = render(one, look.appearance);
        ASSERT_TRUE(zrtest::savePNG(single, std::string("detail-ram-chart-one-") + look.name));
        EXPECT_TRUE(zrtest::imagesMatch(empty, single, 0)) << look.name;
        // The empty processor and graphics charts draw the same grid.
        auto cpu = CpuChartView::create({{0, 0}, {300, 100}});
        auto gpu = GpuChartView::create({{0, 0}, {300, 100}});
        EXPECT_TRUE(zrtest::imagesMatch(render(cpu, look.appearance), render(gpu, look.appearance), 0));
    }
}

TEST(DetailCharts, GridLabelsFromZeroAtTheBottomToHundredAtTheTopStayInside) {
    for (const Look& look : looks()) {
        for (bool flipped : {false, true}) {
            std::shared_ptr<NSView> chart = flipped ? std::static_pointer_cast<NSView>(RamChartView::create({{0, 0}, {200, 100}}))
                                                    : std::static_pointer_cast<NSView>(CpuChartView::create({{0, 0}, {200, 100}}));
            auto image = render(chart, look.appearance);
            ASSERT_TRUE(zrtest::savePNG(image, std::string("detail-grid-") + (flipped ? "flipped-" : "") + look.name));
            // Text pixels of a label stand out from the background.
            auto inkIn = [&](double x0, double x1, double y0, double y1) {
                int ink = 0;
                for (double x = x0; x < x1; x += 0.5)
                    for (double y = y0; y < y1; y += 0.5)
                        if (zrtest::pixelAtPoint(image, x, y, kScale).a > 60) ++ink;
                return ink;
            };
            // "100" in the top right corner, touching the top; "0" at the
            // bottom right, touching the bottom; nothing in the middle right
            // between the 50 and the 75 labels.
            EXPECT_GT(inkIn(176, 200, 92, 100), 0) << look.name << flipped;
            EXPECT_GT(inkIn(188, 200, 0, 8), 0) << look.name << flipped;
            EXPECT_EQ(inkIn(188, 200, 58, 68), 0) << look.name << flipped;
            // The line at 50 % runs from the left edge, faint.
            zrtest::Pixel line = zrtest::pixelAtPoint(image, 20, 50, kScale);
            EXPECT_GT(line.a, 12) << look.name << flipped;
            EXPECT_LT(line.a, 60) << look.name << flipped;
        }
    }
}

}  // namespace

// The reading tiles as tables of readings: the processor, graphics, disk
// and memory rings with their texts, the network rates and chart, the fans
// with their rotation, and the battery tile.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "AnimationTesting.h"
#include "AppKit/NSImage.h"
#include "menu/view/BatteryView.h"
#include "menu/view/CpuView.h"
#include "menu/view/DiskView.h"
#include "menu/view/FanView.h"
#include "menu/view/GpuView.h"
#include "menu/view/NetworkView.h"
#include "menu/view/RamView.h"
#include "menu/view/TileText.h"
#include "NSString/StringLocal.h"
#include "NSString/TextFormat.h"
#include "PanelTestSupport.h"
#include "QuartzCore/CAAnimation.h"
#include "ZrKit/ByteCountText.h"

namespace {

using Tiles = paneltest::ProgramBundle;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Components run from 0 to 1, so they are scaled to the usual 0 ... 255 before comparing. Alpha is
// not compared.
bool sameColour(const std::shared_ptr<NSColor>& c, int r, int g, int b) {
    CGColor v = c->CGColor();
    return std::abs(v.red * 255 - r) < 1e-6 && std::abs(v.green * 255 - g) < 1e-6 && std::abs(v.blue * 255 - b) < 1e-6;
}

// Both tiles follow the same pattern: one showUsage call sets the info text, the percentage and
// the ring together. The processor's figure is a sum of shares, the graphics figure is a single
// utilisation.
TEST_F(Tiles, ProcessorAndGraphicsShowNameCoresFigureAndRing) {
    auto cpu = HardwareBoxView::create<CpuView>({{0, 0}, {206, 94}});
    auto gpu = HardwareBoxView::create<GpuView>({{0, 0}, {206, 94}});
    EXPECT_EQ(cpu->icon(), "cpu");
    EXPECT_EQ(cpu->title(), "CPU");
    EXPECT_EQ(gpu->icon(), "gpu");
    EXPECT_EQ(gpu->title(), "GPU");
    EXPECT_TRUE(sameColour(cpu->progressView()->progressColor(), 255, 146, 48));
    EXPECT_TRUE(sameColour(gpu->progressView()->progressColor(), 158, 114, 245));
    EXPECT_FALSE(cpu->isHideMoreButton());
    EXPECT_EQ(cpu->percentLabel()->font()->pointSize(), 15);
    EXPECT_EQ(cpu->infoLabel()->font()->pointSize(), 9);

    // The suffix is built with the tile's own helper, so the cases do not fix its wording. That
    // alone could hide a helper that loses the number, which is why the digit is looked for
    // separately after the loop.
    const std::string eight = " · " + tile::countText("%d Cores", 8);
    // The first two usage figures are added and the third is left out: 12 + 7 gives "19%" and a
    // ring of 0.19. A sum above 100 is passed on as it is, 60 + 50 giving "110%" and 1.1; the ring
    // view limits it only when drawing. Zero cores drop the suffix, an empty name keeps it, and a
    // missing reading empties the percentage and the ring but not the info text.
    struct CpuCase {
        std::string name;
        std::int64_t cores;
        std::optional<CPUUsage> usage;
        std::string info, percent;
        double ring;
    } cpuCases[] = {
        {"Core i7", 8, CPUUsage{12, 7, 81}, "Core i7" + eight, "19%", 0.19},
        {"Core i7", 0, CPUUsage{12, 7, 81}, "Core i7", "19%", 0.19},
        {"Core i7", 8, std::nullopt, "Core i7" + eight, "", 0},
        {"", 8, CPUUsage{60, 50, 0}, eight, "110%", 1.1},
    };
    for (const auto& c : cpuCases) {
        // The same tile is used for each case, so a reading must also replace what the one before
        // it left, such as "19%" by an empty text.
        cpu->showUsage(c.name, c.cores, c.usage);
        EXPECT_EQ(cpu->infoLabel()->stringValue(), c.info);
        EXPECT_EQ(cpu->percentLabel()->stringValue(), c.percent);
        EXPECT_DOUBLE_EQ(cpu->progressView()->progress(), c.ring);
    }
    EXPECT_NE(tile::countText("%d Cores", 8).find('8'), std::string::npos);

    // The text is cut to whole percent while the ring keeps the fraction: 37.9 gives "37%" and
    // 0.379. The case 29 catches a text worked out from the ring, since 0.29 * 100 is slightly
    // below 29 in floating point and would be cut to 28. NaN and values far too large for an
    // integer show 0 in both places.
    struct GpuCase {
        std::optional<double> utilisation;
        std::string percent;
        double ring;
    } gpuCases[] = {
        {37.9, "37%", 0.379}, {29, "29%", 0.29},  {0, "0%", 0},      {100, "100%", 1},
        {kNaN, "0%", 0},      {1e300, "0%", 0},   {-1e300, "0%", 0}, {std::nullopt, "", 0},
    };
    for (const auto& c : gpuCases) {
        std::optional<GPUUsage> usage;
        // Without a figure the optional stays empty, which is a different case from a reading of
        // 0: the text is then "" and not "0%".
        if (c.utilisation) usage = GPUUsage{0, "", 0, *c.utilisation};
        gpu->showUsage("Radeon", 0, usage);
        EXPECT_EQ(gpu->infoLabel()->stringValue(), "Radeon");
        // The -1 only labels the case without a reading in a failure message.
        EXPECT_EQ(gpu->percentLabel()->stringValue(), c.percent) << c.utilisation.value_or(-1);
        EXPECT_DOUBLE_EQ(gpu->progressView()->progress(), c.ring);
    }
}

// The texts stand in a column right of the ring. The 200 letter name is far wider than the tile,
// so the info label's width must come from the tile's edge and not from its text.
TEST_F(Tiles, ProcessorAndGraphicsLayoutCutsALongNameBeforeTheEdge) {
    auto cpu = HardwareBoxView::create<CpuView>({{0, 0}, {206, 94}});
    cpu->showUsage(std::string(200, 'x'), 8, CPUUsage{12, 7, 81});
    cpu->layoutSubtreeIfNeeded();
    // Layout is called directly as well, so the tile places its parts even if nothing is marked as
    // needing it.
    cpu->layout();
    EXPECT_EQ(cpu->progressView()->frame(), (CGRect{{20, 35}, {40, 40}}));
    CGRect percent = cpu->percentLabel()->frame(), info = cpu->infoLabel()->frame();
    // The column starts 10 points after the ring: 20 + 40 + 10 = 70.
    EXPECT_DOUBLE_EQ(percent.origin.x, 70);
    // The ring's centre is at y 35 + 20 = 55, and the percentage is centred 8 points above it. The
    // tolerance leaves room for positions rounded to pixels.
    EXPECT_NEAR(CGRectGetMidY(percent), 55 - 8, 0.6);
    EXPECT_DOUBLE_EQ(info.origin.x, 70);
    EXPECT_NEAR(CGRectGetMaxX(info), 206 - 10, 0.11);
    EXPECT_NEAR(info.origin.y, CGRectGetMaxY(percent) + 3, 0.11);
    EXPECT_EQ(cpu->infoLabel()->lineBreakMode(), NSLineBreakMode::byTruncatingTail);
}

TEST_F(Tiles, DiskShowsTheVolumeItsSpaceAndTheUsedShare) {
    auto disk = HardwareBoxView::create<DiskView>({{0, 0}, {206, 94}});
    EXPECT_EQ(disk->icon(), "externaldrive");
    // The disk tile has no name of its own. Its title is empty until the first volume is shown.
    EXPECT_EQ(disk->title(), "");
    // The ring is the used share: (500 - 125) / 500 = 0.75. The sizes are unsigned, so 500 total
    // with 600 free must give 0 and not a wrapped, huge difference. A total of 0 also gives 0,
    // without dividing by it.
    struct Case {
        std::uint64_t total, free;
        double ring;
    } cases[] = {{500'000'000'000, 125'000'000'000, 0.75}, {500, 600, 0}, {0, 0, 0}, {100, 0, 1}};
    for (const auto& c : cases) {
        disk->showVolume("Macintosh HD", c.total, c.free);
        EXPECT_EQ(disk->title(), "Macintosh HD");
        EXPECT_EQ(disk->titleLabel()->stringValue(), "Macintosh HD");
        // The expected texts use the same formatting calls as a reference, so these checks cover
        // which number goes into which label and not how sizes are written.
        EXPECT_EQ(disk->totalLabel()->stringValue(),
                  zr::formatText(zr::local("Total: %@"), {zr::fileSizeString(c.total, NSByteCountFormatterUseAll)}));
        EXPECT_EQ(disk->useableLabel()->stringValue(),
                  zr::formatText(zr::local("Available: %@"), {zr::fileSizeString(c.free, NSByteCountFormatterUseAll)}));
        EXPECT_DOUBLE_EQ(disk->progressView()->progress(), c.ring);
    }
    // Fixed sizes check the writing itself: disk space counts in thousands, so 500,000,000,000
    // bytes must read "500 GB".
    disk->showVolume("Macintosh HD", 500'000'000'000, 125'000'000'000);
    EXPECT_NE(disk->useableLabel()->stringValue().find("125 GB"), std::string::npos);
    EXPECT_NE(disk->totalLabel()->stringValue().find("500 GB"), std::string::npos);
}

TEST_F(Tiles, MemoryShowsTheTotalAndTheShareInUse) {
    auto ram = HardwareBoxView::create<RamView>({{0, 0}, {206, 94}});
    EXPECT_EQ(ram->icon(), "memorychip");
    EXPECT_EQ(ram->title(), "RAM");
    EXPECT_TRUE(sameColour(ram->progressView()->progressColor(), 48, 209, 88));
    // The button already has its title but is hidden in a new tile.
    EXPECT_TRUE(ram->freeBtn()->isHidden());
    EXPECT_EQ(ram->freeBtn()->title(), zr::local("Free Up >"));
    const std::uint64_t GiB = 1ull << 30;
    // Used over total, not limited at the top: 24 of 16 GiB gives "150%" and 1.5. An unknown total
    // of 0 gives 0 instead of a division by zero. One of 3 bytes shows the cut to "33%" while the
    // ring keeps the exact third.
    struct Case {
        std::uint64_t total, used;
        std::string percent;
        double ring;
    } cases[] = {
        {16 * GiB, 12 * GiB, "75%", 0.75},
        {16 * GiB, 24 * GiB, "150%", 1.5},
        {0, 12 * GiB, "0%", 0},
        {16 * GiB, 0, "0%", 0},
        {3, 1, "33%", 1.0 / 3},
    };
    for (const auto& c : cases) {
        ram->showMemory(c.total, c.used);
        EXPECT_EQ(ram->percentLabel()->stringValue(), c.percent);
        EXPECT_DOUBLE_EQ(ram->progressView()->progress(), c.ring);
        EXPECT_EQ(ram->totalLabel()->stringValue(),
                  zr::formatText(zr::local("Total %@"), {zr::memorySizeString(c.total, NSByteCountFormatterUseAll)}));
    }
    // Memory counts in powers of 1024, unlike the disk tile: 16 * 2^30 bytes must read "16 GB",
    // where thousands would give about 17.
    ram->showMemory(16 * GiB, 12 * GiB);
    EXPECT_NE(ram->totalLabel()->stringValue().find("16 GB"), std::string::npos);
}

TEST_F(Tiles, NetworkShowsAddressRatesIconAndChart) {
    auto net = HardwareBoxView::create<NetworkView>({{0, 0}, {206, 94}});
    EXPECT_EQ(net->title(), "Network");
    EXPECT_EQ(net->icon(), "network");
    EXPECT_TRUE(net->isHideMoreButton());
    EXPECT_EQ(net->upView()->iconView()->image(), NSImage::imageNamed("arrow.up"));
    EXPECT_EQ(net->downView()->iconView()->image(), NSImage::imageNamed("arrow.down"));
    EXPECT_TRUE(net->upView()->isUp());
    EXPECT_FALSE(net->downView()->isUp());

    // The wireless icon needs the exact spelling "AirPort". The lower-case "airport" gets the
    // general network icon, so the comparison is case-sensitive.
    struct Case {
        std::string hardware, icon;
        std::uint64_t up, down;
    } cases[] = {{"AirPort", "wifi", 12'000, 2'500'000}, {"Ethernet", "network", 0, 999}, {"airport", "network", 1, 1}};
    for (const auto& c : cases) {
        net->showNetwork("192.168.1.20", c.hardware, c.up, c.down, {{1, 2}, {3, 4}});
        EXPECT_EQ(net->icon(), c.icon);
        // The address goes only into the visible label; the tile's title property stays "Network".
        // The two must not be taken for one another here, though the disk tile changes both.
        EXPECT_EQ(net->titleLabel()->stringValue(), "192.168.1.20");
        EXPECT_EQ(net->title(), "Network");
        EXPECT_EQ(net->upView()->speed(), c.up);
        EXPECT_EQ(net->downView()->speed(), c.down);
        EXPECT_EQ(net->upView()->titleLabel()->stringValue(), NetworkView::rateText(c.up));
        EXPECT_EQ(net->chartView()->records().size(), 2u);
    }
    // Rates count in thousands and have no space before the unit. Zero comes out as the word
    // "Zero" followed by "KB/s".
    EXPECT_EQ(NetworkView::rateText(12'000), "12KB/s");
    EXPECT_EQ(NetworkView::rateText(2'500'000), "2.5MB/s");
    EXPECT_EQ(NetworkView::rateText(0), "ZeroKB/s");
    EXPECT_EQ(NetworkView::rateText(3'000'000'000), "3GB/s");

    net->layoutSubtreeIfNeeded();
    net->layout();
    // The two rate rows are 25 points apart. The chart starts 10 points after them, 20 + 80 + 10 =
    // 110, and ends 20 points before the right edge: 206 - 20 - 110 = 76 wide. Its height ends 10
    // points before the bottom: 94 - 10 - 35 = 49.
    EXPECT_EQ(net->upView()->frame(), (CGRect{{20, 40}, {80, 15}}));
    EXPECT_EQ(net->downView()->frame(), (CGRect{{20, 65}, {80, 15}}));
    EXPECT_EQ(net->chartView()->frame(), (CGRect{{110, 35}, {76, 49}}));
}

// These are pure functions of their arguments, so they are checked without a view. A full chart is
// 50 records, that is 49 steps; with 490 points each step is 10.
TEST(NetworkChart, GeometryRightAlignsScalesAndKeepsOnePoint) {
    // 10 records in 490 points: the rightmost 9 of 49 steps.
    EXPECT_DOUBLE_EQ(NetworkChartView::recordX(0, 10, 490), 400);
    EXPECT_DOUBLE_EQ(NetworkChartView::recordX(9, 10, 490), 490);
    // Fifty records fill the width, so the oldest sits at 0. A single record sits at the right
    // edge, where the newest one belongs.
    EXPECT_DOUBLE_EQ(NetworkChartView::recordX(0, 50, 490), 0);
    EXPECT_DOUBLE_EQ(NetworkChartView::recordX(0, 1, 490), 490);
    // The scale is the peak of the records, held between a floor and a ceiling: 51200 to 2097152
    // for upload, 204800 to 10485760 for download. The floor keeps small traffic from filling the
    // chart, the ceiling lets large peaks run into the top. Peaks of 100,000 and 300,000 lie
    // between the limits and are used as they are.
    struct Case {
        std::uint64_t peakUp, peakDown;
        double upScale, downScale;
    } cases[] = {
        {0, 0, 51200, 204800},
        {1000, 1048576, 51200, 1048576},
        {3'000'000, 50 * 1048576ull, 2097152, 10485760},
        {100'000, 300'000, 100'000, 300'000},
    };
    for (const auto& c : cases) {
        std::vector<NetworkRecord> records{{0, 0}, {c.peakUp, c.peakDown}};
        EXPECT_DOUBLE_EQ(NetworkChartView::uploadScale(records), c.upScale);
        EXPECT_DOUBLE_EQ(NetworkChartView::downloadScale(records), c.downScale);
    }
    // The height is the value's share of the scale, limited to the space given, but at least 1
    // point: 25600 / 51200 * 20 = 10, and 0 still gives 1. The minimum wins over the limit, so a
    // space of 0.5 also gives 1.
    EXPECT_DOUBLE_EQ(NetworkChartView::barHeight(0, 51200, 20), 1);
    EXPECT_DOUBLE_EQ(NetworkChartView::barHeight(25600, 51200, 20), 10);
    EXPECT_DOUBLE_EQ(NetworkChartView::barHeight(51200, 51200, 20), 20);
    EXPECT_DOUBLE_EQ(NetworkChartView::barHeight(99999999, 51200, 20), 20);
    EXPECT_DOUBLE_EQ(NetworkChartView::barHeight(99999999, 51200, 0.5), 1);
}

TEST(NetworkChart, TwoQuietSamplesDrawOnePointBandsOverTheLastStep) {
    // The width 98 is chosen so that a step is a whole number of points: 98 / 49 = 2.
    auto chart = NetworkChartView::create({{0, 0}, {98, 41}});
    chart->setRecords({{0, 0}, {0, 0}});
    auto image = paneltest::drawView(*chart);
    ASSERT_TRUE(zrtest::savePNG(image, "network-chart-quiet"));
    // Step 2 points: the bands lie over x 96 ... 98; mid 20.5.
    auto up = zrtest::pixelAtPoint(image, 97, 21.5, 2), down = zrtest::pixelAtPoint(image, 97, 19.5, 2);
    // Upload lies above the middle line and download below it, in different colours: much red and
    // little blue against little red.
    EXPECT_GT(up.a, 200);
    EXPECT_GT(up.r, 200);
    EXPECT_LT(up.b, 60);
    EXPECT_GT(down.a, 200);
    EXPECT_LT(down.r, 140);
    // The middle line itself stays clear between the bands, and x 90 lies left of the older record
    // at 96, where there is no data to draw.
    EXPECT_EQ(zrtest::pixelAtPoint(image, 97, 20.5, 2).a, 0);
    EXPECT_EQ(zrtest::pixelAtPoint(image, 90, 21.5, 2).a, 0);

    // A single record has no step to span, so the chart stays empty.
    chart->setRecords({{0, 0}});
    auto blank = zrtest::makeCanvas(98, 41, 2)->makeImage();
    EXPECT_TRUE(zrtest::imagesMatch(paneltest::drawView(*chart), blank, 0));

    std::vector<NetworkRecord> busy;
    // Fifty records fill the width. The two remainders repeat after 7 and 5 records, so the peaks
    // of the two directions fall at different places. The picture is only saved for looking at,
    // not compared.
    for (int i = 0; i < 50; ++i) busy.push_back({static_cast<std::uint64_t>(i % 7) * 100'000, static_cast<std::uint64_t>(i % 5) * 2'000'000});
    chart->setRecords(busy);
    ASSERT_TRUE(zrtest::savePNG(paneltest::drawView(*chart), "network-chart-busy"));
}

TEST_F(Tiles, FansShowUpToTwoRowsOrTheNoFanText) {
    auto fans = HardwareBoxView::create<FanView>({{0, 0}, {206, 94}});
    EXPECT_EQ(fans->icon(), "fanblades");
    EXPECT_EQ(fans->title(), "Fan");
    EXPECT_TRUE(fans->isHideMoreButton());
    // Before the first reading: both rows with "0 RPM", no text.
    EXPECT_FALSE(fans->fan1View()->isHidden());
    EXPECT_FALSE(fans->fan2View()->isHidden());
    EXPECT_TRUE(fans->noFanLabel()->isHidden());
    EXPECT_EQ(fans->fan1View()->titleLabel()->stringValue(), "0 RPM");
    EXPECT_EQ(fans->noFanLabel()->stringValue(), zr::local("No Built-in Fan"));

    // Two rows are the most the tile shows: a third fan is left out. A row that got a reading
    // shows the bare number, one that did not keeps its initial "0 RPM", even when hidden.
    struct Case {
        std::vector<FanModel> fans;
        bool first, second, none;
        std::string firstText, secondText;
    } cases[] = {
        {{}, false, false, true, "0 RPM", "0 RPM"},
        {{{0, 1800}}, true, false, false, "1800", "0 RPM"},
        {{{0, 1800}, {1, 2100}, {2, 900}}, true, true, false, "1800", "2100"},
    };
    for (const auto& c : cases) {
        // A new tile for each case, since a row without a fan keeps its earlier text and would
        // otherwise show the previous case's number.
        auto tile = HardwareBoxView::create<FanView>({{0, 0}, {206, 94}});
        tile->showFans(static_cast<std::int64_t>(c.fans.size()), c.fans);
        EXPECT_EQ(!tile->fan1View()->isHidden(), c.first);
        EXPECT_EQ(!tile->fan2View()->isHidden(), c.second);
        EXPECT_EQ(!tile->noFanLabel()->isHidden(), c.none);
        EXPECT_EQ(tile->fan1View()->titleLabel()->stringValue(), c.firstText);
        EXPECT_EQ(tile->fan2View()->titleLabel()->stringValue(), c.secondText);
        tile->layoutSubtreeIfNeeded();
        tile->layout();
        EXPECT_EQ(tile->fan1View()->frame(), (CGRect{{30, 35}, {88, 30}}));
        EXPECT_EQ(tile->fan2View()->frame(), (CGRect{{128, 35}, {88, 30}}));
        CGRect text = tile->noFanLabel()->frame();
        // The text for a machine without fans is centred in the tile: 206 / 2 = 103 and 94 / 2 =
        // 47.
        EXPECT_NEAR(CGRectGetMidX(text), 103, 0.6);
        EXPECT_NEAR(CGRectGetMidY(text), 47, 0.6);
    }
}

TEST_F(Tiles, AFanTurnsAtItsSpeedAndStopsWhereItIs) {
    // Animation time moves only when the test advances this clock, so the angles below are exact.
    ScopedManualClock clock;
    FanIconView icon(NSImage::imageNamed("fan_white"));
    EXPECT_EQ(icon.intrinsicContentSize().width, 13);
    EXPECT_EQ(icon.fanLayer()->contentsGravity(), kCAGravityResizeAspect);
    // One turn takes 1500 / rpm seconds, which is 25 times slower than the real fan: 3000 rpm
    // gives 0.5 s instead of 0.02 s. It never gets shorter than 0.25 s, so 9000 rpm turns as fast
    // as 6000.
    struct Case {
        double rpm, duration;
    } cases[] = {{3000, 0.5}, {1500, 1.0}, {6000, 0.25}, {9000, 0.25}, {1, 1500}};
    for (const auto& c : cases) {
        icon.setRotation(c.rpm);
        auto spin = std::dynamic_pointer_cast<CABasicAnimation>(icon.fanLayer()->animationForKey("fanRotation"));
        ASSERT_TRUE(spin) << c.rpm;
        EXPECT_EQ(spin->keyPath(), "transform.rotation.z");
        EXPECT_DOUBLE_EQ(spin->duration(), c.duration) << c.rpm;
        EXPECT_TRUE(std::isinf(spin->repeatCount()));
        ASSERT_TRUE(spin->fromValue() && spin->toValue());
        // One full turn in the negative direction, measured from the start value, because a spin
        // may start at whatever angle the fan already has.
        EXPECT_NEAR(std::get<double>(*spin->toValue()), std::get<double>(*spin->fromValue()) - 2 * std::numbers::pi, 1e-12);
        ASSERT_TRUE(spin->timingFunction());
        for (std::size_t i : {1u, 2u}) {
            CGPoint p = spin->timingFunction()->controlPointAtIndex(i);
            EXPECT_DOUBLE_EQ(p.x, p.y);  // linear: both control points on the diagonal
        }
    }
    // A quarter turn at 3000 rpm, then a stop: the fan stays at that angle.
    icon.setRotation(0);
    icon.setRotation(3000);
    zrtest::advanceAndTick(clock, 0.125);
    // Zero, a speed below 1 rpm, NaN and a negative speed all mean a stop. Only the first finds
    // the fan turning; the others check that stopping again does not move it.
    for (double stop : {0.0, 0.5, kNaN, -20.0}) {
        icon.setRotation(stop);
        EXPECT_FALSE(icon.fanLayer()->animationForKey("fanRotation")) << stop;
        auto angle = icon.fanLayer()->valueForKeyPath("transform.rotation.z");
        ASSERT_TRUE(angle);
        // The angle was taken over into the layer itself before the animation went, otherwise the
        // fan would jump back. Whole turns are removed before comparing; fmod keeps the sign, so
        // the quarter stays negative.
        EXPECT_NEAR(std::fmod(std::get<double>(*angle), 2 * std::numbers::pi), -std::numbers::pi / 2, 1e-6) << stop;
    }
    // Starting again goes on from there.
    icon.setRotation(1500);
    auto spin = std::dynamic_pointer_cast<CABasicAnimation>(icon.fanLayer()->animationForKey("fanRotation"));
    ASSERT_TRUE(spin);
    EXPECT_NEAR(std::get<double>(*spin->fromValue()), -std::numbers::pi / 2, 1e-6);
}

TEST_F(Tiles, BatteryShowsLevelStatusTemperatureHealthCyclesAndChart) {
    auto battery = HardwareBoxView::create<BatteryView>({{0, 0}, {420, 110}});
    EXPECT_EQ(battery->icon(), "battery");
    EXPECT_EQ(battery->title(), "Battery");
    EXPECT_TRUE(battery->isHideMoreButton());
    // Before any reading the tile shows placeholder values: a full battery at 30 degrees.
    EXPECT_EQ(battery->levelLabel()->stringValue(), "100%");
    EXPECT_EQ(battery->temperatureValueLabel()->stringValue(), "30°C");
    EXPECT_EQ(battery->statusIconView()->image(), NSImage::imageNamed("battery"));
    EXPECT_EQ(battery->healthIconBtn()->tip(), zr::local("Battery Health"));
    EXPECT_EQ(battery->loopIconBtn()->tip(), zr::local("Cycle Count"));

    // Charging wins over the named power source, so the first case shows the bolt although the
    // state is "Battery Power". Temperatures come in hundredths of a degree and are cut: 3456
    // gives 34. When the temperature is 0 the virtual one is used, 2999 giving 29. A result of 0
    // whole degrees, as from 99, hides both temperature labels.
    struct Case {
        bool charging;
        std::string state;
        std::int64_t temperature, virtualTemperature;
        std::string icon, status, degrees;
        bool temperatureHidden;
    } cases[] = {
        {true, "Battery Power", 3456, 0, "bolt", "Charging", "34°C", false},
        {false, "Battery Power", 0, 0, "battery_icon", "On Battery", "0°C", true},
        {false, "AC Power", 99, 50, "adapter", "On AC Power", "0°C", true},
        {false, "AC Power", 0, 2999, "adapter", "On AC Power", "29°C", false},
    };
    for (const auto& c : cases) {
        // Both records are built anew for each case, so no field carries over from the one before.
        PowerSourceInfo power;
        power.isCharging = c.charging;
        power.powerSourceState = c.state;
        power.currentCapacity = 81;
        ServiceInfo service;
        service.temperature = c.temperature;
        service.virtualTemperature = c.virtualTemperature;
        service.cycleCount = 312;
        battery->showBattery(power, service, "87%", {{NSDate::now(), 81, BatteryState::keep}});
        EXPECT_EQ(battery->levelLabel()->stringValue(), "81%");
        EXPECT_EQ(battery->statusIconView()->image(), NSImage::imageNamed(c.icon));
        EXPECT_EQ(battery->statusLabel()->stringValue(), zr::local(c.status));
        EXPECT_EQ(battery->temperatureValueLabel()->stringValue(), c.degrees);
        EXPECT_EQ(battery->temperatureTitleLabel()->isHidden(), c.temperatureHidden);
        EXPECT_EQ(battery->temperatureValueLabel()->isHidden(), c.temperatureHidden);
        // The health text is handed in ready-made and shown unchanged.
        EXPECT_EQ(battery->healthValueLabel()->stringValue(), "87%");
        EXPECT_EQ(battery->loopValueLabel()->stringValue(), tile::countText("%d times", 312));
        EXPECT_EQ(battery->chartView()->points().size(), 1u);
    }
    battery->layoutSubtreeIfNeeded();
    battery->layout();
    const CGRect health = battery->healthValueLabel()->frame(), chart = battery->chartView()->frame();
    // The tile keeps 20 points free at the right: 420 - 20 = 400. The health icon is placed back
    // from its value, 1 point before it, so a longer value pushes the icon left.
    EXPECT_NEAR(CGRectGetMaxX(health), 400, 0.11);
    EXPECT_NEAR(CGRectGetMaxX(battery->healthIconBtn()->frame()), health.origin.x - 1, 0.11);
    EXPECT_FALSE(battery->chartView()->isHidden());
    EXPECT_NEAR(CGRectGetMaxX(chart), 400, 0.11);
    // The chart takes what is left between the temperature text and the right margin, so its width
    // depends on how wide that text is.
    EXPECT_NEAR(chart.origin.x, CGRectGetMaxX(battery->temperatureValueLabel()->frame()) + 10, 0.11);
    EXPECT_NEAR(chart.origin.y, CGRectGetMaxY(health) + 10, 0.11);
    EXPECT_EQ(chart.size.height, 60);

    // Too narrow for the chart: hidden, not drawn with a negative width.
    auto narrow = HardwareBoxView::create<BatteryView>({{0, 0}, {150, 110}});
    narrow->layoutSubtreeIfNeeded();
    narrow->layout();
    EXPECT_TRUE(narrow->chartView()->isHidden());
    // The frame is checked although the view is hidden, since the width left over in a 150 point
    // tile could come out below zero.
    EXPECT_GE(narrow->chartView()->frame().size.width, 0);
}

}  // namespace

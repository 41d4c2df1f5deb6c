// The detail pages: their texts and rows from the readers, the layout of
// titles, rows and charts, the truncated processor name, and pages that
// keep up while hidden.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSAppearance.h"
#include "AppKit/NSWindow.h"
#include "HardwareManager/CPU.h"
#include "HardwareManager/GPU.h"
#include "HardwareManager/RAM.h"
#include "menu/view/BackgroupView.h"
#include "menu/view/CpuDetailView.h"
#include "menu/view/DetailColors.h"
#include "menu/view/GpuDetailView.h"
#include "menu/view/RamDetailView.h"
#include "AppKit/NSGlassEffectView.h"
#include "AppKit/NSVisualEffectView.h"
#include "NSView/ViewLayer.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "Support/Drawing/ImageTesting.h"
#include "Support/MachineFixture.h"
#include "ZrKit/ByteCountText.h"

namespace {

using zrtest::ScopedMachine;

// Compares exactly, with no tolerance, so the expected frames must be the very numbers the layout
// computes.
bool sameRect(CGRect a, CGRect b) { return CGRectEqualToRect(a, b); }

// The processor reader of the laptop fixture after `samples` refreshes.
std::shared_ptr<CPU> sampledCPU(int samples) {
    // Each round updates before it publishes, and the tests read the result from the same reader
    // afterwards.
    auto cpu = CPU::create();
    for (int i = 0; i < samples; ++i) {
        cpu->update();
        cpu->publish();
    }
    return cpu;
}

class DetailPage : public ::testing::Test {
protected:
    // The previous sample belongs to the class, not to one reader, so it would carry over from
    // test to test. Clearing it on both sides makes the first update of each test start without an
    // earlier sample.
    void SetUp() override { CPU::forgetPreviousSample(); }
    void TearDown() override { CPU::forgetPreviousSample(); }
    // As a member the machine is in place before SetUp runs and lasts until after TearDown, so
    // readers made in a test body find the laptop's files.
    ScopedMachine machine_{"laptop"};
};

TEST_F(DetailPage, TitleAndSubtitleSitTopLeft) {
    auto page = RamDetailView::create({{0, 0}, {400, 300}});
    EXPECT_EQ(page->titleLabel()->stringValue(), "");
    EXPECT_EQ(page->subTitleLabel()->stringValue(), "");
    EXPECT_EQ(page->titleLabel()->lineBreakMode(), NSLineBreakMode::byTruncatingTail);
    EXPECT_EQ(page->titleLabel()->font()->pointSize(), 15);
    EXPECT_EQ(page->titleLabel()->font()->weight(), NSFontWeightMedium);
    EXPECT_EQ(page->subTitleLabel()->font()->pointSize(), 11);
    EXPECT_EQ(page->subTitleLabel()->textColor()->CGColor(), NSColor::secondaryLabelColor()->CGColor());
    // Assigning a text leaves its label alone.
    page->setTitle("Memory");
    // The stored title and the label's text are separate. A page that wants its title shown has to
    // set both, as the processor, memory and graphics pages do when they take a reader.
    EXPECT_EQ(page->titleLabel()->stringValue(), "");
    page->titleLabel()->setStringValue("RAM (16 GB)");
    page->subTitleLabel()->setStringValue("RAM Usage History");
    page->layout();
    const CGRect title = page->titleLabel()->frame();
    const CGRect subTitle = page->subTitleLabel()->frame();
    EXPECT_EQ(title.origin.x, 20);
    EXPECT_EQ(title.origin.y, 30);
    EXPECT_GT(title.size.width, 0);
    // With a zero size to fit, the label reports its natural size. Here the title gets exactly
    // that, whereas the processor page holds its title to a fixed width.
    EXPECT_TRUE(sameRect({title.origin, page->titleLabel()->sizeThatFits({0, 0})}, title));
    EXPECT_EQ(subTitle.origin.x, 20);
    EXPECT_EQ(subTitle.origin.y, CGRectGetMaxY(title) + 10);
    // The chart: 20 points in from both sides, 10 below the subtitle, 20 above the bottom.
    const CGFloat top = CGRectGetMaxY(subTitle) + 10;
    EXPECT_TRUE(sameRect(page->chartView()->frame(), {{20, top}, {360, 300 - top - 20}}));
    // Subviews are compared by position, since their order is also the order in which they are
    // drawn.
    EXPECT_EQ(page->subviews().size(), 3u);
    EXPECT_EQ(page->subviews()[0], page->titleLabel());
    EXPECT_EQ(page->subviews()[1], page->subTitleLabel());
    EXPECT_EQ(page->subviews()[2], page->chartView());
}

// The chart is the page's width less 20 points on each side: 400 gives 360 and 800 gives 760. A
// page 30 wide would give -10, which has to end as 0 and not as a negative size.
TEST_F(DetailPage, ChartsFollowThePageSize) {
    struct Case {
        CGSize page;
        CGFloat chartWidth;
    } cases[] = {{{400, 300}, 360}, {{800, 600}, 760}, {{30, 40}, 0}};
    for (const auto& c : cases) {
        auto gpu = GpuDetailView::create({{0, 0}, c.page});
        gpu->layout();
        const CGRect chart = gpu->chartView()->frame();
        EXPECT_EQ(chart.size.width, c.chartWidth) << c.page.width;
        EXPECT_GE(chart.size.height, 0) << c.page.width;
        // A chart squeezed to nothing has no useful position, so its centre and bottom are checked
        // only where it has a width.
        if (c.chartWidth > 0) {
            EXPECT_EQ(CGRectGetMidX(chart), c.page.width / 2);
            EXPECT_EQ(CGRectGetMaxY(chart), c.page.height - 20);
        }
    }
}

TEST_F(DetailPage, ProcessorRowsAtTheTopRightAndTheTitleStopsBeforeThem) {
    auto page = CpuDetailView::create({{0, 0}, {400, 300}});
    page->setCpu(sampledCPU(1));
    page->layout();
    // The rows are 100 wide and end 20 points from the right edge: 400 - 20 - 100 = 280. Each is
    // 10 high with a gap of 5, so they start at 30, 45 and 60.
    EXPECT_TRUE(sameRect(page->userDataView()->frame(), {{280, 30}, {100, 10}}));
    EXPECT_TRUE(sameRect(page->systemDataView()->frame(), {{280, 45}, {100, 10}}));
    EXPECT_TRUE(sameRect(page->idleDataView()->frame(), {{280, 60}, {100, 10}}));
    // From x 20 a width of 250 ends at 270, which leaves 10 points before the rows at 280.
    EXPECT_EQ(page->titleLabel()->frame().size.width, 250);
    const CGFloat top = CGRectGetMaxY(page->subTitleLabel()->frame()) + 10;
    EXPECT_TRUE(sameRect(page->chartView()->frame(), {{20, top}, {360, 300 - top - 20}}));
    const std::vector<std::shared_ptr<NSView>> order{page->titleLabel(), page->subTitleLabel(), page->chartView(),
                                                     page->userDataView(), page->systemDataView(),
                                                     page->idleDataView()};
    EXPECT_EQ(page->subviews(), order);
}

TEST_F(DetailPage, ARowShowsSwatchTitleAndValue) {
    auto page = CpuDetailView::create({{0, 0}, {400, 300}});
    page->setCpu(sampledCPU(1));
    page->layout();
    auto& row = *page->userDataView();
    // The page's layout places the row, but the row places its own swatch and labels, so it is
    // laid out separately before their frames are read.
    row.layout();
    EXPECT_TRUE(sameRect(row.colorView()->frame(), {{0, 0}, {10, 10}}));
    EXPECT_EQ(row.colorView()->layer()->cornerRadius(), 2);
    // The swatch takes 10 points and a gap of 3 follows, which puts the title at 13. Both labels
    // are centred on 5, the middle of the 10-point row.
    EXPECT_EQ(row.titleLabel()->frame().origin.x, 13);
    EXPECT_EQ(CGRectGetMidY(row.titleLabel()->frame()), 5);
    EXPECT_EQ(CGRectGetMaxX(row.valueLabel()->frame()), 100);
    EXPECT_EQ(CGRectGetMidY(row.valueLabel()->frame()), 5);
    EXPECT_EQ(row.valueLabel()->alignment(), NSTextAlignment::right);
    EXPECT_EQ(row.titleLabel()->font()->pointSize(), 10);
    EXPECT_EQ(row.valueLabel()->font()->pointSize(), 10);
    struct Case {
        std::shared_ptr<CpuDataSubView> row;
        std::string title;
        std::shared_ptr<NSColor> color;
    } cases[] = {{page->userDataView(), "User", detailcolors::user()},
                 {page->systemDataView(), "System", detailcolors::system()},
                 {page->idleDataView(), "Idle", detailcolors::idle()}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.row->titleLabel()->stringValue(), c.title);
        EXPECT_EQ(zr::bgColor(*c.row->colorView())->CGColor(), c.color->CGColor()) << c.title;
    }
    // The components are fractions of 255, such as 85 / 255, so multiplying back may miss the
    // whole number by a rounding error.
    CGColor user = detailcolors::user()->CGColor();
    EXPECT_NEAR(user.red * 255, 85, 1e-9);
    EXPECT_NEAR(user.green * 255, 170, 1e-9);
    EXPECT_NEAR(user.blue * 255, 242, 1e-9);
    CGColor system = detailcolors::system()->CGColor();
    EXPECT_NEAR(system.red * 255, 230, 1e-9);
    EXPECT_NEAR(system.green * 255, 73, 1e-9);
    EXPECT_NEAR(system.blue * 255, 83, 1e-9);
    EXPECT_EQ(detailcolors::graphics()->CGColor(), detailcolors::user()->CGColor());
}

TEST_F(DetailPage, TheIdleSwatchIsBlackOnLightAndWhiteOnDark) {
    struct Case {
        NSAppearanceName appearance;
        CGFloat white;
    };
    for (const Case& c : {Case{NSAppearanceNameAqua, 0}, Case{NSAppearanceNameDarkAqua, 1}}) {
        auto page = CpuDetailView::create({{0, 0}, {400, 300}});
        page->setAppearance(NSAppearance::appearanceNamed(c.appearance));
        page->layout();
        page->idleDataView()->layout();
        // This frame is relative to the row, so the row's own origin, 280 and 60, is added when
        // the pixel is picked. With the centre at 5, 5 the pixel read is at x 285 and y 300 - 60 -
        // 5 = 235.
        const CGRect swatch = page->idleDataView()->colorView()->frame();
        auto canvas = zrtest::makeCanvas(400, 300, 2);
        page->displayInContext(*canvas, page->frame());
        auto image = canvas->makeImage();
        // The swatch's centre in y-up canvas points.
        zrtest::Pixel p = zrtest::pixelAtPoint(image, 280 + CGRectGetMidX(swatch), 300 - 60 - CGRectGetMidY(swatch), 2);
        EXPECT_EQ(p.a, 255) << c.appearance;
        // The factor is 0 or 1, so red must be exactly 0 on light and exactly 255 on dark. Full
        // alpha shows that the swatch itself was hit and not the empty canvas.
        EXPECT_EQ(p.r, 255 * c.white) << c.appearance;
    }
}

TEST_F(DetailPage, MemoryPageTakesTheReadersSizeAndHistory) {
    auto ram = RAM::create();
    // Three published rounds should leave three records, the count expected of the chart below.
    for (int i = 0; i < 3; ++i) {
        ram->reload();
        ram->publish();
    }
    auto page = RamDetailView::create({{0, 0}, {400, 300}});
    page->layout();
    // Both flags are cleared after the first layout. If they are set further down, it was setRam
    // that raised them.
    page->setNeedsLayout(false);
    page->chartView()->setNeedsDisplay(false);
    page->setRam(ram);
    const std::string title = "RAM (" + zr::memorySizeString(ram->total(), NSByteCountFormatterUseAll) + ")";
    EXPECT_EQ(page->title(), title);
    EXPECT_EQ(page->titleLabel()->stringValue(), title);
    EXPECT_EQ(page->subTitle(), "RAM Usage History");
    EXPECT_EQ(page->subTitleLabel()->stringValue(), "RAM Usage History");
    // The reader's records are copied into a vector so the two histories can be compared whole,
    // order included.
    EXPECT_EQ(page->chartView()->levels(), std::vector<RAMUseRecord>(ram->useRecords().begin(), ram->useRecords().end()));
    EXPECT_EQ(page->chartView()->levels().size(), 3u);
    EXPECT_TRUE(page->chartView()->needsDisplay());
    EXPECT_TRUE(page->needsLayout());
    EXPECT_EQ(page->ram(), ram);
    // None changes nothing.
    page->setRam(nullptr);
    // The page does let go of its reader; it is the texts and the chart's history that stay as
    // they were.
    EXPECT_EQ(page->ram(), nullptr);
    EXPECT_EQ(page->title(), title);
    EXPECT_EQ(page->chartView()->levels().size(), 3u);
}

TEST_F(DetailPage, ProcessorPageWaitsForAUsageSample) {
    auto page = CpuDetailView::create({{0, 0}, {400, 300}});
    auto cpu = CPU::create();
    page->setCpu(cpu);
    // The reader is kept even though it has no sample yet, while the texts, the row values and the
    // chart stay empty.
    EXPECT_EQ(page->cpu(), cpu);
    EXPECT_EQ(page->title(), "");
    EXPECT_EQ(page->titleLabel()->stringValue(), "");
    EXPECT_EQ(page->userDataView()->valueLabel()->stringValue(), "");
    EXPECT_TRUE(page->chartView()->records().empty());

    // Since start-up: 16 % user, 8 % system, 76 % idle; then the same counters
    // again, an interval with no ticks.
    cpu->update();
    cpu->publish();
    // Summed over both cores, user and nice ticks are 355 of 2170, system 170 and idle 1645, which
    // gives the 16, 8 and 76 %. Writing equal counters makes every difference zero, and that
    // interval must still add a record.
    machine_.write("/proc/stat", "cpu0 130 20 70 940 0 0 0 0\ncpu1 205 0 100 705 0 0 0 0\n");
    cpu->update();
    cpu->publish();
    page->setCpu(cpu);
    EXPECT_EQ(page->title(), "CPU (" + cpu->name() + ")");
    EXPECT_EQ(page->titleLabel()->stringValue(), page->title());
    EXPECT_EQ(page->subTitle(), "CPU Load History");
    EXPECT_EQ(page->subTitleLabel()->stringValue(), "CPU Load History");
    ASSERT_EQ(page->chartView()->records().size(), 2u);
    // The chart takes only the total of each record, not the rest of it, and keeps the reader's
    // order.
    EXPECT_EQ(page->chartView()->records()[0], cpu->records()[0].total);
    EXPECT_EQ(page->chartView()->records()[1], cpu->records()[1].total);
    const CPUUsage& usage = *cpu->usage();
    struct Case {
        std::shared_ptr<CpuDataSubView> row;
        std::int64_t value;
    } cases[] = {{page->userDataView(), usage.user}, {page->systemDataView(), usage.system},
                 {page->idleDataView(), usage.idle}};
    for (const auto& c : cases) {
        // The row's value is the whole number with a percent sign, 16 becoming "16%", and the
        // label must show the same text.
        EXPECT_EQ(c.row->value(), std::to_string(c.value) + "%");
        EXPECT_EQ(c.row->valueLabel()->stringValue(), c.row->value());
    }
    // None changes nothing.
    page->setCpu(nullptr);
    EXPECT_EQ(page->title(), "CPU (" + cpu->name() + ")");
}

TEST_F(DetailPage, GraphicsPageTakesTheDevicesNameAndHistory) {
    // at() throws if the machine lists no graphics device, so the test fails here and not on a bad
    // index.
    auto gpu = GPU::makeDevices().at(0);
    for (const char* busy : {"10\n", "55\n"}) {
        // The file is rewritten before each update, so the two samples differ and their order can
        // be told apart.
        machine_.write("/sys/class/drm/card0/device/gpu_busy_percent", busy);
        gpu->update();
        gpu->publish();
    }
    auto page = GpuDetailView::create({{0, 0}, {400, 300}});
    // Hidden before it gets the reader, the page must still fill in its texts and chart, so they
    // are current when it is shown.
    page->setHidden(true);
    page->setGpu(gpu);
    EXPECT_EQ(page->title(), "GPU (" + gpu->name() + ")");
    EXPECT_EQ(page->titleLabel()->stringValue(), page->title());
    EXPECT_EQ(page->subTitleLabel()->stringValue(), "GPU Load History");
    ASSERT_EQ(page->chartView()->records().size(), 2u);
    // The later reading, 55, is at index 1: the history runs from oldest to newest.
    EXPECT_EQ(page->chartView()->records()[1].deviceUtilization, 55);
    page->setGpu(nullptr);
    EXPECT_EQ(page->chartView()->records().size(), 2u);
}

TEST_F(DetailPage, ALongProcessorNameIsCutWithAnEllipsis) {
    // The name is written before the reader is made, so the reader cannot pick up the fixture's
    // own processor name.
    machine_.write("/proc/cpuinfo",
                   "model name\t: Extraordinarily Long Processor Brand Name With Many Words 64-Core\n");
    auto page = CpuDetailView::create({{0, 0}, {400, 300}});
    page->setCpu(sampledCPU(1));
    page->layout();
    auto label = page->titleLabel();
    // This proves the name really is too long for its 250 points. Without it, a shorter name would
    // pass the checks below with nothing cut.
    EXPECT_GT(label->sizeThatFits({0, 0}).width, 250);
    EXPECT_EQ(label->frame().size.width, 250);
    auto canvas = zrtest::makeCanvas(400, 300, 2);
    page->displayInContext(*canvas, page->frame());
    auto image = canvas->makeImage();
    ASSERT_TRUE(zrtest::savePNG(image, "detail-cpu-long-name"));
    // Nothing of the title is drawn past its frame, into the rows' column.
    int ink = 0;
    // The title's frame ends at x 270 and the rows start at 280, so only ink from 272 up to 280
    // counts. The y range is 30 to 50 from the top, turned over for the y-up canvas. Half-point
    // steps visit each pixel at scale 2, and the alpha limit passes over faint pixels.
    for (double x = 272; x < 400; x += 0.5)
        for (double y = 300 - 50; y < 300 - 30; y += 0.5)
            if (zrtest::pixelAtPoint(image, x, y, 2).a > 60 && x < 280) ++ink;
    EXPECT_EQ(ink, 0);
}

TEST_F(DetailPage, TheBackdropIsGlassOrThePopoverMaterial) {
    {
        auto backdrop = BackgroupView::create({{0, 0}, {400, 300}});
        ASSERT_EQ(backdrop->subviews().size(), 1u);
        // The cast gives null for any other kind of view, so the check after it is what tells
        // glass from the older material.
        auto glass = std::dynamic_pointer_cast<NSGlassEffectView>(backdrop->subviews()[0]);
        ASSERT_TRUE(glass);
        EXPECT_EQ(glass->cornerRadius(), 15);
        // Both sides grow, so a glass view left at its first size of 400 by 300 would be caught.
        backdrop->setFrameSize({500, 420});
        backdrop->layout();
        EXPECT_TRUE(sameRect(glass->frame(), {{0, 0}, {500, 420}}));
    }
    {
        // The version is set before the backdrop is made, because the effect view is already
        // expected right after create. The braces keep it to this half of the test.
        zrtest::ScopedMacOSVersion version("15.4");
        auto backdrop = BackgroupView::create({{0, 0}, {400, 300}});
        ASSERT_EQ(backdrop->subviews().size(), 1u);
        auto effect = std::dynamic_pointer_cast<NSVisualEffectView>(backdrop->subviews()[0]);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->material(), NSVisualEffectMaterial::popover);
        EXPECT_EQ(effect->blendingMode(), NSVisualEffectBlendingMode::withinWindow);
        backdrop->layout();
        // The material has to cover the whole backdrop as the glass does, here at the size it was
        // created with.
        EXPECT_TRUE(sameRect(effect->frame(), backdrop->bounds()));
    }
}

}  // namespace

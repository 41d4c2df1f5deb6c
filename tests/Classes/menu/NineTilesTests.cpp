// The nine tiles fed from the hardware readers, laid out as the panel lays
// them out and drawn: once on the laptop fixture and once on this machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "AnimationTesting.h"
#include "AppKit/NSAppearance.h"
#include "HardwareManager/BatteryHistoryStore.h"
#include "HardwareManager/HardwareManager.h"
#include "HardwareManager/HealthChecker.h"
#include "menu/view/BatteryView.h"
#include "menu/view/CpuView.h"
#include "menu/view/DiskView.h"
#include "menu/view/FanView.h"
#include "menu/view/GpuView.h"
#include "menu/view/HealthView.h"
#include "menu/view/NetworkView.h"
#include "menu/view/RamView.h"
#include "NSString/StringLocal.h"
#include "PanelTestSupport.h"
#include "Support/MachineFixture.h"

namespace {

// The shared battery history and the profiler stand-in: a history folder of
// the test program's own, and the built tools.
class TileEnvironment : public ::testing::Environment {
public:
    // Runs before the first test, so the readers find both variables set when they first look. The
    // last argument replaces values already present in the environment, which keeps a real battery
    // history out of the tests.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        ::setenv("ZR_PLATFORM_TOOLS", (zrtest::binaryDir() + "/tools").c_str(), 1);
    }

private:
    // Belongs to the environment object, so the folder lasts as long as all the tests do.
    zrtest::TempDir dir_;
};
// The variable exists so that the call runs during static initialisation, before the tests start.
// GoogleTest takes ownership of the environment, so nothing here deletes it.
const auto* const kTileEnvironment = ::testing::AddGlobalTestEnvironment(new TileEnvironment);

// Makes update callable from outside, so that a test decides when each sample is taken.
class SampledManager : public HardwareManager {
public:
    using HardwareManager::update;
};

// The panel's tiles without its controller or windows. The order in which they are added and their
// frames follow the controller's, so the picture and the text check match what the panel shows.
struct Panel {
    std::shared_ptr<ZrFlipView> view = ZrFlipView::create({{0, 0}, {450, 600}});
    std::shared_ptr<HealthView> health = HardwareBoxView::create<HealthView>();
    std::shared_ptr<CpuView> cpu = HardwareBoxView::create<CpuView>();
    std::shared_ptr<GpuView> gpu = HardwareBoxView::create<GpuView>();
    std::shared_ptr<DiskView> disk = HardwareBoxView::create<DiskView>();
    std::shared_ptr<RamView> ram = HardwareBoxView::create<RamView>();
    std::shared_ptr<NetworkView> network = HardwareBoxView::create<NetworkView>();
    std::shared_ptr<FanView> fan = HardwareBoxView::create<FanView>();
    std::shared_ptr<BatteryView> battery = HardwareBoxView::create<BatteryView>();
    // A plain box without a reader, so refresh passes it by.
    std::shared_ptr<HardwareBoxView> bar = HardwareBoxView::create();

    Panel() {
        // Set on the root so that the tiles inherit it and their adaptive colours resolve to the
        // dark variants.
        view->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
        for (const std::shared_ptr<NSView>& tile : std::initializer_list<std::shared_ptr<NSView>>{
                 health, cpu, gpu, ram, disk, network, fan, battery, bar})
            view->addSubview(tile);
        // The same nine frames that the panel's own test expects of the controller. A layout
        // change has to be made in both lists, or the drawing no longer shows the real panel.
        health->setFrame({{15, 10}, {420, 110}});
        cpu->setFrame({{15, 128}, {206, 94}});
        gpu->setFrame({{229, 128}, {206, 94}});
        disk->setFrame({{15, 230}, {206, 94}});
        ram->setFrame({{229, 230}, {206, 94}});
        network->setFrame({{15, 332}, {206, 94}});
        fan->setFrame({{229, 332}, {206, 94}});
        battery->setFrame({{15, 434}, {420, 110}});
        bar->setFrame({{15, 552}, {420, 40}});
    }
    // In the panel's refresh order.
    void refresh(const HardwareManager& hardware) {
        // The tiles are handed the manager's readers themselves. The verdict at the end is
        // computed from the disk, memory and battery readers, which are dereferenced there and so
        // must exist.
        cpu->setCpu(hardware.cpu());
        gpu->setGpu(hardware.gpu());
        disk->setDisk(hardware.disk());
        ram->setRam(hardware.ram());
        fan->setFan(hardware.fan());
        battery->setBattery(hardware.battery());
        network->setNetwork(hardware.network());
        health->setHealthResult(HealthChecker::check(*hardware.disk(), *hardware.ram(), *hardware.battery()));
    }
    void waitForLookup() const {
        // Gives up after 20 seconds without failing, so a lookup that hangs shows in the
        // expectations that follow. The loop pumps the main run loop instead of sleeping, so
        // queued work goes on. The last pump is for work that the lookup queued just as it
        // finished.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!health->lookupTask()->isFinished() && std::chrono::steady_clock::now() < until) zrtest::pumpMainRunLoop(1);
        zrtest::pumpMainRunLoop();
    }
    CGImageRef draw() const {
        auto canvas = zrtest::makeCanvas(450, 600, 2);
        // There is no window behind the view, so an opaque dark ground is painted first; the tiles
        // would otherwise be drawn on an empty canvas.
        canvas->setFillColor(CGColor{0.11, 0.12, 0.14, 1});
        canvas->fill({{0, 0}, {450, 600}});
        // Drawing does not wait for a layout pass, so frames changed by a refresh have to be
        // settled before this.
        view->layoutSubtreeIfNeeded();
        view->displayInContext(*canvas, view->frame());
        return canvas->makeImage();
    }
};

// The check for what the tiles show now.
void expectTextInsideTilesNow(const Panel& panel) {
    // Texts may have changed since the last pass, and the frames measured below must belong to the
    // current ones.
    panel.view->layoutSubtreeIfNeeded();
    const std::pair<const char*, std::shared_ptr<NSView>> tiles[] = {
        {"health", panel.health}, {"cpu", panel.cpu},     {"gpu", panel.gpu},         {"disk", panel.disk},
        {"ram", panel.ram},       {"network", panel.network}, {"fan", panel.fan}, {"battery", panel.battery}};
    for (const auto& [name, tile] : tiles) {
        // A negative inset enlarges the rectangle: a tile of 206 x 94 becomes 207 x 95, starting
        // at -0.5. Rounding by half a point is thus no failure.
        const CGRect inside = CGRectInset(tile->bounds(), -0.5, -0.5);
        // Walks the tile's whole tree with a stack of its own. Children are pushed before the view
        // is judged, so skipping a view never skips what lies inside it.
        std::vector<std::shared_ptr<NSView>> pending{tile};
        while (!pending.empty()) {
            auto view = pending.back();
            pending.pop_back();
            for (const auto& sub : view->subviews()) pending.push_back(sub);
            auto field = std::dynamic_pointer_cast<NSTextField>(view);
            if (!field || field->isHiddenOrHasHiddenAncestor() || field->stringValue().empty()) continue;
            // Converted to the tile's coordinates, since a nested field's frame is relative to its
            // parent. The padding at either side is taken off because no text is drawn there, so a
            // field may stick out by that much.
            const CGRect r = CGRectInset(field->convertRectToView(field->bounds(), tile),
                                         NSTextField::kHorizontalPadding, 0);
            EXPECT_TRUE(CGRectContainsRect(inside, r))
                << name << ": \"" << field->stringValue() << "\" at x " << r.origin.x << "..." << CGRectGetMaxX(r)
                << ", y " << r.origin.y << "..." << CGRectGetMaxY(r) << " in a tile of " << tile->bounds().size.width
                << " x " << tile->bounds().size.height;
        }
    }
}

// Every shown text of every tile lies inside its tile: a text field draws
// its text only inside its frame, within the cell's padding at either side.
void expectTextInsideTiles(const Panel& panel) {
    // The free space of this machine's disk changes from run to run: the
    // disk tile shows fixed readings of each length instead, with the
    // narrowest and the widest digits.
    const std::uint64_t freeBytes[] = {9'870'000'000,   99'990'000'000,  211'610'000'000,
                                       888'880'000'000, 1'500'000'000'000};
    // The readings run from about 10 to 1,500 billion bytes. Among them 211.61 has many narrow
    // ones and 888.88 only wide eights, so both extremes of width are laid out and measured.
    for (std::uint64_t free : freeBytes) {
        // Overwrites what the reader supplied, name included. Title checks and the saved picture
        // therefore have to come before this function is called.
        panel.disk->showVolume("Macintosh HD", 2'000'000'000'000, free);
        expectTextInsideTilesNow(panel);
    }
}

void sampleTwice(SampledManager& manager, ScopedManualClock* clock) {
    // Figures measured over time need a start and an end. With a manual clock the samples are 2
    // seconds apart; with none, only the real time between the two calls passes.
    manager.update();
    if (clock) clock->advance(2);
    manager.update();
}

using NineTiles = paneltest::ProgramBundle;

TEST_F(NineTiles, OnTheLaptopFixture) {
    // The machine and the clock are set up before the manager is built, so that its first reading
    // already comes from the fixture. Both stay in scope until the tiles have been checked.
    zrtest::ScopedMachine machine{{"laptop", "laptop-on-battery"}};
    ScopedManualClock clock;
    auto manager = std::make_shared<SampledManager>();
    sampleTwice(*manager, &clock);
    Panel panel;
    panel.refresh(*manager);
    panel.waitForLookup();

    EXPECT_EQ(panel.disk->title(), manager->disk()->name());
    EXPECT_EQ(panel.network->titleLabel()->stringValue(), manager->network()->ip());
    // The level is the reader's whole number followed by a percent sign, so a capacity of 80 reads
    // "80%".
    EXPECT_EQ(panel.battery->levelLabel()->stringValue(),
              std::to_string(manager->battery()->powerSourceInfo()->currentCapacity) + "%");
    // Compared through the same lookup that translates texts, so the test does not depend on the
    // language in use.
    EXPECT_EQ(panel.battery->statusLabel()->stringValue(), zr::local("On Battery"));
    EXPECT_FALSE(panel.cpu->percentLabel()->stringValue().empty());
    EXPECT_EQ(panel.ram->percentLabel()->stringValue().back(), '%');
    EXPECT_FALSE(panel.health->infoView()->infoLabel()->stringValue().empty());
    // A portable chassis reads as a notebook.
    EXPECT_EQ(panel.health->iconView()->image(), NSImage::imageNamed("MacBookNEO_default"));
    // Saved before the text check, which replaces the disk tile's values with fixed ones.
    ASSERT_TRUE(zrtest::savePNG(panel.draw(), "nine-tiles-laptop"));
    expectTextInsideTiles(panel);
}

// Nothing is known in advance about the machine, so the tiles are compared with what the readers
// report or checked only for form.
TEST_F(NineTiles, OnThisMachine) {
    auto manager = std::make_shared<SampledManager>();
    sampleTwice(*manager, nullptr);
    Panel panel;
    panel.refresh(*manager);
    panel.waitForLookup();

    EXPECT_EQ(panel.disk->title(), manager->disk()->name());
    EXPECT_EQ(panel.ram->percentLabel()->stringValue().back(), '%');
    EXPECT_EQ(panel.network->titleLabel()->stringValue(), manager->network()->ip());
    // The label stands in for missing fans: with a count of 0 it must show, and from 1 upwards it
    // must be hidden.
    EXPECT_EQ(panel.fan->noFanLabel()->isHidden(), manager->fan()->count() > 0);
    EXPECT_TRUE(panel.health->iconView()->image());
    ASSERT_TRUE(zrtest::savePNG(panel.draw(), "nine-tiles-this-machine"));
    expectTextInsideTiles(panel);
}

}  // namespace

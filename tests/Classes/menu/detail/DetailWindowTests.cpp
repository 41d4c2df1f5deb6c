// The hardware detail window and its content controller: the window's
// attributes, the pages stacked over the backdrop, the refresh of every
// page on each sampler update, and the release after the window closes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSColor.h"
#include "AppManager/AppManager.h"
#include "Support/LogCapture.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSNotification.h"
#include "HardwareManager/HardwareManager.h"
#include "Foundation/NSBundle.h"
#include "menu/controller/HardwareDetailWindowController.h"
#include "menu/view/CpuView.h"
#include "menu/view/DiskView.h"
#include "menu/view/GpuView.h"
#include "menu/view/NetworkView.h"
#include "menu/view/RamView.h"
#include "Support/MachineFixture.h"
#include "Support/TestSupport.h"
#include "ZrFlipView/ZrFlipView.h"

namespace {

using zrtest::LogCapture;
using zrtest::ScopedMachine;

// Gives the pointer as 0x and sixteen zero-padded hex digits, so 0x1234 becomes
// 0x0000000000001234. The release test searches the log for this exact text. The result takes 18
// characters plus the terminator, which fits the 32-byte buffer.
std::string addressOf(const void* object) {
    char address[32];
    std::snprintf(address, sizeof address, "0x%016llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(object)));
    return address;
}

// The tests work on process-wide state: the shared AppManager, the main bundle path, the main
// queue and the static CPU sample. SetUp and TearDown both reset parts of it, so that a test
// neither inherits a window or a queued block nor leaves one behind.
class DetailWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The tiles' images come from the program's bundle.
        NSBundle::setMainBundlePath(zrtest::binaryDir() + "/bin/Velmora Menu.app");
        CPU::forgetPreviousSample();
        // Runs whatever an earlier test left queued now, so it cannot fire in the middle of this
        // test's own drains.
        DispatchQueue::drainMainQueue();
    }
    void TearDown() override {
        // The shared status manager outlives the test, so its window controller is dropped first
        // and the queue drained second. A test that ends with performClose() also relies on this
        // drain to finish the release.
        AppManager::shared()->status()->setDetailWc(nullptr);
        DispatchQueue::drainMainQueue();
        CPU::forgetPreviousSample();
        NSBundle::setMainBundlePath(std::nullopt);
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the simulated machine
    // is in place for the whole test, cleanup included.
    ScopedMachine machine_{"laptop"};
};

TEST_F(DetailWindow, ATitledResizableWindowWithASeeThroughTitleBar) {
    // The window handed in is 50 x 50 at (5, 5) with no style mask given, so the style, size and
    // position expected below have to come from the controller.
    auto wc = HardwareDetailWindowController::create(NSWindow::create({{5, 5}, {50, 50}}));
    const auto& window = wc->window();
    ASSERT_TRUE(window);
    // 0x800F is titled, closable, miniaturizable and resizable (0xF) plus full-size content view
    // (0x8000), which lets the content run under the transparent title bar.
    EXPECT_EQ(window->styleMask(), 0x800Fu);
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_EQ(window->titlebarSeparatorStyle(), NSTitlebarSeparatorStyle::none);
    EXPECT_EQ(window->titleVisibility(), NSWindowTitleVisibility::hidden);
    EXPECT_EQ(window->backgroundColor()->CGColor().alpha, 0);
    EXPECT_FALSE(window->isOpaque());
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_EQ(window->minSize().width, 400);
    EXPECT_EQ(window->minSize().height, 300);
    EXPECT_EQ(window->contentViewController(), wc->vc());
    EXPECT_EQ(window->windowController(), wc);
    // The delegate is held weakly and has to be locked first. The cast compares both sides as
    // NSWindowDelegate pointers, since a base subobject may sit at another address than the
    // controller itself.
    EXPECT_EQ(window->delegate().lock().get(), static_cast<NSWindowDelegate*>(wc.get()));
    EXPECT_EQ(window->frame().size.width, 400);
    EXPECT_EQ(window->frame().size.height, 300);
    // Centred as center() places a window of that size.
    auto reference = NSWindow::create({{0, 0}, {400, 300}}, 0x800F);
    // The expected origin is taken from center() on an equal window instead of fixed numbers, so
    // the check does not depend on the screen's size.
    reference->center();
    EXPECT_EQ(window->frame().origin.x, reference->frame().origin.x);
    EXPECT_EQ(window->frame().origin.y, reference->frame().origin.y);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(DetailWindow, TheBackdropAndThePagesFillTheContent) {
    auto wc = HardwareDetailWindowController::create();
    auto vc = wc->vc();
    const auto& view = vc->view();
    ASSERT_TRUE(std::dynamic_pointer_cast<ZrFlipView>(view));
    // Subviews run from back to front, so the backdrop must come first or it would cover the
    // pages. Comparing whole vectors also fails on an extra or missing subview.
    const std::vector<std::shared_ptr<NSView>> order{vc->bgView(), vc->cpuView(), vc->gpuView(), vc->ramView()};
    EXPECT_EQ(view->subviews(), order);
    struct Case {
        CGSize size;
    } cases[] = {{{400, 300}}, {{640, 480}}, {{1000, 320}}};
    // The sizes start at the minimum, grow both ways, then widen to 1000 while the height drops
    // from 480 to 320, so a layout that can only grow would fail.
    for (const auto& c : cases) {
        wc->window()->setContentSize(c.size);
        wc->window()->displayIfNeeded();
        for (const auto& v : order) {
            EXPECT_TRUE(CGRectEqualToRect(v->frame(), CGRect{{0, 0}, c.size})) << v->className() << " " << c.size.width;
        }
    }
}

TEST_F(DetailWindow, EveryUpdateRefreshesAllPagesShownOrNot) {
    auto wc = HardwareDetailWindowController::create();
    auto vc = wc->vc();
    const auto& hardware = AppManager::shared()->hardware();
    // Nothing until the first update.
    EXPECT_EQ(vc->cpuView()->cpu(), nullptr);
    EXPECT_EQ(vc->gpuView()->gpu(), nullptr);
    EXPECT_EQ(vc->ramView()->ram(), nullptr);
    // Two pages are hidden and the memory page is left showing, so one notification covers both
    // states.
    vc->cpuView()->setHidden(true);
    vc->gpuView()->setHidden(true);
    // The readers are filled before the notification is posted. Posting calls the observers
    // synchronously, so the pages can be checked straight afterwards without draining the queue.
    hardware->cpu()->update();
    hardware->cpu()->publish();
    hardware->ram()->reload();
    hardware->ram()->publish();
    NSNotificationCenter::defaultCenter()->postNotificationName(NotificationNameHardwareInfoUpdate, Any(hardware));
    EXPECT_EQ(vc->cpuView()->cpu(), hardware->cpu());
    EXPECT_EQ(vc->gpuView()->gpu(), hardware->gpu());
    EXPECT_EQ(vc->ramView()->ram(), hardware->ram());
    // The hidden processor page took the reader over.
    EXPECT_EQ(vc->cpuView()->title(), "CPU (" + hardware->cpu()->name() + ")");
    // Counts are compared with the reader's own history, not with a number, because the shared
    // reader can carry samples over from earlier tests.
    EXPECT_EQ(vc->cpuView()->chartView()->records().size(), hardware->cpu()->records().size());
    EXPECT_EQ(vc->ramView()->chartView()->levels().size(), hardware->ram()->useRecords().size());
    // Each update refreshes again, with no object filter.
    hardware->cpu()->update();
    hardware->cpu()->publish();
    NSNotificationCenter::defaultCenter()->postNotificationName(NotificationNameHardwareInfoUpdate, {});
    EXPECT_EQ(vc->cpuView()->chartView()->records().size(), hardware->cpu()->records().size());
}

TEST_F(DetailWindow, TheClickedTilesPageShowsAndTheOthersHide) {
    auto wc = HardwareDetailWindowController::create();
    auto vc = wc->vc();
    // A null page means that no page belongs to the tile, so all three must be hidden. The last
    // case returns to the processor after four such tiles, which shows that a hidden page comes
    // back.
    struct Case {
        const char* tile;
        std::shared_ptr<HardwareBoxView> box;
        std::shared_ptr<NSView> page;
    } cases[] = {
        {"processor", HardwareBoxView::create<CpuView>(), vc->cpuView()},
        {"memory", HardwareBoxView::create<RamView>(), vc->ramView()},
        {"graphics", HardwareBoxView::create<GpuView>(), vc->gpuView()},
        {"disk", HardwareBoxView::create<DiskView>(), nullptr},
        {"network", HardwareBoxView::create<NetworkView>(), nullptr},
        {"plain card", HardwareBoxView::create(), nullptr},
        {"none", nullptr, nullptr},
        {"processor again", HardwareBoxView::create<CpuView>(), vc->cpuView()},
    };
    const auto& hardware = AppManager::shared()->hardware();
    for (const auto& c : cases) {
        // Cleared on each round, so that finding the readers set again afterwards proves show()
        // did it and not an earlier case.
        vc->cpuView()->setCpu(nullptr);
        vc->ramView()->setRam(nullptr);
        vc->show(c.box);
        for (const auto& page : std::vector<std::shared_ptr<NSView>>{vc->cpuView(), vc->gpuView(), vc->ramView()})
            EXPECT_EQ(page->isHidden(), page != c.page) << c.tile << " " << page->className();
        // The backdrop always shows; every page was refreshed.
        EXPECT_FALSE(vc->bgView()->isHidden()) << c.tile;
        EXPECT_EQ(vc->cpuView()->cpu(), hardware->cpu()) << c.tile;
        EXPECT_EQ(vc->ramView()->ram(), hardware->ram()) << c.tile;
    }
}

TEST_F(DetailWindow, MoreButtonsShareOneWindowWhileItIsOpen) {
    const auto& status = AppManager::shared()->status();
    // A controller left in the shared manager would be reused by showDetail(), and the test would
    // then not see the first click create one.
    ASSERT_EQ(status->detailWc(), nullptr);
    auto cpuTile = HardwareBoxView::create<CpuView>();
    auto ramTile = HardwareBoxView::create<RamView>();
    status->showDetail(cpuTile);
    // This copy is a strong reference. It lets the later click be compared by identity, but it
    // must be reset before the release can be observed.
    auto first = status->detailWc();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->window()->isVisible());
    EXPECT_TRUE(first->window()->isKeyWindow());
    EXPECT_FALSE(first->vc()->cpuView()->isHidden());
    EXPECT_TRUE(first->vc()->ramView()->isHidden());
    // The memory tile's click switches the page in the same window.
    status->showDetail(ramTile);
    EXPECT_EQ(status->detailWc(), first);
    EXPECT_TRUE(first->vc()->cpuView()->isHidden());
    EXPECT_FALSE(first->vc()->ramView()->isHidden());
    EXPECT_TRUE(first->window()->isVisible());
    // Closed, the next click builds a new one.
    std::weak_ptr<HardwareDetailWindowController> weak = first;
    // Three things must happen before the weak pointer expires: the close, the reset of the test's
    // own reference, and the drain that runs the deferred release.
    first->window()->performClose();
    first.reset();
    DispatchQueue::drainMainQueue();
    EXPECT_TRUE(weak.expired());
    // With no controller held, showDetail() has to build one and select the memory page in the
    // same call.
    status->showDetail(ramTile);
    ASSERT_TRUE(status->detailWc());
    EXPECT_FALSE(status->detailWc()->vc()->ramView()->isHidden());
    status->detailWc()->window()->performClose();
}

TEST_F(DetailWindow, ClosingReleasesTheControllerOnTheMainQueueAndTheNextIsNew) {
    // Capturing starts before the controller exists and lasts past its release, so both deinit
    // lines fall inside it.
    LogCapture log;
    const auto& status = AppManager::shared()->status();
    status->setDetailWc(HardwareDetailWindowController::create());
    // Only weak references are kept, so the test itself does not prolong any of the three
    // lifetimes it measures.
    std::weak_ptr<HardwareDetailWindowController> first = status->detailWc();
    std::weak_ptr<HardwareDetailViewController> firstVc = status->detailWc()->vc();
    std::weak_ptr<NSWindow> firstWindow = status->detailWc()->window();
    // The addresses are recorded while the objects are alive, as they cannot be obtained from
    // expired pointers when the log is searched.
    const std::string address = addressOf(first.lock().get());
    const std::string vcAddress = addressOf(firstVc.lock().get());
    // Shown first, so that the later check for an invisible window reflects the close and not a
    // window that never appeared.
    status->detailWc()->window()->orderFront();
    status->detailWc()->window()->performClose();
    // The status manager let go at once; the controller lives until the
    // main queue runs.
    EXPECT_EQ(status->detailWc(), nullptr);
    // Neither the test nor the status manager owns the controller here, so it is pending work on
    // the main queue that keeps it alive. The next line depends on this when it dereferences the
    // locked window.
    EXPECT_FALSE(first.expired());
    EXPECT_FALSE(firstWindow.lock()->isVisible());
    // No deinit line may appear before the drain, which rules out a release from inside the close
    // call.
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("deinit"), std::string::npos) << line;
    DispatchQueue::drainMainQueue();
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(firstVc.expired());
    EXPECT_TRUE(firstWindow.expired());
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HardwareDetailWindowController [" + address + "] deinit"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HardwareDetailViewController [" + vcAddress + "] deinit"),
              lines.end());
    // An update after the release reaches nobody.
    NSNotificationCenter::defaultCenter()->postNotificationName(NotificationNameHardwareInfoUpdate, {});

    // The next one is a new window, 400 x 300 and centred again.
    status->setDetailWc(HardwareDetailWindowController::create());
    const auto& window = status->detailWc()->window();
    EXPECT_EQ(window->frame().size.width, 400);
    EXPECT_EQ(window->frame().size.height, 300);
    auto reference = NSWindow::create({{0, 0}, {400, 300}}, 0x800F);
    reference->center();
    EXPECT_EQ(window->frame().origin.x, reference->frame().origin.x);
}

TEST_F(DetailWindow, ClosingAControllerTheStatusManagerDoesNotHoldLeavesItToItsOwner) {
    // Closing a controller the status manager does not hold changes nothing
    // there and still releases nothing early.
    auto wc = HardwareDetailWindowController::create();
    std::weak_ptr<HardwareDetailWindowController> weak = wc;
    wc->window()->close();
    EXPECT_EQ(AppManager::shared()->status()->detailWc(), nullptr);
    // Drained first, so that any reference the close queued is gone and wc is the last owner. That
    // is why the reset below destroys the controller at once, with no second drain.
    DispatchQueue::drainMainQueue();
    EXPECT_FALSE(weak.expired());
    wc.reset();
    EXPECT_TRUE(weak.expired());
}

}  // namespace

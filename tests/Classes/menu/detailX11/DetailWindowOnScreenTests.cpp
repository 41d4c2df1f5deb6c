// The hardware detail window as the X server shows it: it opens centred at
// 400 x 300 with the window manager told its minimum size, grows with its
// pages filling it, shows each page, and closes, after which its
// controller goes.

#include "AppKitWindows/WindowSystemTesting.h"

#include <cmath>
#include <memory>
#include <string>

#include "AppManager/AppManager.h"
#include "Dispatch/DispatchQueue.h"
#include "HardwareManager/HardwareManager.h"
#include "Foundation/NSBundle.h"
#include "menu/controller/HardwareDetailWindowController.h"
#include "menu/view/CpuView.h"
#include "menu/view/GpuView.h"
#include "menu/view/RamView.h"
#include "Support/Drawing/ImageTesting.h"
#include "Support/MachineFixture.h"
#include "Support/TestSupport.h"

namespace x11test {
namespace {

class DetailWindowOnScreen : public WindowSystemTest {
protected:
    void SetUp() override {
        setUpUnder(windowManager());
        if (IsSkipped() || HasFatalFailure()) return;
        // The tiles' images come from the program's bundle.
        NSBundle::setMainBundlePath(zrtest::binaryDir() + "/bin/Velmora Menu.app");
        CPU::forgetPreviousSample();
        feedReaders();
    }
    void TearDown() override {
        if (cpuTile_) cpuTile_->setMoreHandler(nullptr);
        AppManager::shared()->status()->setDetailWc(nullptr);
        DispatchQueue::drainMainQueue();
        CPU::forgetPreviousSample();
        NSBundle::setMainBundlePath(std::nullopt);
        WindowSystemTest::TearDown();
    }

    // The window manager the test runs under.
    virtual zrtest::WindowManager windowManager() const { return zrtest::WindowManager::none; }

    // The window opened from the processor tile's more button, as the
    // panel wires it, once the server shows it.
    std::shared_ptr<NSWindow> openFromProcessorTile() {
        const auto& status = AppManager::shared()->status();
        cpuTile_ = HardwareBoxView::create<CpuView>();
        cpuTile_->setMoreHandler([status](const std::shared_ptr<HardwareBaseView>& tile) { status->showDetail(tile); });
        const auto& more = cpuTile_->moreBtn();
        if (!more->sendActionTo(more->action(), more->target()) || !status->detailWc()) return nullptr;
        return status->detailWc()->window();
    }

    // Twelve samples of a machine whose load rises and falls, so the
    // charts have a shape.
    void feedReaders() {
        const auto& hardware = AppManager::shared()->hardware();
        long user = 100, system = 50, idle = 800, busy = 0;
        for (int i = 0; i < 12; ++i) {
            const long u = 10 + (i * 7) % 40, s = 5 + (i * 3) % 20;
            user += u;
            system += s;
            idle += 100 - u - s;
            machine_.write("/proc/stat", "cpu0 " + std::to_string(user) + " 0 " + std::to_string(system) + " " +
                                             std::to_string(idle) + " 0 0 0 0\n");
            busy = (busy + 17) % 90;
            machine_.write("/sys/class/drm/card0/device/gpu_busy_percent", std::to_string(busy) + "\n");
            hardware->cpu()->update();
            hardware->cpu()->publish();
            hardware->gpu()->update();
            hardware->gpu()->publish();
            hardware->ram()->reload();
            hardware->ram()->publish();
        }
    }

    zrtest::ScopedMachine machine_{"laptop"};
    std::shared_ptr<HardwareBaseView> cpuTile_;
};

TEST_F(DetailWindowOnScreen, OpensGrowsShowsEachPageAndCloses) {
    const auto& status = AppManager::shared()->status();
    ASSERT_EQ(status->detailWc(), nullptr);
    // The processor tile's more button opens the window, as the panel wires it.
    auto cpuTile = HardwareBoxView::create<CpuView>();
    cpuTile->setMoreHandler([&](const std::shared_ptr<HardwareBaseView>& tile) { status->showDetail(tile); });
    const auto& more = cpuTile->moreBtn();
    ASSERT_TRUE(more->sendActionTo(more->action(), more->target()));
    ASSERT_TRUE(status->detailWc());
    std::weak_ptr<HardwareDetailWindowController> controller = status->detailWc();
    auto window = status->detailWc()->window();
    auto vc = status->detailWc()->vc();
    EXPECT_FALSE(vc->cpuView()->isHidden());
    ASSERT_TRUE(waitFor([&] { return viewable(xid(window)); }));
    settle();

    // Centred at 400 x 300 points; the window manager is told the minimum.
    X11Rect r = rootRect(xid(window));
    X11Rect expected = x().geometry().pixelsFromPoints(window->frame());
    EXPECT_EQ(r.width, expected.width);
    EXPECT_EQ(r.height, expected.height);
    EXPECT_EQ(window->frame().size.width, 400);
    EXPECT_EQ(window->frame().size.height, 300);
    XSizeHints hints{};
    long supplied = 0;
    XGetWMNormalHints(dpy(), xid(window), &hints, &supplied);
    EXPECT_TRUE(hints.flags & PMinSize);
    X11Rect min = x().geometry().pixelsFromPoints({{0, 0}, {400, 300}});
    EXPECT_EQ(hints.min_width, min.width);
    EXPECT_EQ(hints.min_height, min.height);

    // Each page, from a click on its tile's more button.
    struct Page {
        const char* name;
        std::shared_ptr<HardwareBaseView> tile;
        std::shared_ptr<HardwareDetailBaseView> view;
    } pages[] = {{"cpu", cpuTile, vc->cpuView()},
                 {"gpu", HardwareBoxView::create<GpuView>(), vc->gpuView()},
                 {"ram", HardwareBoxView::create<RamView>(), vc->ramView()}};
    for (const Page& page : pages)
        page.tile->setMoreHandler([&](const std::shared_ptr<HardwareBaseView>& tile) { status->showDetail(tile); });
    for (const char* look : {"light", "dark"}) {
        window->setAppearance(NSAppearance::appearanceNamed(std::string(look) == "dark" ? NSAppearanceNameDarkAqua
                                                                                       : NSAppearanceNameAqua));
        for (const Page& page : pages) {
            ASSERT_TRUE(page.tile->moreBtn()->sendActionTo(page.tile->moreBtn()->action(), page.tile->moreBtn()->target()))
                << page.name;
            EXPECT_EQ(status->detailWc(), controller.lock()) << page.name;
            for (const Page& other : pages) EXPECT_EQ(other.view->isHidden(), other.view != page.view) << page.name;
            window->displayIfNeeded();
            settle();
            ASSERT_TRUE(zrtest::saveWindowPNG(dpy(), xid(window), std::string("detail-page-") + page.name + "-" + look));
            EXPECT_FALSE(page.view->titleLabel()->stringValue().empty()) << page.name;
            // The page's chart shows in the window: its faint background
            // differs from the backdrop around it.
            auto image = zrtest::captureWindow(dpy(), xid(window));
            ASSERT_TRUE(image);
            const CGFloat scale = window->backingScaleFactor();
            zrtest::Pixel outside = zrtest::pixelAt(image, static_cast<int>(8 * scale), static_cast<int>(150 * scale));
            zrtest::Pixel inside = zrtest::pixelAt(image, static_cast<int>(100 * scale), static_cast<int>(150 * scale));
            EXPECT_NE(outside.r, inside.r) << page.name << " " << look;
        }
    }

    // The user makes it larger: the backdrop and the pages fill it.
    XResizeWindow(client->display(), xid(window), static_cast<unsigned>(min.width * 3 / 2),
                  static_cast<unsigned>(min.height * 3 / 2));
    client->sync();
    ASSERT_TRUE(waitFor([&] { return window->frame().size.width == 600; }));
    window->displayIfNeeded();
    settle();
    EXPECT_EQ(window->frame().size.height, 450);
    for (const auto& v : vc->view()->subviews())
        EXPECT_TRUE(CGRectEqualToRect(v->frame(), CGRect{{0, 0}, {600, 450}})) << v->className();
    ASSERT_TRUE(zrtest::saveWindowPNG(dpy(), xid(window), "detail-page-ram-large"));

    // Closed as the window manager asks on behalf of the user: gone from the
    // screen, the status manager lets go at once, the controller afterwards.
    ::Window closed = xid(window);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = closed;
    ev.xclient.message_type = XInternAtom(client->display(), "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(client->display(), "WM_DELETE_WINDOW", False));
    XSendEvent(client->display(), closed, False, NoEventMask, &ev);
    client->sync();
    ASSERT_TRUE(waitFor([&] { return status->detailWc() == nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !viewable(closed); }));
    window.reset();
    vc.reset();
    for (auto& page : pages) page.tile->setMoreHandler(nullptr);
    ASSERT_TRUE(waitFor([&] { return controller.expired(); }));
}

class DetailWindowUnderWindowManager : public DetailWindowOnScreen,
                                       public testing::WithParamInterface<zrtest::WindowManager> {
protected:
    zrtest::WindowManager windowManager() const override { return GetParam(); }
};

TEST_P(DetailWindowUnderWindowManager, MovesWhenDraggedByItsTitleButNotByAButton) {
    auto window = openFromProcessorTile();
    ASSERT_TRUE(window);
    auto placed = [&] {
        return viewable(xid(window)) && rootRect(xid(window)) == x().geometry().pixelsFromPoints(window->frame());
    };
    ASSERT_TRUE(waitFor(placed));
    settle();
    const auto& title = AppManager::shared()->status()->detailWc()->vc()->cpuView()->titleLabel();
    ASSERT_EQ(title->stringValue().rfind("CPU (", 0), 0u) << title->stringValue();

    // Dragged by the words of its title, the window follows the pointer.
    X11Rect before = rootRect(xid(window));
    CGPoint origin = window->frame().origin;
    auto [tx, ty] = rootCentre(title);
    drag(tx, ty, 60, 40);
    ASSERT_TRUE(waitFor([&] { return std::abs(window->frame().origin.x - (origin.x + 60)) <= 1; }))
        << window->frame().origin.x;
    EXPECT_NEAR(window->frame().origin.y, origin.y - 40, 1);
    ASSERT_TRUE(waitFor(placed));
    EXPECT_EQ(rootRect(xid(window)).x, before.x + 60);
    EXPECT_EQ(rootRect(xid(window)).y, before.y + 40);

    // A drag that starts on a button of its title area leaves it in place.
    auto button = window->standardWindowButton(NSWindowButton::zoomButton);
    ASSERT_TRUE(button);
    X11Rect at = rootRect(xid(window));
    auto [bx, by] = rootCentre(button);
    drag(bx, by, 60, 40);
    settle();
    EXPECT_EQ(rootRect(xid(window)), at);
    EXPECT_TRUE(viewable(xid(window)));
}

INSTANTIATE_TEST_SUITE_P(Desktops, DetailWindowUnderWindowManager,
                         testing::Values(zrtest::WindowManager::xfwm4, zrtest::WindowManager::openbox),
                         [](const testing::TestParamInfo<zrtest::WindowManager>& info) {
                             return std::string(zrtest::windowManagerName(info.param));
                         });

}  // namespace
}  // namespace x11test

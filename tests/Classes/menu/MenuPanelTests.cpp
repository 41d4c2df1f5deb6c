// The menu panel: its grid of tiles, the refresh on every sampler update,
// the hover reports and the boxes behind the panel that answer them, the
// tiles' more buttons, the panel's placement and attributes, and when a
// mouse-down closes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AnimationTesting.h"
#include "AppKit/NSAppearance.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSScreen.h"
#include "AppManager/AppManager.h"
#include "AppManager/NotificationNames.h"
#include "Dispatch/DispatchQueue.h"
#include "NSObject/Notifications.h"
#include "PanelTestSupport.h"
#include "menu/view/BatteryView.h"
#include "menu/view/CpuView.h"
#include "menu/view/DiskView.h"
#include "menu/view/FanView.h"
#include "menu/view/GpuView.h"
#include "menu/view/HealthView.h"
#include "menu/view/NetworkView.h"
#include "menu/view/RamView.h"
#include "menu/controller/MenuPanelPlacement.h"
#include "menu/controller/HardwareDetailViewController.h"
#include "menu/controller/HardwareDetailWindowController.h"
#include "menu/controller/MenuViewController.h"
#include "menu/controller/StatusManager.h"

namespace {

using MenuPanel = paneltest::ProgramBundle;

// One expected tile. The name only labels failures, and the position in the list is the index that
// tiles(), box(i) and the hover reports share. The columns come from a width of 450 with 15 at
// either side: a full tile is 420 wide, and two half tiles make 206 + 8 + 206 = 420. Rows sit 8
// apart, as 10 + 110 + 8 = 128 for the second.
struct TileFrame {
    const char* name;
    // Counted from the top left, because both content views are flipped: a larger y is further
    // down.
    CGRect frame;
};
// Index order: health 0 ... bar 8.
const std::vector<TileFrame> kTileFrames = {
    {"health", {{15, 10}, {420, 110}}},  {"cpu", {{15, 128}, {206, 94}}},      {"gpu", {{229, 128}, {206, 94}}},
    {"disk", {{15, 230}, {206, 94}}},    {"ram", {{229, 230}, {206, 94}}},     {"network", {{15, 332}, {206, 94}}},
    {"fan", {{229, 332}, {206, 94}}},    {"battery", {{15, 434}, {420, 110}}}, {"bar", {{15, 552}, {420, 40}}},
};

// Gives a controller whose tiles are filled and placed. Loading the view already runs one refresh,
// so the tiles hold their readers. No window drives a layout pass here, so viewDidLayout is called
// by hand before a test reads frames.
std::shared_ptr<MenuViewController> loadedController() {
    auto controller = BaseViewController::create<MenuViewController>();
    controller->loadViewIfNeeded();
    controller->viewDidLayout();
    return controller;
}

// Pins the view tree from the outside in: the root view holds only the container, the content view
// covers the same bounds, and the tiles hang directly under the content view.
TEST_F(MenuPanel, NineTilesInTheirFramesAndOrderOnADarkRoundedView) {
    auto controller = loadedController();
    const auto& view = controller->view();
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRect{{0, 0}, {450, 600}}));
    EXPECT_TRUE(view->isFlipped());
    ASSERT_TRUE(view->appearance());
    EXPECT_EQ(view->appearance()->name(), NSAppearanceNameDarkAqua);
    ASSERT_TRUE(view->layer());
    EXPECT_EQ(view->layer()->cornerRadius(), 15);
    // Comparing the whole list also fails when a second view is added beside the container.
    EXPECT_EQ(view->subviews(), std::vector<std::shared_ptr<NSView>>{controller->containerView()});
    EXPECT_TRUE(CGRectEqualToRect(controller->containerView()->frame(), view->bounds()));
    EXPECT_TRUE(CGRectEqualToRect(controller->contentView()->frame(), view->bounds()));

    auto tiles = controller->tiles();
    // The trace names the tile, so a failure at index 4 reads as "ram" instead of a bare number.
    for (int i = 0; i < kMenuTileCount; ++i) {
        SCOPED_TRACE(kTileFrames[static_cast<std::size_t>(i)].name);
        EXPECT_TRUE(CGRectEqualToRect(tiles[static_cast<std::size_t>(i)]->frame(),
                                      kTileFrames[static_cast<std::size_t>(i)].frame));
        EXPECT_EQ(tiles[static_cast<std::size_t>(i)]->superview(), controller->contentView());
    }
    // Added health, cpu, gpu, memory, disk, network, fans, battery, bar.
    std::vector<std::shared_ptr<NSView>> added = {controller->healthView(),  controller->cpuView(),
                                                  controller->gpuView(),     controller->ramView(),
                                                  controller->diskView(),    controller->networkView(),
                                                  controller->fanView(),     controller->batteryView(),
                                                  controller->barView()};
    // Drawing order differs from index order in one place: memory is added before disk, although
    // disk has index 3 and memory index 4. Code that takes a subview's position for a tile index
    // would swap these two.
    EXPECT_EQ(controller->contentView()->subviews(), added);
}

// The boxes repeat the tiles' frames in a window of the same size, so box i lies exactly behind
// tile i once both windows share a frame. A change to the tile layout has to be made in both
// places.
TEST_F(MenuPanel, TheBackgroundBoxesLieUnderTheTiles) {
    auto window = BackgroundWindow::create();
    EXPECT_TRUE(CGRectEqualToRect(window->frame(), CGRect{{0, 0}, {450, 600}}));
    EXPECT_EQ(window->styleMask(), NSWindowStyleMaskBorderless);
    ASSERT_EQ(window->contentView()->subviews().size(), 9u);
    EXPECT_TRUE(window->contentView()->isFlipped());
    for (int i = 0; i < kMenuTileCount; ++i) {
        SCOPED_TRACE(kTileFrames[static_cast<std::size_t>(i)].name);
        // Unlike the tiles, the boxes are added in index order, so subview i is box i throughout.
        EXPECT_EQ(window->contentView()->subviews()[static_cast<std::size_t>(i)], window->box(i));
        EXPECT_TRUE(CGRectEqualToRect(window->box(i)->frame(), kTileFrames[static_cast<std::size_t>(i)].frame));
    }
    // The named accessors count from one and box(i) counts from zero, so box1 is index 0 and box9
    // is index 8.
    EXPECT_EQ(window->box1(), window->box(0));
    EXPECT_EQ(window->box9(), window->box(8));
}

// Counts refreshes through the virtual call and still passes them on, so the tiles are filled as
// usual.
class CountingMenuViewController final : public MenuViewController {
public:
    std::string className() const override { return "CountingMenuViewController"; }
    void refresh() override {
        ++refreshes;
        MenuViewController::refresh();
    }
    int refreshes = 0;
};

// Follows the count: 1 after loading, 2 after appearing, then one for each of three updates, which
// makes 5. An observer registered twice would reach 8.
TEST_F(MenuPanel, EveryUpdateRefreshesExactlyOnceUntilTheControllerGoes) {
    auto controller = BaseViewController::create<CountingMenuViewController>();
    controller->loadViewIfNeeded();
    EXPECT_EQ(controller->refreshes, 1);  // on load
    controller->viewWillAppear();
    EXPECT_EQ(controller->refreshes, 2);
    auto centre = NSNotificationCenter::defaultCenter();
    // A plain object acts as the sender, so the refresh must not depend on who posted the update.
    auto sampler = std::make_shared<NSObject>();
    for (int i = 0; i < 3; ++i) centre->postNotificationName(NotificationNameHardwareInfoUpdate, Any(sampler));
    EXPECT_EQ(controller->refreshes, 5);
    // The test holds the only strong reference it knows of. If the registration with the centre
    // kept another, the controller would outlive its panel and go on refreshing unseen tiles.
    std::weak_ptr<CountingMenuViewController> gone = controller;
    controller.reset();
    EXPECT_TRUE(gone.expired());
    // Nothing is expected of this post except that it returns: a handler left behind would run on
    // a destroyed controller.
    centre->postNotificationName(NotificationNameHardwareInfoUpdate, Any(sampler));
}

// Hover reports as the default centre carries them.
struct HoverSpy {
    // The callback captures this, so a spy has to stay where it was built and must not be copied.
    // The assertions inside return from the callback alone: a malformed report is marked as a
    // failure and not recorded, and the test goes on.
    HoverSpy() {
        zr::addNotification(observer, NotificationNameMenuBoxHoverChanged, {}, [this](const NSNotificationPtr& n) {
            const auto* info = n->userInfo().asDictionary();
            ASSERT_TRUE(info);
            ASSERT_TRUE(info->at("index").asInteger());
            ASSERT_TRUE(info->at("hover").asBool());
            reports.emplace_back(*info->at("index").asInteger(), *info->at("hover").asBool());
            objects.push_back(n->object().asObject());
        });
    }
    // Must run before the members go, as a later report would otherwise write into destroyed
    // vectors.
    ~HoverSpy() { zr::removeAllNotifications(observer); }
    // The key under which the callback is registered and removed. Member initialisers run before
    // the constructor's body, so it exists by the time it is needed.
    std::shared_ptr<NSObject> observer = std::make_shared<NSObject>();
    // Index and hover state in order of arrival. Entry i here and entry i of objects come from the
    // same notification.
    std::vector<std::pair<std::int64_t, bool>> reports;
    std::vector<std::shared_ptr<NSObject>> objects;
};

// Nine tiles with an enter and a leave each give 18 reports. Tile i owns entries 2i and 2i + 1, so
// tile 4 is checked at 8 and 9.
TEST_F(MenuPanel, EachTileReportsItsIndexAndHoverWithTheControllerAsObject) {
    auto controller = loadedController();
    HoverSpy spy;
    auto tiles = controller->tiles();
    for (int i = 0; i < kMenuTileCount; ++i) {
        // Calls the hover handler directly, so no pointer, window or tracking area takes part.
        tiles[static_cast<std::size_t>(i)]->mouseHover(true);
        tiles[static_cast<std::size_t>(i)]->mouseHover(false);
    }
    ASSERT_EQ(spy.reports.size(), 18u);
    for (int i = 0; i < kMenuTileCount; ++i) {
        EXPECT_EQ(spy.reports[static_cast<std::size_t>(2 * i)], (std::pair<std::int64_t, bool>{i, true}));
        EXPECT_EQ(spy.reports[static_cast<std::size_t>(2 * i + 1)], (std::pair<std::int64_t, bool>{i, false}));
    }
    for (const auto& object : spy.objects) EXPECT_EQ(object, controller);
}

// The colour a box's hover fade ends on (its model value).
std::optional<CGColor> boxColour(BackgroundWindow& window, int index) {
    // No value means that no colour was ever set, which differs from a box that faded out and has
    // a colour of alpha 0. The layer's model value already holds the end colour while the fade
    // runs, so callers need not wait for it.
    auto layer = window.box(index)->contentView()->layer();
    if (!layer || !layer->backgroundColor()) return std::nullopt;
    return *layer->backgroundColor();
}

// The window and the controller are never introduced to each other here; only the notification
// centre joins them. The test's name counts boxes from one, so two and three are indexes 1 and 2.
TEST_F(MenuPanel, MovingFromProcessorToGraphicsFadesBoxTwoOutAndBoxThreeIn) {
    // Time moves only when the clock is advanced, which this test never does. The 0.6 second fade
    // is therefore still attached to the layer when it is looked up below.
    ScopedManualClock clock;
    // Has to exist before the first hover, since a report is not kept for listeners that arrive
    // later.
    auto window = BackgroundWindow::create();
    auto controller = loadedController();
    HoverSpy spy;
    controller->cpuView()->mouseHover(true);
    controller->cpuView()->mouseHover(false);
    controller->gpuView()->mouseHover(true);
    EXPECT_EQ(spy.reports, (std::vector<std::pair<std::int64_t, bool>>{{1, true}, {1, false}, {2, true}}));
    ASSERT_TRUE(boxColour(*window, 1));
    // The processor box was lit and then cleared, so it keeps a colour with alpha 0 instead of
    // going back to none.
    EXPECT_EQ(boxColour(*window, 1)->alpha, 0);
    ASSERT_TRUE(boxColour(*window, 2));
    EXPECT_NEAR(boxColour(*window, 2)->alpha, 0.2, 1e-9);
    auto layer = window->box(2)->contentView()->layer();
    ASSERT_TRUE(layer->animationForKey("backgroundColor"));
    EXPECT_DOUBLE_EQ(layer->animationForKey("backgroundColor")->duration(), 0.6);
    EXPECT_FALSE(boxColour(*window, 0));  // never touched
}

// Each entry breaks one thing: the dictionary itself, a missing key, an index just past either end
// of 0 to 8, or text that is no number. None of them may colour a box or stop the run.
TEST_F(MenuPanel, HoverReportsThatCannotBeReadAreIgnored) {
    auto window = BackgroundWindow::create();
    auto centre = NSNotificationCenter::defaultCenter();
    const std::vector<std::pair<const char*, Any>> junk = {
        {"no user info", Any()},
        {"not a dictionary", Any(Any::Array{Any(1), Any(true)})},
        {"no index", Any(AnyDictionary{{"hover", Any(true)}})},
        {"no hover", Any(AnyDictionary{{"index", Any(3)}})},
        {"index 9", Any(AnyDictionary{{"index", Any(9)}, {"hover", Any(true)}})},
        {"index -1", Any(AnyDictionary{{"index", Any(-1)}, {"hover", Any(true)}})},
        {"index not a number", Any(AnyDictionary{{"index", Any("three")}, {"hover", Any(true)}})},
    };
    for (const auto& [name, info] : junk) centre->postNotificationName(NotificationNameMenuBoxHoverChanged, {}, info);
    // Looks at every box, as a bad index could just as well light the wrong one.
    for (int i = 0; i < kMenuTileCount; ++i) EXPECT_FALSE(boxColour(*window, i)) << i;
    // Lenient readings count: a text index and a numeric flag.
    centre->postNotificationName(NotificationNameMenuBoxHoverChanged, {},
                                 Any(AnyDictionary{{"index", Any("8")}, {"hover", Any(1)}}));
    // The text "8" is read as index 8, the last valid one, and the number 1 as true. The post
    // names no sender, so the boxes answer reports whoever sends them.
    ASSERT_TRUE(boxColour(*window, 8));
    EXPECT_NEAR(boxColour(*window, 8)->alpha, 0.2, 1e-9);
}

// Clicks the tiles in two groups, so that each count can be tied to one kind of tile: first those
// that must not open a detail window, then those that share one.
TEST_F(MenuPanel, MoreButtonsOpenTheDetailOrAskForTheDiskAnalysis) {
    // Has to be in place before the first click, so that the request to the main application is
    // recorded here.
    paneltest::RecordingWorkspace workspace;
    const auto& status = AppManager::shared()->status();
    // The manager is shared by the whole test program. A detail window left over from elsewhere
    // would make the later checks say nothing about these clicks.
    ASSERT_EQ(status->detailWc(), nullptr);
    auto controller = loadedController();
    // The disk tile asks the main application; the network, fan and battery
    // tiles have nothing to show.
    for (const std::shared_ptr<HardwareBaseView>& tile : std::initializer_list<std::shared_ptr<HardwareBaseView>>{
             controller->diskView(), controller->networkView(), controller->fanView(), controller->batteryView()})
        paneltest::click(*tile->moreBtn());
    EXPECT_EQ(status->detailWc(), nullptr);
    // Four clicks but a single command, which shows that the other three tiles ask for nothing.
    ASSERT_EQ(workspace.commands.size(), 1u);
    EXPECT_EQ(workspace.commands[0].first, "velmoraoffline://function/diskAnalysis?");
    EXPECT_FALSE(workspace.commands[0].second);
    // The processor, graphics and memory tiles open one detail window.
    paneltest::click(*controller->cpuView()->moreBtn());
    auto detail = status->detailWc();
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->window()->isVisible());
    for (const std::shared_ptr<HardwareBaseView>& tile :
         std::initializer_list<std::shared_ptr<HardwareBaseView>>{controller->gpuView(), controller->ramView()}) {
        paneltest::click(*tile->moreBtn());
        // Comparing the controller itself shows that the open window is reused and only its page
        // changes.
        EXPECT_EQ(status->detailWc(), detail);
    }
    // The last click was the memory tile's: its page is the one shown.
    EXPECT_FALSE(detail->vc()->ramView()->isHidden());
    EXPECT_TRUE(detail->vc()->cpuView()->isHidden());
    EXPECT_TRUE(detail->vc()->gpuView()->isHidden());
    EXPECT_EQ(workspace.commands.size(), 1u);
    // The panel stays open; closing the detail window lets it go.
    EXPECT_TRUE(status->panel() == nullptr || status->panel()->isVisible());
    // The manager drops its reference during the close, so the check below needs no waiting. That
    // leaves the local one, released next. Blocks still queued on the main queue can hold the
    // controller too, so the queue is drained before the test asks whether it is gone.
    detail->window()->performClose();
    EXPECT_EQ(status->detailWc(), nullptr);
    std::weak_ptr<HardwareDetailWindowController> gone = detail;
    detail.reset();
    DispatchQueue::drainMainQueue();
    EXPECT_TRUE(gone.expired());
}

// Needs no refresh of its own, because loading the controller did one. The comparisons are between
// pointers: each tile must hold the manager's own reader, not another one with equal values.
TEST_F(MenuPanel, ARefreshHandsEachTileItsReaderAndTheHealthTileItsVerdict) {
    auto controller = loadedController();
    const auto& hardware = AppManager::shared()->hardware();
    ASSERT_TRUE(hardware);
    EXPECT_EQ(controller->cpuView()->cpu(), hardware->cpu());
    EXPECT_EQ(controller->gpuView()->gpu(), hardware->gpu());
    EXPECT_EQ(controller->diskView()->disk(), hardware->disk());
    EXPECT_EQ(controller->ramView()->ram(), hardware->ram());
    EXPECT_EQ(controller->fanView()->fan(), hardware->fan());
    EXPECT_EQ(controller->batteryView()->battery(), hardware->battery());
    EXPECT_EQ(controller->networkView()->network(), hardware->network());
    ASSERT_TRUE(controller->healthView()->healthResult());
    // The verdict is worked out afresh from the same three readers, so it agrees as long as no new
    // sample falls between the refresh and this line.
    const auto verdict = HealthChecker::check(*hardware->disk(), *hardware->ram(), *hardware->battery());
    EXPECT_EQ(controller->healthView()->healthResult()->message, verdict.message);
    EXPECT_EQ(controller->healthView()->healthResult()->status, verdict.status);
    // The tiles show the readers' values.
    EXPECT_EQ(controller->diskView()->title(), hardware->disk()->name());
    EXPECT_EQ(controller->networkView()->titleLabel()->stringValue(), hardware->network()->ip());
    EXPECT_EQ(controller->ramView()->percentLabel()->stringValue().back(), '%');
}

// The panel's left edge is the button's centre less half the panel's width, 612 - 225 = 387.
// Screen coordinates grow upwards, so the origin lies below the button at 776 - 4 - 600 = 172.
TEST(MenuPanelPlacement, CentredFourPointsBelowTheButtonAndKeptInsideTheRightEdge) {
    const CGSize panel{450, 600};
    const CGRect screen{{0, 0}, {1280, 800}};
    struct Case {
        const char* name;
        CGRect button;
        // Without a value the right edge is not limited: a button at 1200 then gives 1212 - 225 =
        // 987.
        std::optional<CGRect> screen;
        CGPoint origin;
    } cases[] = {
        {"centred under the item", {{600, 776}, {24, 24}}, screen, {387, 172}},
        {"right edge 10 points inside", {{1200, 776}, {24, 24}}, screen, {820, 172}},
        {"exactly at the margin stays", {{1033, 776}, {24, 24}}, screen, {820, 172}},
        {"no clamp at the left edge", {{0, 776}, {24, 24}}, screen, {-213, 172}},
        {"without a screen no clamp", {{1200, 776}, {24, 24}}, std::nullopt, {987, 172}},
        {"second screen to the right", {{2500, 1176}, {24, 24}}, CGRect{{1280, 0}, {1280, 1200}}, {2100, 572}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // On the 1280 wide screen x may reach 1280 - 10 - 450 = 820, which a button at 1033 hits
        // exactly. The second screen starts at 1280, so its limit is 2560 - 10 - 450 = 2100 and
        // must be taken from its right edge, not its width. The left side has no limit, hence 12 -
        // 225 = -213.
        CGPoint origin = menuPanelOrigin(c.button, panel, c.screen);
        EXPECT_DOUBLE_EQ(origin.x, c.origin.x);
        EXPECT_DOUBLE_EQ(origin.y, c.origin.y);
    }
}

// A press on the status button must not close the panel here, because the button's own click does
// that. If both acted, the press would close the panel and the click would open it again.
TEST(MenuPanelPlacement, WhichMouseDownsCloseThePanel) {
    auto panel = NSWindow::create({{0, 0}, {450, 600}});
    auto other = NSWindow::create({{0, 0}, {100, 100}});
    const CGRect item{{1000, 776}, {24, 24}};
    struct Case {
        const char* name;
        // Frame of the status item's window. Without it no press counts as being on the button, so
        // the same point {1010, 790} closes the panel.
        std::optional<CGRect> itemWindow;
        // The item covers x from 1000 up to but not including 1024, so a press at exactly 1024 is
        // already outside.
        CGPoint mouse;
        // Null stands for a press in another application, as such an event belongs to no window of
        // this one.
        const NSWindow* eventWindow;
        // Null stands for a closed panel: there is nothing to close, wherever the press lands.
        const NSWindow* panel;
        bool closes;
    } cases[] = {
        {"on the status button", item, {1010, 790}, nullptr, panel.get(), false},
        {"on the status button's far edge", item, {1024, 790}, nullptr, panel.get(), true},
        {"in another application", item, {300, 300}, nullptr, panel.get(), true},
        {"in another application, no item", std::nullopt, {1010, 790}, nullptr, panel.get(), true},
        {"in another window of ours", item, {300, 300}, other.get(), panel.get(), true},
        {"in the panel", item, {300, 300}, panel.get(), panel.get(), false},
        {"in a window while closed", item, {300, 300}, other.get(), nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mouseDownClosesPanel(c.itemWindow, c.mouse, c.eventWindow, c.panel), c.closes) << c.name;
}

// A status button in a small window at the top right of a 1280 x 800
// screen, as the item's stand-in shows it.
struct StatusButtonFixture {
    // The button sits in a window because the panel is placed from that window's frame. On a 1280
    // wide screen the centred position would be 1112 - 225 = 887, beyond the limit of 820, so this
    // item also exercises the clamp.
    StatusButtonFixture() {
        window = NSWindow::create({{1100, 776}, {24, 24}});
        button = std::make_shared<NSButton>(CGRect{{0, 0}, {24, 24}});
        window->contentView()->addSubview(button);
    }
    std::shared_ptr<NSWindow> window;
    std::shared_ptr<NSButton> button;
};

// Walks through a full cycle with one manager: open, close by a second click, open again, and
// close twice by hand.
TEST_F(MenuPanel, TheItemOpensAPanelUnderItselfAndClosesItOnTheSecondClick) {
    StatusButtonFixture item;
    auto manager = StatusManager::create();
    manager->showMenuVc(item.button);
    auto panel = manager->panel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(manager->menuVc());
    EXPECT_EQ(panel->contentViewController(), manager->menuVc());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isKeyWindow());
    EXPECT_EQ(panel->styleMask(), NSWindowStyleMaskNonactivatingPanel);
    EXPECT_EQ(panel->level(), 25);
    EXPECT_FALSE(panel->hasShadow());
    // A clear window lets the view's rounded corners show without a square behind them.
    EXPECT_EQ(panel->backgroundColor()->alphaComponent(), 0);
    EXPECT_FALSE(panel->ignoresMouseEvents());
    EXPECT_EQ(panel->collectionBehavior(), 10u);
    EXPECT_FALSE(panel->isMovable());
    EXPECT_FALSE(panel->isMovableByWindowBackground());
    // The panel has to take key status without a title bar, which AppKit refuses by default, yet
    // it must not become the main window.
    EXPECT_TRUE(panel->canBecomeKeyWindow());
    EXPECT_FALSE(panel->canBecomeMainWindow());
    std::optional<CGRect> screen;
    if (auto s = item.window->screen()) screen = s->frame();
    // Uses the placement function with whatever screen the window reports, so the test holds for
    // any screen size and also for none.
    CGPoint origin = menuPanelOrigin(item.window->frame(), {450, 600}, screen);
    EXPECT_TRUE(CGRectEqualToRect(panel->frame(), CGRect{origin, {450, 600}}));
    // The boxes' window rides below the panel, on the same frame.
    const auto& boxes = manager->bgWindow();
    // As a child window the boxes move along with the panel, and the placement below keeps them
    // behind the tiles.
    EXPECT_EQ(boxes->parentWindow(), panel);
    EXPECT_EQ(boxes->childPlacement(), NSWindowOrderingMode::below);
    EXPECT_TRUE(CGRectEqualToRect(boxes->frame(), panel->frame()));

    // Taken while the panel is open, since the manager gives up both objects on the next click.
    std::weak_ptr<MenuViewController> first = manager->menuVc();
    std::weak_ptr<KeyPanel> firstPanel = panel;
    manager->showMenuVc(item.button);
    EXPECT_FALSE(manager->panel());
    EXPECT_FALSE(manager->menuVc());
    // The local reference keeps the closed window alive just long enough to ask it this.
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(boxes->isVisible());
    // Closing releases the panel and with it the controller and its tiles.
    panel.reset();
    // With the local reference gone nothing may still own the panel, neither the event monitors
    // nor the child window's link to it.
    EXPECT_TRUE(firstPanel.expired());
    EXPECT_TRUE(first.expired());

    // Each opening builds a new controller; the boxes' window stays.
    manager->showMenuVc(item.button);
    ASSERT_TRUE(manager->menuVc());
    EXPECT_EQ(manager->bgWindow(), boxes);
    manager->hideMenuVc();
    // Closing with no panel open has to be harmless, since a close can be asked for more than
    // once.
    manager->hideMenuVc();  // nothing left to close
    EXPECT_FALSE(manager->panel());
}

// Covers the two ways in which the click handler cannot trust its input: a button that gives no
// place for a panel, and a panel that is held but no longer on screen.
TEST_F(MenuPanel, AButtonWithoutAWindowOrAPanelHiddenBehindItsBackAreHandled) {
    auto manager = StatusManager::create();
    manager->showMenuVc(std::make_shared<NSButton>(CGRect{{0, 0}, {24, 24}}));
    EXPECT_FALSE(manager->panel());
    manager->showMenuVc(nullptr);
    EXPECT_FALSE(manager->panel());

    StatusButtonFixture item;
    manager->showMenuVc(item.button);
    auto hidden = manager->panel();
    ASSERT_TRUE(hidden);
    // Hides the window without telling the manager, which still holds the panel afterwards. A
    // toggle that looked only at whether a panel exists would close it on the next click and show
    // nothing.
    hidden->orderOut();  // the system hid it
    manager->showMenuVc(item.button);
    ASSERT_TRUE(manager->panel());
    // The old panel is still held here, so a new one cannot reuse its address and the comparison
    // means what it says.
    EXPECT_NE(manager->panel(), hidden);
    EXPECT_TRUE(manager->panel()->isVisible());
    manager->hideMenuVc();
}

// Sends events through the application's monitor lists instead of calling the manager, so it also
// covers when the monitors are installed and removed.
TEST_F(MenuPanel, MouseDownsOutsideThePanelCloseItThroughTheMonitors) {
    StatusButtonFixture item;
    auto manager = StatusManager::create();
    manager->setStatusItem(nullptr);
    auto other = NSWindow::create({{0, 0}, {200, 200}});
    // Only the button and the window vary between events. A null window makes the event one from
    // another application.
    auto down = [](NSEventType type, const std::shared_ptr<NSWindow>& window) {
        return NSEvent::mouseEvent(type, {5, 5}, 0, 0, window);
    };
    // Well away from the item's window at {1100, 776}, so no press below can count as one on the
    // status button.
    NSEvent::setMouseLocation({300, 300});

    manager->showMenuVc(item.button);
    // Built after the panel is shown, because each opening makes a new window and the event has to
    // name the current one.
    auto inPanel = down(NSEventType::leftMouseDown, manager->panel());
    EXPECT_EQ(NSEvent::runLocalMonitors(inPanel), inPanel);  // passed on unchanged
    EXPECT_TRUE(manager->panel());

    auto elsewhere = down(NSEventType::rightMouseDown, other);
    // A local monitor could swallow the event by returning nothing. Getting the same event back
    // means the click that closed the panel still reaches the window it was meant for.
    EXPECT_EQ(NSEvent::runLocalMonitors(elsewhere), elsewhere);
    EXPECT_FALSE(manager->panel());

    manager->showMenuVc(item.button);
    // Global monitors only watch, so there is no returned event to compare, and the closed panel
    // is the whole result.
    NSEvent::runGlobalMonitors(down(NSEventType::leftMouseDown, nullptr));  // another application
    EXPECT_FALSE(manager->panel());

    // A manager that is gone leaves the events alone.
    manager.reset();
    auto after = down(NSEventType::leftMouseDown, other);
    // A monitor that outlived the manager would call into a destroyed object here.
    EXPECT_EQ(NSEvent::runLocalMonitors(after), after);
}

}  // namespace

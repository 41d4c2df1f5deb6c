/*
 * Builds the panel's tiles on first use, feeds them the sampled readings and turns their clicks
 * and hovers into calls and notifications. Loading the view creates the container, the content
 * view and, through it, the tiles; then the handlers go in and the first refresh runs. After that,
 * data flows from the shared hardware object to the tiles whenever an update is posted or the
 * panel is about to appear. Hovers flow the other way, as notifications whose index picks a box in
 * BackgroundWindow, so the order of tiles() is shared with that class.
 */
#include "menu/controller/MenuViewController.h"

#include "AppKit/NSAppearance.h"
#include "AppKit/NSGlassEffectView.h"
#include "AppManager/AppManager.h"
#include "AppManager/NotificationNames.h"
#include "AppManager/ZrURLScheme.h"
#include "Foundation/NSProcessInfo.h"
#include "NSObject/Notifications.h"
#include "NSView/FrameGeometry.h"
#include "NSView/ViewLayer.h"
#include "menu/controller/StatusManager.h"
#include "menu/view/BatteryView.h"
#include "menu/view/CpuView.h"
#include "menu/view/DiskView.h"
#include "menu/view/FanView.h"
#include "menu/view/GpuView.h"
#include "menu/view/HealthView.h"
#include "menu/view/NetworkView.h"
#include "menu/view/RamView.h"

namespace {

// BackgroundWindow lays its boxes out for the same 450 by 600, so the two sizes have to change
// together.
constexpr CGSize kPanelSize{450, 600};

}  // namespace

MenuViewController::~MenuViewController() {
    // An aliasing pointer without an owner. During destruction no owning pointer to this object
    // can be made any more, and this one passes on the address without causing a second delete.
    NSObjectPtr receiver(std::shared_ptr<NSObject>{}, this);
    zr::removeAllNotifications(receiver);
}

void MenuViewController::loadView() {
    // StatusManager takes the panel's size from this view's bounds, so the view needs its full
    // size from the start.
    auto view = ZrFlipView::create({{0, 0}, kPanelSize});
    zr::setCornerRadius(*view, 15, true);
    // The panel is dark whatever the system's appearance.
    view->setAppearance(NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua));
    setView(view);
}

void MenuViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->addSubview(containerView());
    setupHandlers();
    // The closure holds the controller weakly: a strong pointer in the registration would keep it
    // alive, and the destructor that removes the registration would not run. Each opening of the
    // panel makes a new controller, so these would pile up.
    std::weak_ptr<MenuViewController> weak = self<MenuViewController>();
    zr::addNotification(self(), NotificationNameHardwareInfoUpdate, {}, [weak](const NSNotificationPtr&) {
        if (auto controller = weak.lock()) controller->refresh();
    });
    // Fills the tiles now, so that they need not wait for the next update notification.
    refresh();
}

void MenuViewController::viewWillAppear() {
    BaseViewController::viewWillAppear();
    refresh();
}

void MenuViewController::viewDidLayout() {
    BaseViewController::viewDidLayout();
    // Outer to inner: the content view takes the container's bounds, so the container must have
    // its new frame first.
    containerView()->setFrame(view()->bounds());
    contentView()->setFrame(containerView()->bounds());
    std::array<NSView*, kMenuTileCount> placed{};
    auto all = tiles();
    // Tiles go to the layout by index, as BackgroundWindow's boxes do in its constructor. The same
    // function places both, which is what puts box i behind tile i.
    for (int i = 0; i < kMenuTileCount; ++i) placed[static_cast<std::size_t>(i)] = all[static_cast<std::size_t>(i)].get();
    layoutMenuTiles(placed, zr::width(*contentView()));
}

// Runs once per controller, from viewDidLoad. Processor, graphics and memory tiles pass themselves
// to the status manager, which is looked up at click time; the disk tile opens a link into the
// main application instead. The other tiles get no more handler here.
void MenuViewController::setupHandlers() {
    auto showDetail = [](const std::shared_ptr<HardwareBaseView>& tile) {
        AppManager::shared()->status()->showDetail(tile);
    };
    cpuView()->setMoreHandler(showDetail);
    gpuView()->setMoreHandler(showDetail);
    ramView()->setMoreHandler(showDetail);
    diskView()->setMoreHandler([](const std::shared_ptr<HardwareBaseView>&) {
        ZrURLScheme{kMainApplicationScheme, ZrHost::function, ZrPath::diskAnalysis}.open(false);
    });

    // Weak again, because the controller owns the tiles and the tiles own these handlers; a strong
    // capture would close a cycle and neither would be freed.
    std::weak_ptr<MenuViewController> weak = self<MenuViewController>();
    auto all = tiles();
    for (int index = 0; index < kMenuTileCount; ++index) {
        all[static_cast<std::size_t>(index)]->setMouseHoverHandler([weak, index](bool hover) {
            auto controller = weak.lock();
            if (!controller) return;
            // BackgroundWindow::hoverChanged reads these two keys and drops a report that lacks
            // either, so the names must match there. Entering the memory tile, for example, sends
            // index 4 with hover true.
            AnyDictionary info;
            info["index"] = Any(index);
            info["hover"] = Any(hover);
            const Any object(std::static_pointer_cast<NSObject>(controller));
            zr::postNotification(controller, NotificationNameMenuBoxHoverChanged, object, info);
        });
    }
}

void MenuViewController::refresh() {
    // The readers are refreshed in place: each tile gets the same object
    // again and redraws from its current values. The bar takes nothing.
    const auto& hardware = AppManager::shared()->hardware();
    // Without a hardware object the tiles keep what they last showed.
    if (!hardware) return;
    cpuView()->setCpu(hardware->cpu());
    gpuView()->setGpu(hardware->gpu());
    diskView()->setDisk(hardware->disk());
    ramView()->setRam(hardware->ram());
    fanView()->setFan(hardware->fan());
    batteryView()->setBattery(hardware->battery());
    networkView()->setNetwork(hardware->network());
    // The verdict is worked out afresh on each refresh. The three readers are dereferenced, so
    // they must exist whenever the hardware object does.
    healthView()->setHealthResult(HealthChecker::check(*hardware->disk(), *hardware->ram(), *hardware->battery()));
}

const std::shared_ptr<NSView>& MenuViewController::containerView() {
    if (containerView_) return containerView_;
    // The choice is made once and kept in containerView_. Both branches call contentView(), so
    // asking for the container also creates the tiles.
    if (NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({26, 0, 0})) {
        auto glass = std::make_shared<NSGlassEffectContainerView>();
        glass->setSpacing(0);
        glass->setContentView(contentView());
        containerView_ = glass;
    } else {
        auto flip = ZrFlipView::create();
        flip->addSubview(contentView());
        containerView_ = flip;
    }
    return containerView_;
}

const std::shared_ptr<ZrFlipView>& MenuViewController::contentView() {
    if (contentView_) return contentView_;
    contentView_ = ZrFlipView::create();
    // The casts give the list a single element type. This order decides only how the subviews
    // stack; positions come from tiles(), where disk stands before memory rather than after it.
    for (const auto& tile : {std::static_pointer_cast<NSView>(healthView()), std::static_pointer_cast<NSView>(cpuView()),
                             std::static_pointer_cast<NSView>(gpuView()), std::static_pointer_cast<NSView>(ramView()),
                             std::static_pointer_cast<NSView>(diskView()),
                             std::static_pointer_cast<NSView>(networkView()),
                             std::static_pointer_cast<NSView>(fanView()),
                             std::static_pointer_cast<NSView>(batteryView()),
                             std::static_pointer_cast<NSView>(barView())})
        contentView_->addSubview(tile);
    return contentView_;
}

// This getter and the ones below create their view on the first call and then return the same one.
// The reference is to the member itself, so it is valid only as long as the controller.
const std::shared_ptr<HealthView>& MenuViewController::healthView() {
    if (!healthView_) healthView_ = HardwareBoxView::create<HealthView>();
    return healthView_;
}
const std::shared_ptr<CpuView>& MenuViewController::cpuView() {
    if (!cpuView_) cpuView_ = HardwareBoxView::create<CpuView>();
    return cpuView_;
}
const std::shared_ptr<GpuView>& MenuViewController::gpuView() {
    if (!gpuView_) gpuView_ = HardwareBoxView::create<GpuView>();
    return gpuView_;
}
const std::shared_ptr<DiskView>& MenuViewController::diskView() {
    if (!diskView_) diskView_ = HardwareBoxView::create<DiskView>();
    return diskView_;
}
const std::shared_ptr<BatteryView>& MenuViewController::batteryView() {
    if (!batteryView_) batteryView_ = HardwareBoxView::create<BatteryView>();
    return batteryView_;
}
const std::shared_ptr<RamView>& MenuViewController::ramView() {
    if (!ramView_) ramView_ = HardwareBoxView::create<RamView>();
    return ramView_;
}
const std::shared_ptr<NetworkView>& MenuViewController::networkView() {
    if (!networkView_) networkView_ = HardwareBoxView::create<NetworkView>();
    return networkView_;
}
const std::shared_ptr<FanView>& MenuViewController::fanView() {
    if (!fanView_) fanView_ = HardwareBoxView::create<FanView>();
    return fanView_;
}
const std::shared_ptr<MenuBottomBarView>& MenuViewController::barView() {
    if (!barView_) barView_ = MenuBottomBarView::create();
    return barView_;
}

// Index order is a contract with layoutMenuTiles, the hover reports and BackgroundWindow's boxes:
// reordering entries here moves tiles on screen and changes the index they report.
std::array<std::shared_ptr<HardwareBoxView>, kMenuTileCount> MenuViewController::tiles() {
    return {healthView(), cpuView(), gpuView(), diskView(), ramView(),
            networkView(), fanView(), batteryView(), barView()};
}

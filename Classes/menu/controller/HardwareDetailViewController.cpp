/*
 * Creates the backdrop and the pages on first use, stacks them in one view and switches between
 * them by hiding. Fresh data reaches the pages through refresh() alone, called by the sampler's
 * notification and by show(). Since show() goes through the same accessors, it also works on pages
 * that are not yet in the view.
 */
#include "menu/controller/HardwareDetailViewController.h"

#include "AppManager/AppManager.h"
#include "HardwareManager/HardwareManager.h"
#include "menu/view/CpuView.h"
#include "menu/view/GpuView.h"
#include "menu/view/RamView.h"
#include "NSObject/Notifications.h"
#include "ZrFlipView/ZrFlipView.h"

// Created once and kept, as in the three accessors below, so each later call returns the same
// view.
const std::shared_ptr<BackgroupView>& HardwareDetailViewController::bgView() {
    if (!bgView_) bgView_ = BackgroupView::create();
    return bgView_;
}

const std::shared_ptr<CpuDetailView>& HardwareDetailViewController::cpuView() {
    if (!cpuView_) cpuView_ = CpuDetailView::create();
    return cpuView_;
}

const std::shared_ptr<GpuDetailView>& HardwareDetailViewController::gpuView() {
    if (!gpuView_) gpuView_ = GpuDetailView::create();
    return gpuView_;
}

const std::shared_ptr<RamDetailView>& HardwareDetailViewController::ramView() {
    if (!ramView_) ramView_ = RamDetailView::create();
    return ramView_;
}

void HardwareDetailViewController::loadView() { setView(ZrFlipView::create({{0, 0}, {400, 300}})); }

void HardwareDetailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const auto& root = view();
    // Added first so that it lies beneath the pages, because later siblings draw over earlier
    // ones.
    root->addSubview(bgView());
    root->addSubview(cpuView());
    root->addSubview(gpuView());
    root->addSubview(ramView());
    // A strong capture would let the stored block keep this controller alive; once it is gone,
    // lock() fails and the update is ignored.
    std::weak_ptr<HardwareDetailViewController> weak = self<HardwareDetailViewController>();
    zr::addNotification(self(), NotificationNameHardwareInfoUpdate, {}, [weak](const NSNotificationPtr&) {
        if (auto controller = weak.lock()) controller->refresh();
    });
}

void HardwareDetailViewController::viewDidLayout() {
    BaseViewController::viewDidLayout();
    const CGRect bounds = view()->bounds();
    // The casts give the braced list a single element type, which the loop needs.
    for (NSView* v : {static_cast<NSView*>(bgView().get()), static_cast<NSView*>(cpuView().get()),
                      static_cast<NSView*>(gpuView().get()), static_cast<NSView*>(ramView().get())})
        v->setFrame(bounds);
}

void HardwareDetailViewController::refresh() {
    const auto& hardware = AppManager::shared()->hardware();
    cpuView()->setCpu(hardware->cpu());
    gpuView()->setGpu(hardware->gpu());
    ramView()->setRam(hardware->ram());
}

void HardwareDetailViewController::show(const std::shared_ptr<HardwareBoxView>& box) {
    // Hiding all three first leaves at most one page visible, whatever was shown before.
    cpuView()->setHidden(true);
    gpuView()->setHidden(true);
    ramView()->setHidden(true);
    if (auto page = pageFor(box)) page->setHidden(false);
    refresh();
}

std::shared_ptr<HardwareDetailBaseView> HardwareDetailViewController::pageFor(
    const std::shared_ptr<HardwareBoxView>& box) {
    // The tile's run-time type decides. A null tile fails all three casts and ends in nullptr,
    // which leaves only the backdrop showing.
    if (std::dynamic_pointer_cast<CpuView>(box)) return cpuView();
    if (std::dynamic_pointer_cast<GpuView>(box)) return gpuView();
    if (std::dynamic_pointer_cast<RamView>(box)) return ramView();
    return nullptr;
}

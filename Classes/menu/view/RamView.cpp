/*
 * Shows memory use and runs the request that frees memory. A click or the release notification
 * leads to freeMemory, which cancels the previous request, sets the button busy and starts a task.
 * The task reclaims on its own thread, then calls finishFree on the main thread to report and
 * restore the button. purgeRAMTask_ names the current request and is touched on the main thread
 * only, so comparing handles tells a current request from a replaced one.
 */
#include "menu/view/RamView.h"

#include <mutex>
#include <variant>

#include "AppKit/NSAnimationContext.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSViewAnimator.h"
#include "AppManager/NotificationNames.h"
#include "menu/view/TileText.h"
#include "NSControl/ControlHandlers.h"
#include "NSObject/Notifications.h"
#include "NSString/StringLocal.h"
#include "NSView/FrameGeometry.h"
#include "ZrHud/ZrHud.h"
#include "ZrKit/ByteCountText.h"
#include "ZrKit/ZrLog.h"

namespace {

// Guards testServices, which is replaced and copied under this lock.
std::mutex servicesMutex;
RamView::Services testServices;

RamView::Services currentServices() {
    std::lock_guard lock(servicesMutex);
    // Defaults are filled into a copy, so testServices keeps its empty members and they are
    // resolved again on the next call.
    RamView::Services services = testServices;
    if (!services.reclaimer) services.reclaimer = RAMReclaimer::shared();
    if (!services.showHud) {
        services.showHud = [](bool success, const std::string& text, const std::shared_ptr<NSWindow>& window,
                              double duration) {
            if (success) ZrHud::showSuccess(text, window, duration);
            else ZrHud::showText(text, window, duration);
        };
    }
    return services;
}

std::string errorDescription(const RAMReclaimer::Result& result) {
    if (auto error = std::get_if<RAMReclaimer::ReclaimError>(&result)) return localizedDescription(*error);
    // Reached for a result that is neither an amount nor a ReclaimError, since finishFree handles
    // amounts first.
    return "CancellationError()";
}

}  // namespace

void RamView::setServicesForTesting(Services services) {
    std::lock_guard lock(servicesMutex);
    testServices = std::move(services);
}

RAMReclaimer::Configuration RamView::freeConfiguration() {
    return {5ull * 1024 * 1024 * 1024, 0.8, 64ull * 1024 * 1024, 5.0, 1'000'000'000};
}

RamView::~RamView() {
    // Registrations are keyed by the object; a pointer owning nothing
    // reaches them while it is being destroyed.
    zr::removeAllNotifications(NSObjectPtr(std::shared_ptr<NSObject>{}, this));
}

void RamView::setUp() {
    HardwareBaseView::setUp();
    setupUI();
}

void RamView::setupUI() {
    addSubview(totalLabel());
    addSubview(percentLabel());
    addSubview(progressView());
    addSubview(freeBtn());
    setIcon("memorychip");
    setTitle("RAM");

    // Both handlers hold the tile weakly. The tile owns the button and the button keeps its
    // handler, so a strong pointer would form a cycle and the tile would never be destroyed.
    std::weak_ptr<RamView> weak = self<RamView>();
    zr::setClickedHandler(*freeBtn(), [weak](NSControl& control) {
        auto tile = weak.lock();
        auto button = std::dynamic_pointer_cast<OperateButton>(control.self<NSControl>());
        if (tile && button) tile->freeMemory(button);
    });
    zr::addNotification(self<NSObject>(), NotificationNameReleaseRAM, {}, [weak](const NSNotificationPtr&) {
        auto tile = weak.lock();
        if (!tile) return;
        // The same as a click, whether the button is shown, hidden or disabled.
        if (auto handler = zr::clickedHandler(*tile->freeBtn())) handler(*tile->freeBtn());
    });
}

const std::shared_ptr<NSTextField>& RamView::totalLabel() {
    if (!totalLabel_) totalLabel_ = tile::label("", 9);
    return totalLabel_;
}

const std::shared_ptr<NSTextField>& RamView::percentLabel() {
    if (!percentLabel_) percentLabel_ = tile::label("", 15, NSFontWeightMedium);
    return percentLabel_;
}

const std::shared_ptr<ProgressCircleView>& RamView::progressView() {
    if (!progressView_) {
        progressView_ = ProgressCircleView::create();
        progressView_->setProgressColor(NSColor::colorWithSRGBRed(48 / 255.0, 209 / 255.0, 88 / 255.0, 1));
    }
    return progressView_;
}

const std::shared_ptr<OperateButton>& RamView::freeBtn() {
    if (!freeBtn_) {
        freeBtn_ = OperateButton::create();
        freeBtn_->setHidden(true);
        freeBtn_->setTitle(zr::local("Free Up >"));
    }
    return freeBtn_;
}

void RamView::setRam(std::shared_ptr<RAM> ram) {
    ram_ = std::move(ram);
    // A null reader is kept, but the figures shown last remain.
    if (ram_) showMemory(ram_->total(), ram_->used());
}

void RamView::showMemory(std::uint64_t total, std::uint64_t used) {
    totalLabel()->setStringValue(tile::formatted("Total %@", zr::memorySizeString(total, NSByteCountFormatterUseAll)));
    // 12 GiB used of 16 gives 0.75, so the ring gets 0.75 and the label "75%". The zero check
    // avoids dividing by zero.
    const tile::Share share =
        total == 0 ? tile::Share{} : tile::share(static_cast<double>(used) / static_cast<double>(total));
    progressView()->setProgress(share.progress);
    progressView()->setNeedsDisplay(true);
    percentLabel()->setStringValue(tile::percentText(share.percent));
    setNeedsLayout(true);
}

void RamView::freeMemory(const std::shared_ptr<OperateButton>& button) {
    // Disabling the button does not rule out a second request, because the notification calls the
    // handler directly. The old handle is kept for the new task to wait on.
    const std::shared_ptr<TaskHandle> replaced = purgeRAMTask_;
    if (replaced) replaced->cancel();
    button->setEnabled(false);
    button->setTitle(zr::local("Freeing Up…"));
    setNeedsLayout(true);

    // Taken on the main thread and copied into the task, so a later setServicesForTesting does not
    // change the reclaimer of a request already started.
    const Services services = currentServices();
    std::weak_ptr<RamView> weak = self<RamView>();
    // The handle is stored on the main thread, where finishFree also runs, so it is in place
    // before any result is handled.
    purgeRAMTask_ = Task::detached(TaskPriority::medium, [weak, replaced, services] {
        // The wait belongs on the task's thread: the replaced task still needs the main thread to
        // finish, so waiting there would block both.
        if (replaced) replaced->wait();
        std::shared_ptr<RamView> tile;
        // Looked up after the wait, so a waiting request does not keep the tile alive; if the tile
        // has gone, nothing is reclaimed. The block writes to a local by reference and relies on
        // runOnMain returning only once it has run.
        Task::runOnMain([&] { tile = weak.lock(); });
        if (!tile) return;
        const RAMReclaimer::Result result = services.reclaimer->reclaim(freeConfiguration());
        Task::runOnMain([&] {
            tile->finishFree(result, Task::current());
            // The tile may be the last owner's: it goes on the main thread.
            tile.reset();
        });
    });
}

void RamView::finishFree(const RAMReclaimer::Result& result, const std::shared_ptr<TaskHandle>& request) {
    const Services services = currentServices();
    const bool cancelled = request && request->isCancelled();
    if (auto freed = std::get_if<std::uint64_t>(&result)) {
        const std::string amount = zr::memorySizeString(*freed, NSByteCountFormatterUseAll);
        const std::string line = "共释放内存: " + amount;
        ZrLog({line}, ZrLogStyle::default_(), "Classes/menu/view/RamView", "freeBtn", 139);
        // A replaced request may still have freed memory: the amount is logged, but no success
        // message competes with the newer request.
        if (!cancelled) {
            if (*freed > 0) services.showHud(true, tile::formatted("Successfully freed %@ of memory!", amount), window(), 2.0);
            else services.showHud(false, zr::local("No memory to free up"), window(), 1.0);
        }
    } else {
        const std::string line = "Free RAM error: " + errorDescription(result);
        ZrLog({line}, ZrLogStyle::default_(), "Classes/menu/view/RamView", "freeBtn", 148);
        services.showHud(false, zr::local("No memory to free up"), window(), 1.0);
    }
    // A request that was replaced leaves the button to the one that replaced it.
    if (request && purgeRAMTask_ != request) return;
    // A null request also gets here, as the check above applies only to a real handle.
    freeBtn()->setEnabled(true);
    freeBtn()->setTitle(zr::local("Free Up >"));
    purgeRAMTask_.reset();
    setNeedsLayout(true);
}

void RamView::mouseHover(bool hover) {
    HardwareBaseView::mouseHover(hover);
    NSAnimationContext::runAnimationGroup([&](NSAnimationContext& context) {
        context.setDuration(0.6);
        context.setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
        // Going through the animator makes the change follow the group's 0.6 seconds instead of
        // taking effect at once.
        animator(freeBtn()).setHidden(!hover);
    });
}

void RamView::layout() {
    HardwareBaseView::layout();
    auto& icon = *iconView();
    auto& ring = *progressView();
    auto& percent = *percentLabel();
    auto& total = *totalLabel();
    zr::topSpaceTo(zr::x(zr::sizeIs(ring, 40, 40), icon), icon, 10);
    percent.sizeToFit();
    // The figure is centred on the ring and then shifted by -8, making room for the total placed
    // under it.
    zr::offsetY(zr::centerY(zr::leftSpaceTo(percent, ring, 10), ring), -8);
    total.sizeToFit();
    zr::topSpaceTo(zr::x(total, percent), percent, 2);
    // Comes last because it compares the button with the total's final frame.
    fitFreeButton(total);
}

// The free button's title in its own size, unless the button would then
// reach over the total's text (its busy title is the longer one): the title
// steps down until the button clears it.
void RamView::fitFreeButton(const NSTextField& total) {
    auto& button = *freeBtn();
    auto& title = *button.titleLabel();
    // The icon's left margin is reused on the right, so the tile looks even.
    const CGFloat margin = iconView()->frame().origin.x;
    auto placeAt = [&](CGFloat size) {
        if (!title.font() || title.font()->pointSize() != size) title.setFont(NSFont::systemFontOfSize(size));
        // The size must be settled first, since the right and bottom spacing depend on it.
        button.sizeToFit();
        zr::rightSpaceToSuper(zr::bottomSpaceToSuper(button, 10), margin);
    };
    // Takes the label's own padding off both sides and adds the gap back, so the test is against
    // the text and not the wider label frame.
    const CGRect text = CGRectInset(total.frame(), NSTextField::kHorizontalPadding - kFreeButtonGap, 0);
    CGFloat size = OperateButton::kTitleFontSize;
    // Each layout starts again from the full size, so a title that shrank for the busy text can
    // grow back.
    placeAt(size);
    // From 10 the size falls by 0.5 to 7 at the lowest, six steps at most; at 7 the button stays
    // where it is even if it still overlaps. An empty total reserves no room.
    while (!total.stringValue().empty() && CGRectIntersectsRect(button.frame(), text) && size > kSmallestFreeTitleSize)
        placeAt(size -= 0.5);
}

// The monitor's timers, the delayed guide and the guide's life.

#include "AppKit/NSApplication.h"
#include "AppKit/NSWindow.h"
#include "Async/Async.h"
#include "Foundation/NSRunLoop.h"
#include "ZrPermissionManager/ZrPermissionManager.h"
#include "ZrPermissionManager/ZrPermissionViewController.h"
#include "ZrPermissionManager/ZrPermissionWindowController.h"

namespace {

// In seconds. startMonitoring's interval counts these ticks, so it is in seconds too.
constexpr double kTickInterval = 1.0;
constexpr double kGuideDelay = 0.2;

}  // namespace

// Makes a repeating timer and puts it on the main run loop, but does not store it: callers
// invalidate the previous timer first and keep the new one in monitorTimer_.
std::shared_ptr<NSTimer> ZrPermissionManager::scheduleTimer(
    std::function<void(ZrPermissionManager&, const std::shared_ptr<NSTimer>&)> tick) {
    // The run loop keeps the timer and the timer keeps its block, so a strong reference here would
    // hold the manager for as long as the timer runs.
    std::weak_ptr<ZrPermissionManager> weak = self<ZrPermissionManager>();
    auto timer = NSTimer::timerWithTimeInterval(kTickInterval, true,
                                                [weak, tick = std::move(tick)](const std::shared_ptr<NSTimer>& t) {
                                                    if (auto manager = weak.lock()) tick(*manager, t);
                                                });
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

void ZrPermissionManager::stopTimer() {
    if (monitorTimer_) monitorTimer_->invalidate();
    monitorTimer_ = nullptr;
}

void ZrPermissionManager::refreshGuide() {
    // The local copy keeps the controller alive through refresh(), even if permissionWC_ is
    // cleared meanwhile.
    if (auto controller = permissionWC_) controller->permissionVc()->refresh();
}

// An interval of 0 or less checks on every tick and stops once all is granted; a positive one
// checks every that many seconds and goes on after a pass, so a permission withdrawn later brings
// the guide back.
void ZrPermissionManager::startMonitoring(ZrPermissionModels authTypes, long interval) {
    authTypes_ = authTypes;
    if (monitorTimer_) monitorTimer_->invalidate();
    monitorTimer_ = scheduleTimer([authTypes = std::move(authTypes), interval](ZrPermissionManager& manager,
                                                                               const std::shared_ptr<NSTimer>& timer) {
        manager.monitorTick(timer, authTypes, interval);
    });
}

void ZrPermissionManager::monitorTick(const std::shared_ptr<NSTimer>& timer, const ZrPermissionModels& authTypes,
                                      long interval) {
    if (interval <= 0) {
        if (allAuthPassed()) {
            timer->invalidate();
            // Cleared before closeGuideWindow(), whose handler may start a new monitor; clearing
            // afterwards would drop that new timer.
            monitorTimer_ = nullptr;
            if (permissionWC_) closeGuideWindow();
        } else if (permissionWC_) {
            refreshGuide();
        } else {
            showGuideAfterDelay(authTypes, timer, true);
        }
        return;
    }
    // With an interval of 3, ticks one and two only refresh an open guide; the third sets the
    // count back to 0 and checks the permissions.
    ++second_;
    // At least the interval: a restart with a smaller interval than the
    // count already reached still comes round.
    if (second_ < interval) {
        if (permissionWC_) refreshGuide();
        return;
    }
    second_ = 0;
    if (allAuthPassed()) {
        if (permissionWC_) closeGuideWindow();
    } else if (!permissionWC_) {
        showGuideAfterDelay(authTypes, timer, false);
    }
}

// Replaces a running monitor. The guide opens on the first tick, about a second later, and the
// following ticks refresh it.
void ZrPermissionManager::showGuide(ZrPermissionModels authTypes) {
    if (monitorTimer_) monitorTimer_->invalidate();
    monitorTimer_ = scheduleTimer(
        [authTypes = std::move(authTypes)](ZrPermissionManager& manager, const std::shared_ptr<NSTimer>&) {
            manager.guideTick(authTypes);
        });
}

void ZrPermissionManager::guideTick(const ZrPermissionModels& authTypes) {
    if (permissionWC_)
        refreshGuide();
    else
        showGuideWindow(authTypes, true);
}

// The timer identifies the monitor that asked: the block gives up if that timer has been stopped
// or replaced during the delay. The delay is shorter than a tick, so the guide is normally up
// before the next tick looks for it.
void ZrPermissionManager::showGuideAfterDelay(ZrPermissionModels authTypes, const std::shared_ptr<NSTimer>& timer,
                                              bool stopWhenPassed) {
    std::weak_ptr<ZrPermissionManager> weak = self<ZrPermissionManager>();
    std::weak_ptr<NSTimer> weakTimer = timer;
    Async::after(kGuideDelay, [weak, weakTimer, authTypes = std::move(authTypes), stopWhenPassed] {
        auto manager = weak.lock();
        auto timer = weakTimer.lock();
        if (!manager || !timer || manager->monitorTimer_ != timer || !timer->isValid()) return;
        // Checked again, since the user may have granted the last permission during the delay.
        if (!manager->allAuthPassed()) {
            manager->showGuideWindow(authTypes, stopWhenPassed);
            return;
        }
        if (stopWhenPassed) manager->stopTimer();
        if (manager->permissionWC_) manager->closeGuideWindow();
    });
}

void ZrPermissionManager::showGuideWindow(ZrPermissionModels authTypes, bool stopWhenPassed) {
    if (permissionWC_) return;
    auto controller = ZrPermissionWindowController::create();
    // Stored at once, so that later ticks find a guide and refresh it instead of opening another.
    permissionWC_ = controller;
    std::weak_ptr<ZrPermissionManager> weak = self<ZrPermissionManager>();
    auto viewController = controller->permissionVc();
    // The manager owns the controller, so the handlers hold the manager weakly; a strong capture
    // would make a cycle.
    viewController->setAllAuthPassedHandler([weak, stopWhenPassed] {
        auto manager = weak.lock();
        if (!manager) return;
        // Stopped before closeGuideWindow() runs the all-passed handler, so a monitor started in
        // that handler survives.
        if (stopWhenPassed) manager->stopTimer();
        manager->closeGuideWindow();
    });
    viewController->setSkipHandler([weak] {
        if (auto manager = weak.lock()) manager->skip();
    });
    viewController->setQuitHandler([weak] {
        if (auto manager = weak.lock(); manager && manager->quitHandler_) manager->quitHandler_();
    });
    // In this mode closing the window ends the monitoring as well; with the timer still running,
    // the next tick would open the guide again.
    if (stopWhenPassed)
        controller->setCloseHandler([weak] {
            auto manager = weak.lock();
            if (!manager) return;
            manager->stopTimer();
            manager->permissionWC_ = nullptr;
        });
    viewController->setAuthTypes(std::move(authTypes));
    viewController->reloadItems();
    // Shows the window even while another application is active; the activation then brings this
    // one forward.
    controller->window()->orderFrontRegardless();
    NSApp()->activateIgnoringOtherApps(true);
}

void ZrPermissionManager::closeGuideWindow() {
    // Kept for the close: the window's close handler may drop it.
    if (auto controller = permissionWC_) controller->window()->close();
    // Cleared before the handler runs, so the handler sees no guide and may open a new one.
    permissionWC_ = nullptr;
    if (allAuthPassedHandler_) allAuthPassedHandler_();
}

// Ends the guide without calling the all-passed handler. The timer is stopped and the flag set
// before the skip handler runs, so whatever that handler starts is left alone.
void ZrPermissionManager::skip() {
    if (auto controller = permissionWC_) controller->window()->close();
    permissionWC_ = nullptr;
    stopTimer();
    skipped_ = true;
    if (skipHandler_) skipHandler_();
}

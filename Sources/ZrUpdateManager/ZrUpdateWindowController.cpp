/*
 * Owns the update window from its creation until it has closed. create builds the window around a
 * ZrUpdateViewController and enters the controller in a static list, which keeps it alive without
 * a caller's reference; showUpdate fills in the texts and leaves ordering the window front to the
 * caller. The close notification takes the controller off the list again.
 */
#include "ZrUpdateManager/ZrUpdateWindowController.h"

#include <algorithm>
#include <vector>

#include "AppKit/NSButton.h"
#include "AppKit/NSWindow.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSNotification.h"
#include "ZrUpdateManager/UpdateTexts.h"
#include "ZrUpdateManager/ZrUpdateManager.h"

namespace {

// Shown windows' controllers: nobody else holds them once shown.
std::vector<std::shared_ptr<ZrUpdateWindowController>>& shown() {
    // Has no lock, so it must be touched on the main thread only.
    static std::vector<std::shared_ptr<ZrUpdateWindowController>> controllers;
    return controllers;
}

constexpr NSWindowStyleMask kStyle = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                     NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskFullSizeContentView;
// 1 + 2 + 4 + 32768; the resizable bit, 8, is left out.
static_assert(kStyle == 32775);

}  // namespace

// Set-up is a separate step because shared_from_this can't be used inside the constructor.
std::shared_ptr<ZrUpdateWindowController> ZrUpdateWindowController::create() {
    auto controller = std::make_shared<ZrUpdateWindowController>();
    controller->setUp();
    return controller;
}

// The window passed in is ignored; the controller makes its own.
std::shared_ptr<ZrUpdateWindowController> ZrUpdateWindowController::create(const std::shared_ptr<NSWindow>&) {
    return create();
}

ZrUpdateWindowController::~ZrUpdateWindowController() {
    if (closeObserver_) NSNotificationCenter::defaultCenter()->removeObserver(closeObserver_.get());
}

void ZrUpdateWindowController::setUp() {
    vc_ = std::make_shared<ZrUpdateViewController>();
    auto window = NSWindow::create({{0, 0}, {500, 300}}, kStyle, NSBackingStoreType::buffered, true);
    window->setTitlebarAppearsTransparent(true);
    if (auto zoom = window->standardWindowButton(NSWindowButton::zoomButton)) zoom->setHidden(true);
    window->setOpaque(false);
    window->setMovableByWindowBackground(true);
    // Has to precede keepWhileShown, which observes the window that window() returns.
    setWindow(window);
    window->setContentViewController(vc_);
    window->center();
    keepWhileShown();
}

// The entry is made at creation, so a controller that is never shown stays until its window
// closes. The observer holds it weakly: a strong reference would keep it alive, and the observer
// is removed only in the destructor.
void ZrUpdateWindowController::keepWhileShown() {
    std::weak_ptr<ZrUpdateWindowController> weak = std::static_pointer_cast<ZrUpdateWindowController>(shared_from_this());
    shown().push_back(std::static_pointer_cast<ZrUpdateWindowController>(shared_from_this()));
    closeObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSWindowWillCloseNotification, Any(window()), nullptr, [weak](const std::shared_ptr<NSNotification>&) {
            // Released after the close has finished, not inside it.
            DispatchQueue::main()->async([weak] {
                auto controller = weak.lock();
                if (!controller) return;
                auto& list = shown();
                list.erase(std::remove(list.begin(), list.end(), controller), list.end());
            });
        });
}

// A copy, which keeps its controllers alive for as long as the caller holds it.
std::vector<std::shared_ptr<ZrUpdateWindowController>> ZrUpdateWindowController::shownControllers() {
    return shown();
}

void ZrUpdateWindowController::showUpdate(const std::string& version, const std::string& info, bool showSkip) {
    window()->setTitle(zr::update::text("New version found") + ": " + ZrUpdateManager::appName() + " " + version);
    vc_->setInfo(info);
    // Must follow setInfo, as it measures the notes stored there.
    vc_->reloadInfo();
    vc_->setNewVersion(version);
    vc_->setShowSkipButton(showSkip);
    // The flag set above is only stored; hiding the button is what takes effect.
    if (!showSkip) vc_->skipBtn()->setHidden(true);
}

/*
 * Assembles the guide's window around a ZrPermissionViewController and passes the window's closing
 * on to closeHandler_. The controller exists before the window, because it keeps the content
 * controller and acts as the window's delegate.
 */
#include "ZrPermissionManager/ZrPermissionWindowController.h"

#include "AppKit/NSButton.h"
#include "ZrPermissionManager/PermissionResources.h"
#include "ZrPermissionManager/ZrPermissionManager.h"

namespace {

constexpr NSWindowStyleMask kGuideStyle = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                          NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskFullSizeContentView;

}  // namespace

std::shared_ptr<ZrPermissionWindowController> ZrPermissionWindowController::create() {
    auto controller = std::make_shared<ZrPermissionWindowController>();
    controller->permissionVc_ = std::make_shared<ZrPermissionViewController>();
    // The empty rectangle is only a start: the content view controller set below brings the size.
    auto window = NSWindow::create(CGRectZero, kGuideStyle, NSBackingStoreType::buffered, true);
    window->setTitlebarAppearsTransparent(true);
    window->setTitle(zr::permission::text("Permission Title", ZrPermissionManager::appName()));
    if (auto zoom = window->standardWindowButton(NSWindowButton::zoomButton)) zoom->setHidden(true);
    window->setOpaque(false);
    window->setLevel(NSFloatingWindowLevel);
    window->setMovableByWindowBackground(true);
    controller->setWindow(window);
    window->setContentViewController(controller->permissionVc_);
    window->setDelegate(std::static_pointer_cast<NSWindowDelegate>(controller));
    // Centring comes after the content is set, since the position depends on the window's final
    // size.
    window->center();
    return controller;
}

std::shared_ptr<ZrPermissionWindowController> ZrPermissionWindowController::create(const std::shared_ptr<NSWindow>&) {
    return create();
}

void ZrPermissionWindowController::windowWillClose(const std::shared_ptr<NSNotification>&) {
    // Runs while the window is still closing; with no handler set, nothing is reported.
    if (closeHandler_) closeHandler_();
}

#pragma once
// The permission guide's window: a floating, titled window with a clear
// title bar over its content, sized by the guide's view and centred on the
// screen; it tells closeHandler when it is about to close. Main thread.

#include <functional>
#include <memory>

#include "AppKit/NSWindow.h"
#include "AppKit/NSWindowController.h"
#include "ZrPermissionManager/ZrPermissionViewController.h"

class ZrPermissionWindowController : public NSWindowController, public NSWindowDelegate {
public:
    using Handler = std::function<void()>;
    // A controller with its guide and window.
    static std::shared_ptr<ZrPermissionWindowController> create();
    // The same; the window given is not used.
    static std::shared_ptr<ZrPermissionWindowController> create(const std::shared_ptr<NSWindow>& window);
    std::string className() const override { return "ZrPermissionWindowController"; }

    const Handler& closeHandler() const { return closeHandler_; }
    void setCloseHandler(Handler handler) { closeHandler_ = std::move(handler); }
    const std::shared_ptr<ZrPermissionViewController>& permissionVc() const { return permissionVc_; }
    void setPermissionVc(std::shared_ptr<ZrPermissionViewController> controller) {
        permissionVc_ = std::move(controller);
    }

    void windowWillClose(const std::shared_ptr<NSNotification>& notification) override;

private:
    Handler closeHandler_;
    std::shared_ptr<ZrPermissionViewController> permissionVc_;
};

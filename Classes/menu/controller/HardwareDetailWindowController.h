#pragma once
// The hardware detail window: a titled, resizable window with a see-through
// title bar over its content, at least 400 x 300, centred when made. It
// lives from the first more-button click until the window closes; the
// status manager keeps it meanwhile. Main thread only.

#include <memory>

#include "AppKit/NSWindow.h"
#include "AppKit/NSWindowController.h"
#include "menu/controller/HardwareDetailViewController.h"

class HardwareDetailWindowController : public NSWindowController, public NSWindowDelegate {
public:
    // The controller with its own window; a window passed in is ignored.
    static std::shared_ptr<HardwareDetailWindowController> create(const std::shared_ptr<NSWindow>& window = nullptr);
    HardwareDetailWindowController();
    ~HardwareDetailWindowController() override;
    std::string className() const override { return "HardwareDetailWindowController"; }

    // The window's content controller.
    const std::shared_ptr<HardwareDetailViewController>& vc() const { return vc_; }

    // The status manager lets go of this controller; the last reference is
    // dropped on the main queue once the close is over.
    void windowWillClose(const std::shared_ptr<NSNotification>& notification) override;

private:
    void buildWindow();

    std::shared_ptr<HardwareDetailViewController> vc_;
    std::string deinitName_ = "HardwareDetailWindowController";
};

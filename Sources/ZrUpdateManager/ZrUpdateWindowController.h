#pragma once
// The update window: 500 by 300 points to begin with, titled with the
// application and the new version, its content a ZrUpdateViewController.
// A shown window keeps its controller alive until the window closes, so
// whoever showed it need not. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSWindowController.h"
#include "ZrUpdateManager/ZrUpdateViewController.h"

class ZrUpdateWindowController : public NSWindowController {
public:
    // A controller with its content controller and window, centred.
    static std::shared_ptr<ZrUpdateWindowController> create();
    // The window argument is not used: the controller makes its own.
    static std::shared_ptr<ZrUpdateWindowController> create(const std::shared_ptr<NSWindow>& window);
    ZrUpdateWindowController() = default;
    ~ZrUpdateWindowController() override;
    std::string className() const override { return "ZrUpdateWindowController"; }

    const std::shared_ptr<ZrUpdateViewController>& vc() const { return vc_; }
    void setVc(std::shared_ptr<ZrUpdateViewController> vc) { vc_ = std::move(vc); }

    void showUpdate(const std::string& version, const std::string& info, bool showSkip);

    // The controllers whose windows are shown now, oldest first.
    static std::vector<std::shared_ptr<ZrUpdateWindowController>> shownControllers();

private:
    void setUp();
    void keepWhileShown();

    std::shared_ptr<ZrUpdateViewController> vc_;
    std::shared_ptr<NSObject> closeObserver_;
};

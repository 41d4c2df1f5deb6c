#pragma once
// The status item of the menu bar and what its button opens. One instance,
// owned by AppManager for the life of the process. Main thread only.

#include <memory>
#include <string>

#include "AppKit/NSStatusItem.h"
#include "Foundation/NSObject.h"

class HardwareDetailWindowController;

class StatusManager : public NSObject {
public:
    StatusManager() = default;
    static std::shared_ptr<StatusManager> create() { return std::make_shared<StatusManager>(); }
    std::string className() const override { return "StatusManager"; }

    const std::shared_ptr<NSStatusItem>& statusItem() const { return statusItem_; }
    void setStatusItem(std::shared_ptr<NSStatusItem> item) { statusItem_ = std::move(item); }

    // A square item in the system status bar whose button shows the
    // template image "menu_logo" and sends showMenuVc to this manager.
    // Called once, at the end of start-up.
    virtual void setupStatusItem();
    // The status button's action; `sender` is the button.
    virtual void showMenuVc(const std::shared_ptr<NSObject>& sender);

    // The open hardware detail window's controller; none while no such
    // window is open (the controller clears it when its window closes).
    const std::shared_ptr<HardwareDetailWindowController>& detailWc() const { return detailWc_; }
    void setDetailWc(std::shared_ptr<HardwareDetailWindowController> wc) { detailWc_ = std::move(wc); }

private:
    std::shared_ptr<NSStatusItem> statusItem_;
    std::shared_ptr<HardwareDetailWindowController> detailWc_;
};

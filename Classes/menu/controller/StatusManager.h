#pragma once
// The status item of the menu bar and the panel its button opens: a click
// on the item opens the panel right under it and a second click closes it,
// as does any mouse-down outside the panel, in this application or another.
// One instance, owned by AppManager for the life of the process, made
// through create(). Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "AppKit/NSStatusItem.h"
#include "Foundation/NSObject.h"
#include "menu/controller/MenuViewController.h"
#include "menu/view/BackgroundWindow.h"
#include "menu/view/HardwareBaseView.h"
#include "menu/view/KeyPanel.h"

class StatusManager : public NSObject {
public:
    StatusManager() = default;
    // A manager with its outside-click monitors (global and local, left and
    // right mouse-down) installed; they hold it weakly and stay for good.
    template <class M = StatusManager>
    static std::shared_ptr<M> create() {
        auto manager = std::make_shared<M>();
        manager->installOutsideClickMonitor();
        return manager;
    }
    std::string className() const override { return "StatusManager"; }

    const std::shared_ptr<NSStatusItem>& statusItem() const { return statusItem_; }
    void setStatusItem(std::shared_ptr<NSStatusItem> item) { statusItem_ = std::move(item); }
    // The open panel's controller and the open panel; none while closed.
    const std::shared_ptr<MenuViewController>& menuVc() const { return menuVc_; }
    void setMenuVc(std::shared_ptr<MenuViewController> controller) { menuVc_ = std::move(controller); }
    const std::shared_ptr<KeyPanel>& panel() const { return panel_; }
    void setPanel(std::shared_ptr<KeyPanel> panel) { panel_ = std::move(panel); }
    // Made on first use and kept for every opening.
    const std::shared_ptr<BackgroundWindow>& bgWindow();

    // A square item in the system status bar whose button shows the
    // template image "menu_logo" and sends showMenuVc to this manager.
    // Called once, at the end of start-up.
    virtual void setupStatusItem();
    // The status button's action; `sender` is the button. Closes an open
    // panel, else opens a new one under the button.
    virtual void showMenuVc(const std::shared_ptr<NSObject>& sender);
    // Closes the panel, releasing its controller and tiles.
    virtual void hideMenuVc();
    // A tile's more button asks for its details: handed to the detail
    // opener, when one is set. The panel stays open.
    virtual void showDetail(const std::shared_ptr<HardwareBaseView>& box);
    using DetailOpener = std::function<void(const std::shared_ptr<HardwareBaseView>& box)>;
    void setDetailOpener(DetailOpener opener) { detailOpener_ = std::move(opener); }

private:
    void installOutsideClickMonitor();
    void mouseDownAnywhere(const std::shared_ptr<NSEvent>& event);

    std::shared_ptr<NSStatusItem> statusItem_;
    std::shared_ptr<MenuViewController> menuVc_;
    std::shared_ptr<KeyPanel> panel_;
    std::shared_ptr<BackgroundWindow> bgWindow_;
    DetailOpener detailOpener_;
};

#pragma once
// The menu panel's content: a 450 by 600 point grid of nine tiles on the
// dark appearance. It fills the tiles from the sampled readings on load,
// before appearing and on every sampler update, installs the tiles' more
// and hover handlers, and reports hovers as "NotificationNameMenuBoxHoverChanged"
// with the tile's index. Made through BaseViewController::create. Main
// thread only.

#include <array>
#include <memory>

#include "Base/BaseViewController.h"
#include "menu/view/HardwareBaseView.h"
#include "menu/view/MenuBottomBarView.h"
#include "menu/view/MenuTileLayout.h"
#include "ZrFlipView/ZrFlipView.h"

class MenuViewController : public BaseViewController {
public:
    MenuViewController() = default;
    ~MenuViewController() override;
    std::string className() const override { return "MenuViewController"; }

    // Installs the tiles' more and hover handlers; called on load.
    virtual void setupHandlers();
    // Hands each tile its reader (and the health tile its verdict) and lets
    // it redraw from the current values.
    virtual void refresh();

    // The glass container on systems that have it, a flipped view before;
    // either way it shows contentView.
    const std::shared_ptr<NSView>& containerView();
    const std::shared_ptr<ZrFlipView>& contentView();
    const std::shared_ptr<HardwareBaseView>& healthView();
    const std::shared_ptr<HardwareBaseView>& cpuView();
    const std::shared_ptr<HardwareBaseView>& gpuView();
    const std::shared_ptr<HardwareBaseView>& diskView();
    const std::shared_ptr<HardwareBaseView>& batteryView();
    const std::shared_ptr<HardwareBaseView>& ramView();
    const std::shared_ptr<HardwareBaseView>& networkView();
    const std::shared_ptr<HardwareBaseView>& fanView();
    const std::shared_ptr<MenuBottomBarView>& barView();
    // The nine tiles in index order (health 0 ... bar 8).
    std::array<std::shared_ptr<HardwareBoxView>, kMenuTileCount> tiles();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidLayout() override;

private:
    std::shared_ptr<NSView> containerView_;
    std::shared_ptr<ZrFlipView> contentView_;
    std::shared_ptr<HardwareBaseView> healthView_;
    std::shared_ptr<HardwareBaseView> cpuView_;
    std::shared_ptr<HardwareBaseView> gpuView_;
    std::shared_ptr<HardwareBaseView> diskView_;
    std::shared_ptr<HardwareBaseView> batteryView_;
    std::shared_ptr<HardwareBaseView> ramView_;
    std::shared_ptr<HardwareBaseView> networkView_;
    std::shared_ptr<HardwareBaseView> fanView_;
    std::shared_ptr<MenuBottomBarView> barView_;
};

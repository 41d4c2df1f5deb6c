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

// The tiles; their headers stay out of this one, which window-system code
// includes too.
class BatteryView;
class CpuView;
class DiskView;
class FanView;
class GpuView;
class HealthView;
class NetworkView;
class RamView;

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
    const std::shared_ptr<HealthView>& healthView();
    const std::shared_ptr<CpuView>& cpuView();
    const std::shared_ptr<GpuView>& gpuView();
    const std::shared_ptr<DiskView>& diskView();
    const std::shared_ptr<BatteryView>& batteryView();
    const std::shared_ptr<RamView>& ramView();
    const std::shared_ptr<NetworkView>& networkView();
    const std::shared_ptr<FanView>& fanView();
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
    std::shared_ptr<HealthView> healthView_;
    std::shared_ptr<CpuView> cpuView_;
    std::shared_ptr<GpuView> gpuView_;
    std::shared_ptr<DiskView> diskView_;
    std::shared_ptr<BatteryView> batteryView_;
    std::shared_ptr<RamView> ramView_;
    std::shared_ptr<NetworkView> networkView_;
    std::shared_ptr<FanView> fanView_;
    std::shared_ptr<MenuBottomBarView> barView_;
};

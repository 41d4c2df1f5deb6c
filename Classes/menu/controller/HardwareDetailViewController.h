#pragma once
// The detail window's content: the translucent backdrop and the three
// pages (processor, graphics, memory) stacked over the whole view, of which
// the clicked tile's is shown. Every page follows each sampler update, shown
// or not. Main thread only.

#include <memory>

#include "Base/BaseViewController.h"
#include "menu/view/BackgroupView.h"
#include "menu/view/CpuDetailView.h"
#include "menu/view/GpuDetailView.h"
#include "menu/view/HardwareBoxView.h"
#include "menu/view/RamDetailView.h"

class HardwareDetailViewController : public BaseViewController {
public:
    static std::shared_ptr<HardwareDetailViewController> create() {
        return BaseViewController::create<HardwareDetailViewController>();
    }
    std::string className() const override { return "HardwareDetailViewController"; }

    // Shows the page of the tile whose more button was clicked (none for a
    // tile of another kind), then refreshes.
    virtual void show(const std::shared_ptr<HardwareBoxView>& box);
    // Hands the sampler's processor, graphics and memory readers to the
    // pages, in that order.
    virtual void refresh();

    const std::shared_ptr<BackgroupView>& bgView();
    const std::shared_ptr<CpuDetailView>& cpuView();
    const std::shared_ptr<GpuDetailView>& gpuView();
    const std::shared_ptr<RamDetailView>& ramView();

    // A flipped view of 400 x 300.
    void loadView() override;
    // Adds the backdrop and the pages and follows the sampler's updates.
    void viewDidLoad() override;
    // The backdrop and the pages fill the view.
    void viewDidLayout() override;

private:
    // The page of the tile's kind: processor, graphics or memory; none for
    // any other tile.
    std::shared_ptr<HardwareDetailBaseView> pageFor(const std::shared_ptr<HardwareBoxView>& box);

    std::shared_ptr<BackgroupView> bgView_;
    std::shared_ptr<CpuDetailView> cpuView_;
    std::shared_ptr<GpuDetailView> gpuView_;
    std::shared_ptr<RamDetailView> ramView_;
};

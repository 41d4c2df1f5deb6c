#pragma once
// The graphics tile: the graphics processor's utilisation as a ring and a
// percentage, with the device's name and core count. Made through
// HardwareBoxView::create<GpuView>(). Main thread only.

#include <memory>

#include "HardwareManager/GPU.h"
#include "menu/view/UsageTileView.h"

class GpuView : public UsageTileView {
public:
    using UsageTileView::UsageTileView;
    std::string className() const override { return "GpuView"; }

    const std::shared_ptr<GPU>& gpu() const { return gpu_; }
    // Every assignment of a reader shows its current values; a utilisation
    // that is not a number or leaves the integer range shows as 0.
    void setGpu(std::shared_ptr<GPU> gpu);
    // What an assignment shows, from the reader's values.
    void showUsage(const std::string& name, std::int64_t cores, const std::optional<GPUUsage>& usage);

    void setupUI();

protected:
    void setUp() override;

private:
    std::shared_ptr<GPU> gpu_;
};

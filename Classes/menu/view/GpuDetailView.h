#pragma once
// The detail window's graphics page: the device's name in the title and
// the chart of its utilisation over the last 50 samples. Main thread only.

#include <memory>

#include "HardwareManager/GPU.h"
#include "menu/view/GpuChartView.h"
#include "menu/view/HardwareDetailBaseView.h"

class GpuDetailView : public HardwareDetailBaseView {
public:
    explicit GpuDetailView(CGRect frame = CGRectZero);
    static std::shared_ptr<GpuDetailView> create(CGRect frame = CGRectZero) {
        return std::make_shared<GpuDetailView>(frame);
    }
    std::string className() const override { return "GpuDetailView"; }

    const std::shared_ptr<GPU>& gpu() const { return gpu_; }
    // Takes the device's name and history over; none changes nothing.
    void setGpu(std::shared_ptr<GPU> gpu);
    const std::shared_ptr<GpuChartView>& chartView();

    void layout() override;

private:
    std::shared_ptr<GPU> gpu_;
    std::shared_ptr<GpuChartView> chartView_;
};

#pragma once
// The detail window's processor page: the processor's name in the title,
// the current user, system and idle shares in three rows at the top right,
// and the stacked chart of user and system load over the last 50 samples.
// Main thread only.

#include <memory>

#include "HardwareManager/CPU.h"
#include "menu/view/CpuChartView.h"
#include "menu/view/CpuDataSubView.h"
#include "menu/view/HardwareDetailBaseView.h"

class CpuDetailView : public HardwareDetailBaseView {
public:
    explicit CpuDetailView(CGRect frame = CGRectZero);
    static std::shared_ptr<CpuDetailView> create(CGRect frame = CGRectZero) {
        return std::make_shared<CpuDetailView>(frame);
    }
    std::string className() const override { return "CpuDetailView"; }

    const std::shared_ptr<CPU>& cpu() const { return cpu_; }
    // Takes the reader's name, history and current shares over; a reader
    // without a usage sample (or none) leaves the page as it was.
    void setCpu(std::shared_ptr<CPU> cpu);
    const std::shared_ptr<CpuChartView>& chartView();
    const std::shared_ptr<CpuDataSubView>& userDataView();
    const std::shared_ptr<CpuDataSubView>& systemDataView();
    const std::shared_ptr<CpuDataSubView>& idleDataView();

    void layout() override;

private:
    std::shared_ptr<CPU> cpu_;
    std::shared_ptr<CpuChartView> chartView_;
    std::shared_ptr<CpuDataSubView> userDataView_;
    std::shared_ptr<CpuDataSubView> systemDataView_;
    std::shared_ptr<CpuDataSubView> idleDataView_;
};

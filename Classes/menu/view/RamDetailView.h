#pragma once
// The detail window's memory page: the installed memory in the title and
// the chart of memory in use over the last 60 samples. Main thread only.

#include <memory>

#include "HardwareManager/RAM.h"
#include "menu/view/HardwareDetailBaseView.h"
#include "menu/view/RamChartView.h"

class RamDetailView : public HardwareDetailBaseView {
public:
    explicit RamDetailView(CGRect frame = CGRectZero);
    static std::shared_ptr<RamDetailView> create(CGRect frame = CGRectZero) {
        return std::make_shared<RamDetailView>(frame);
    }
    std::string className() const override { return "RamDetailView"; }

    const std::shared_ptr<RAM>& ram() const { return ram_; }
    // Takes the reader's figures and history over; none changes nothing.
    void setRam(std::shared_ptr<RAM> ram);
    const std::shared_ptr<RamChartView>& chartView();

    void layout() override;

private:
    std::shared_ptr<RAM> ram_;
    std::shared_ptr<RamChartView> chartView_;
};

#pragma once
// The processor tile: the machine's busy share (user plus system time) as
// a ring and a percentage, with the processor's name and core count.
// Made through HardwareBoxView::create<CpuView>(). Main thread only.

#include <memory>

#include "HardwareManager/CPU.h"
#include "menu/view/UsageTileView.h"

class CpuView : public UsageTileView {
public:
    using UsageTileView::UsageTileView;
    std::string className() const override { return "CpuView"; }

    const std::shared_ptr<CPU>& cpu() const { return cpu_; }
    // Every assignment of a reader shows its current values.
    void setCpu(std::shared_ptr<CPU> cpu);
    // What an assignment shows, from the reader's values.
    void showUsage(const std::string& name, std::int64_t cores, const std::optional<CPUUsage>& usage);

    void setupUI();

protected:
    void setUp() override;

private:
    std::shared_ptr<CPU> cpu_;
};

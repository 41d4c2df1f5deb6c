#pragma once
// The memory page's chart: the share of memory in use over the last 60
// samples as a line with a translucent area under it, each piece coloured
// by the memory pressure of its older sample, under the percentage grid.
// Flipped. Setting the history does not redraw: the page marks the chart.
// Main thread only.

#include <memory>
#include <vector>

#include "HardwareManager/RAM.h"
#include "menu/view/HistoryChartDrawing.h"
#include "ZrFlipView/ZrFlipView.h"

class RamChartView : public HistoryChart<ZrFlipView> {
public:
    explicit RamChartView(CGRect frame = CGRectZero);
    static std::shared_ptr<RamChartView> create(CGRect frame = CGRectZero) {
        return std::make_shared<RamChartView>(frame);
    }
    std::string className() const override { return "RamChartView"; }

    // Oldest first.
    const std::vector<RAMUseRecord>& levels() const { return levels_; }
    void setLevels(std::vector<RAMUseRecord> levels) { levels_ = std::move(levels); }

    // Green, orange and yellow for normal, warning and critical pressure.
    static std::shared_ptr<NSColor> colorFor(RAMPressureLevel level);

    void drawRect(CGRect dirtyRect) override;

private:
    std::vector<RAMUseRecord> levels_;
};

#pragma once
// The processor page's chart: the user load of the last 50 samples as a
// blue area with the system load stacked on it in red, under the
// percentage grid. Not flipped. Setting the history does not redraw: the
// page marks the chart. Main thread only.

#include <memory>
#include <vector>

#include "AppKit/NSView.h"
#include "HardwareManager/CPU.h"
#include "menu/view/HistoryChartDrawing.h"

class CpuChartView : public HistoryChart<NSView> {
public:
    explicit CpuChartView(CGRect frame = CGRectZero) : HistoryChart(frame) {}
    static std::shared_ptr<CpuChartView> create(CGRect frame = CGRectZero) {
        return std::make_shared<CpuChartView>(frame);
    }
    std::string className() const override { return "CpuChartView"; }

    // Oldest first.
    const std::vector<CPUUsage>& records() const { return records_; }
    void setRecords(std::vector<CPUUsage> records) { records_ = std::move(records); }

    void drawRect(CGRect dirtyRect) override;

private:
    std::vector<CPUUsage> records_;
};

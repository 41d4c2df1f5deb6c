#pragma once
// The graphics page's chart: the device utilisation of the last 50 samples
// as one blue area under the percentage grid. Not flipped. Setting the
// history does not redraw: the page marks the chart. Main thread only.

#include <memory>
#include <vector>

#include "AppKit/NSView.h"
#include "HardwareManager/GPU.h"
#include "menu/view/HistoryChartDrawing.h"

class GpuChartView : public HistoryChart<NSView> {
public:
    explicit GpuChartView(CGRect frame = CGRectZero) : HistoryChart(frame) {}
    static std::shared_ptr<GpuChartView> create(CGRect frame = CGRectZero) {
        return std::make_shared<GpuChartView>(frame);
    }
    std::string className() const override { return "GpuChartView"; }

    // Oldest first.
    const std::vector<GPUUsage>& records() const { return records_; }
    void setRecords(std::vector<GPUUsage> records) { records_ = std::move(records); }

    void drawRect(CGRect dirtyRect) override;

private:
    std::vector<GPUUsage> records_;
};

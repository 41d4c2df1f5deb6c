/*
 * Fills the graphics page from a GPU reader: setGpu() passes on its name and history and asks for
 * a redraw and a layout.
 */
#include "menu/view/GpuDetailView.h"

#include <vector>

#include "NSString/StringLocal.h"

GpuDetailView::GpuDetailView(CGRect frame) : HardwareDetailBaseView(frame) { addSubview(chartView()); }

const std::shared_ptr<GpuChartView>& GpuDetailView::chartView() {
    if (!chartView_) chartView_ = GpuChartView::create();
    return chartView_;
}

void GpuDetailView::setGpu(std::shared_ptr<GPU> gpu) {
    gpu_ = std::move(gpu);
    if (!gpu_) return;
    showTexts("GPU (" + gpu_->name() + ")", zr::local("GPU Load History"));
    const auto& records = gpu_->records();
    // The chart gets its own copy, so what it draws stays the same until the next call with a
    // reader.
    chartView()->setRecords(std::vector<GPUUsage>(records.begin(), records.end()));
    chartView()->setNeedsDisplay(true);
    setNeedsLayout(true);
}

void GpuDetailView::layout() {
    HardwareDetailBaseView::layout();
    placeChart(*chartView());
}

/*
 * Feeds the usage tile from a GPU reader, taking the device utilisation as the busy share.
 */
#include "menu/view/GpuView.h"

void GpuView::setUp() {
    UsageTileView::setUp();
    setupUI();
}

void GpuView::setupUI() { setupUsageUI("gpu", "GPU", NSColor::colorWithSRGBRed(158 / 255.0, 114 / 255.0, 245 / 255.0, 1)); }

void GpuView::setGpu(std::shared_ptr<GPU> gpu) {
    gpu_ = std::move(gpu);
    if (gpu_) showUsage(gpu_->name(), gpu_->cores(), gpu_->usage());
}

void GpuView::showUsage(const std::string& name, std::int64_t cores, const std::optional<GPUUsage>& usage) {
    // Left empty without a sample, so show() can tell a missing reading from an idle device.
    std::optional<tile::Share> busy;
    if (usage) busy = tile::shareOfPercent(usage->deviceUtilization);
    show(name, cores, busy);
}

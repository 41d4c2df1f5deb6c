/*
 * Feeds the usage tile from a CPU reader, adding the user and system shares of its sample into one
 * busy share.
 */
#include "menu/view/CpuView.h"

void CpuView::setUp() {
    UsageTileView::setUp();
    setupUI();
}

void CpuView::setupUI() { setupUsageUI("cpu", "CPU", NSColor::colorWithSRGBRed(255 / 255.0, 146 / 255.0, 48 / 255.0, 1)); }

void CpuView::setCpu(std::shared_ptr<CPU> cpu) {
    cpu_ = std::move(cpu);
    if (cpu_) showUsage(cpu_->name(), cpu_->cpuCount(), cpu_->usage());
}

void CpuView::showUsage(const std::string& name, std::int64_t cores, const std::optional<CPUUsage>& usage) {
    // Stays empty without a sample, which is distinct from a share of zero. User 12 and system 5
    // give the fraction 0.17 and the percentage 17.
    std::optional<tile::Share> busy;
    if (usage) {
        std::int64_t sum = 0;
        // Percentages never come near the limit; a sum past it shows as 0.
        if (!__builtin_add_overflow(usage->user, usage->system, &sum)) busy = tile::Share{static_cast<double>(sum) / 100, sum};
        else busy = tile::Share{};
    }
    show(name, cores, busy);
}

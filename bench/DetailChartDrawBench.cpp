// The detail window's charts redrawn from full histories (60 memory
// samples, 50 processor and graphics samples) at the size of a 400 x 300
// window's chart, grid included, as each refresh redraws them.
// Last lines: "<chart> chart draw ms: X.XXX", the mean CPU time of one redraw.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "AppKit/NSWindow.h"
#include "menu/view/CpuChartView.h"
#include "menu/view/GpuChartView.h"
#include "menu/view/RamChartView.h"

namespace {

constexpr CGRect kChart{{0, 0}, {360, 190}};

struct Charts {
    std::shared_ptr<RamChartView> ram = RamChartView::create(kChart);
    std::shared_ptr<CpuChartView> cpu = CpuChartView::create(kChart);
    std::shared_ptr<GpuChartView> gpu = GpuChartView::create(kChart);

    Charts() {
        std::vector<RAMUseRecord> levels;
        std::vector<CPUUsage> records;
        std::vector<GPUUsage> usages(50);
        for (int i = 0; i < 60; ++i)
            levels.push_back({0.3 + 0.01 * i, static_cast<RAMPressureLevel>((i / 20) * 2)});
        for (int i = 0; i < 50; ++i) {
            records.push_back({(i * 7) % 60, (i * 3) % 30, 100 - (i * 7) % 60 - (i * 3) % 30});
            usages[static_cast<std::size_t>(i)].deviceUtilization = (i * 13) % 100;
        }
        ram->setLevels(levels);
        cpu->setRecords(records);
        gpu->setRecords(usages);
        for (NSView* chart : {static_cast<NSView*>(ram.get()), static_cast<NSView*>(cpu.get()),
                              static_cast<NSView*>(gpu.get())}) {
            windows.push_back(NSWindow::create(kChart));
            windows.back()->contentView()->addSubview(chart->self<NSView>());
        }
    }
    // A full redraw of the chart's window: background, areas, lines, grid.
    void draw(std::size_t index) { windows[index]->display(); }

    std::vector<std::shared_ptr<NSWindow>> windows;
};

void BM_DetailChartDraw(benchmark::State& state) {
    Charts charts;
    for (auto _ : state) charts.draw(static_cast<std::size_t>(state.range(0)));
}
BENCHMARK(BM_DetailChartDraw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    Charts charts;
    const char* labels[] = {"memory", "processor", "graphics"};
    constexpr int runs = 200;
    for (std::size_t chart = 0; chart < 3; ++chart) {
        charts.draw(chart);  // warm the font caches
        const double start = cpuMs();
        for (int i = 0; i < runs; ++i) charts.draw(chart);
        std::printf("%s chart draw ms: %.3f\n", labels[chart], (cpuMs() - start) / runs);
    }
    return 0;
}

// One full refresh of every reader as the sampling scheduler runs it,
// against a baseline that only opens and reads, once each, the kernel files
// that a refresh reads on this machine, into one reused buffer. Each is
// measured in several repetitions and the fastest counts, so that other
// work on a busy machine weighs on neither side. The last line printed is
// the ratio of the two.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HardwareManager/HardwareManager.h"

namespace {

constexpr int kRepetitions = 7;

// A manager whose refresh the benchmark calls directly, on the main thread,
// instead of waiting for the timer.
class BenchManager : public HardwareManager {
public:
    void refresh() { update(); }
};

// The kernel files and folders a refresh reads once the readers have
// started, found by tracing one (patterns cover the devices a machine may
// have; those it lacks match nothing). Folders are listed, files read. An
// interface's index and type and the system's name are read when they
// first appear, not at every refresh; of the block devices only disks
// (not loop, ram or zram devices) have counters that a refresh reads.
const char* const kRefreshFiles[] = {
    "/proc/stat", "/proc/loadavg", "/proc", "/sys/devices/system/cpu/online", "/proc/meminfo", "/proc/vmstat",
    "/proc/pressure/memory", "/sys/block/zram*/mm_stat", "/proc/self/mountinfo", "/sys/block", "/dev/disk/by-label",
    "/sys/block/[!lrz]*/stat", "/sys/class/drm", "/sys/class/drm/card*/device/gpu_busy_percent",
    "/sys/class/drm/card*/device/mem_info_vram_used", "/sys/class/drm/card*/device/mem_info_gtt_used",
    "/sys/class/power_supply", "/sys/class/power_supply/*/uevent", "/proc/net/route", "/proc/net/dev",
    "/sys/class/net/*/mtu", "/sys/class/net/*/flags", "/sys/class/hwmon/hwmon*/fan*_input",
};

std::vector<std::string> refreshFiles() {
    std::vector<std::string> paths;
    for (const char* pattern : kRefreshFiles) {
        glob_t found{};
        if (::glob(pattern, 0, nullptr, &found) == 0) {
            for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
        }
        ::globfree(&found);
    }
    return paths;
}

void BM_Refresh(benchmark::State& state) {
    auto manager = std::make_shared<BenchManager>();
    manager->refresh();  // the readers' first samples
    for (auto _ : state) manager->refresh();
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

void BM_RawKernelFiles(benchmark::State& state) {
    const std::vector<std::string> paths = refreshFiles();
    std::vector<char> buffer(1 << 16);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& path : paths) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ssize_t got;
            // A folder gives its entries, a file its bytes.
            while ((got = ::getdents64(fd, buffer.data(), buffer.size())) > 0) bytes += static_cast<std::size_t>(got);
            while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) bytes += static_cast<std::size_t>(got);
            ::close(fd);
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["files"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_RawKernelFiles)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

// Keeps each benchmark's fastest real time per iteration over its
// repetitions for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations <= 0) continue;
            const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [at, added] = seconds.emplace(run.run_name.function_name, perIteration);
            if (!added) at->second = std::min(at->second, perIteration);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The battery history goes to a folder of the run, not the user's.
    const auto folder = std::filesystem::temp_directory_path() / ("refresh-bench-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    const double refresh = reporter.seconds["BM_Refresh"];
    const double raw = reporter.seconds["BM_RawKernelFiles"];
    std::printf("refresh, fastest of %d (us): %.1f\n", kRepetitions, refresh * 1e6);
    std::printf("raw kernel files, fastest of %d (us): %.1f\n", kRepetitions, raw * 1e6);
    std::printf("refresh/raw ratio: %.2f\n", raw > 0 ? refresh / raw : 0.0);
    return 0;
}

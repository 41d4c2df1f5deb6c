// Resident memory of a process that runs the sampling scheduler for 300
// ticks on the manual clock, before and after, so that a leak or a history
// that never stops growing shows.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Dispatch/Clock.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSRunLoop.h"
#include "HardwareManager/HardwareManager.h"

namespace {

constexpr int kTicks = 300;

std::uint64_t residentKiB() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

std::uint64_t gBefore = 0, gAfter = 0, gPosts = 0;

void BM_SchedulerResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        ScopedManualClock clock;
        auto manager = HardwareManager::create();
        std::uint64_t posts = 0;
        auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
            NotificationNameHardwareInfoUpdate, Any(), nullptr, [&posts](const NSNotificationPtr&) { ++posts; });
        manager->start();
        auto serveUntil = [&](std::uint64_t count) {
            while (posts < count) {
                NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
                std::this_thread::yield();
            }
        };
        // The first ticks fill the readers' histories; count from there.
        for (int i = 0; i < 60; ++i) {
            clock.advance(2.0);
            serveUntil(posts + 1);
        }
        gBefore = residentKiB();
        for (int i = 0; i < kTicks; ++i) {
            clock.advance(2.0);
            serveUntil(posts + 1);
        }
        gAfter = residentKiB();
        gPosts = posts;
        NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    }
    state.counters["rss_before_kB"] = static_cast<double>(gBefore);
    state.counters["rss_after_kB"] = static_cast<double>(gAfter);
}
BENCHMARK(BM_SchedulerResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The battery history goes to a folder of the run, not the user's.
    const auto folder = std::filesystem::temp_directory_path() / ("scheduler-bench-" + std::to_string(::getpid()));
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    std::printf("refreshes: %llu\n", static_cast<unsigned long long>(gPosts));
    std::printf("rss before 300 ticks (kB): %llu\n", static_cast<unsigned long long>(gBefore));
    std::printf("rss after 300 ticks (kB): %llu\n", static_cast<unsigned long long>(gAfter));
    return 0;
}

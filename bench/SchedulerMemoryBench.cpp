// Resident memory of a process that runs the sampling scheduler on the
// manual clock: before and after 300 ticks, and then every 600 ticks up to
// 6000 together with the heap in use and the pool's threads, so that a leak
// or a history that never stops growing shows apart from memory the
// allocator and new worker threads keep once and reuse.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Dispatch/Clock.h"
#include "Dispatch/WorkerPool.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSRunLoop.h"
#include "HardwareManager/HardwareManager.h"

namespace {

constexpr int kTicks = 300;
constexpr int kLongTicks = 6000;
constexpr int kCheckpointTicks = 600;

std::uint64_t residentKiB() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

// One "Key:   123 kB" line of /proc/self/status.
std::uint64_t statusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':')
            return std::stoull(line.substr(key.size() + 1));
    return 0;
}

std::uint64_t heapKiB() { return static_cast<std::uint64_t>(::mallinfo2().uordblks) / 1024; }

std::uint64_t gBefore = 0, gAfter = 0, gPosts = 0, gTrimmed = 0;

struct Checkpoint {
    int ticks;
    std::uint64_t residentKiB, anonymousKiB, fileKiB, heapKiB, threads;
};
std::vector<Checkpoint> gCheckpoints;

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
        gCheckpoints.clear();
        gCheckpoints.push_back({kTicks, gAfter, statusKiB("RssAnon"), statusKiB("RssFile"), heapKiB(),
                                WorkerPool::shared().threadCount()});
        for (int i = kTicks; i < kLongTicks; ++i) {
            clock.advance(2.0);
            serveUntil(posts + 1);
            if ((i + 1) % kCheckpointTicks == 0)
                gCheckpoints.push_back({i + 1, residentKiB(), statusKiB("RssAnon"), statusKiB("RssFile"), heapKiB(),
                                        WorkerPool::shared().threadCount()});
        }
        gPosts = posts;
        // Memory the allocator holds free for reuse goes back to the system
        // here; what stays resident is in use.
        ::malloc_trim(0);
        gTrimmed = statusKiB("RssAnon");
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
    std::printf("anonymous rss after %d ticks and a trim of the allocator (kB): %llu\n", kLongTicks,
                static_cast<unsigned long long>(gTrimmed));
    for (const auto& c : gCheckpoints) {
        if (c.ticks != kTicks)
            std::printf("rss after %d ticks (kB): %llu\n", c.ticks, static_cast<unsigned long long>(c.residentKiB));
        std::printf("anonymous rss after %d ticks (kB): %llu\n", c.ticks,
                    static_cast<unsigned long long>(c.anonymousKiB));
        std::printf("file rss after %d ticks (kB): %llu\n", c.ticks, static_cast<unsigned long long>(c.fileKiB));
        std::printf("heap in use after %d ticks (kB): %llu\n", c.ticks, static_cast<unsigned long long>(c.heapKiB));
        std::printf("pool threads after %d ticks: %llu\n", c.ticks, static_cast<unsigned long long>(c.threads));
    }
    return 0;
}

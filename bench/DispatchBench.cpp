#include <benchmark/benchmark.h>

#include "Dispatch/DispatchGroup.h"
#include "Dispatch/DispatchQueue.h"

// Blocks per second through a global concurrent queue, waited for as a group.
static void BM_GlobalQueueAsync(benchmark::State& state) {
    auto queue = DispatchQueue::global(DispatchQoS::userInitiated);
    const auto blocks = state.range(0);
    for (auto _ : state) {
        auto group = DispatchGroup::create();
        for (int64_t i = 0; i < blocks; ++i) group->async(queue, [] { benchmark::ClobberMemory(); });
        group->wait();
    }
    state.SetItemsProcessed(state.iterations() * blocks);
}
BENCHMARK(BM_GlobalQueueAsync)->Arg(1000)->UseRealTime();

// Blocks per second through one serial queue, ended by a sync.
static void BM_SerialQueueAsync(benchmark::State& state) {
    auto queue = DispatchQueue::create("bench.serial");
    const auto blocks = state.range(0);
    int64_t counter = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < blocks; ++i) queue->async([&counter] { ++counter; });
        queue->sync([] {});
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * blocks);
}
BENCHMARK(BM_SerialQueueAsync)->Arg(1000)->UseRealTime();

// Round trips of a sync onto an idle serial queue (runs on the caller).
static void BM_SerialQueueSync(benchmark::State& state) {
    auto queue = DispatchQueue::create("bench.sync");
    int64_t counter = 0;
    for (auto _ : state) queue->sync([&counter] { ++counter; });
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_SerialQueueSync);

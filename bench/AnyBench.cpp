/*
 * Times a string-key lookup and integer read from a 64-entry Any dictionary built before timing
 * starts.
 */
#include <benchmark/benchmark.h>

#include "Foundation/Any.h"

static void BM_AnyDictionaryLookup(benchmark::State& state) {
    AnyDictionary dict;
    for (int i = 0; i < 64; ++i) dict["key" + std::to_string(i)] = i;
    Any value(dict);
    for (auto _ : state) benchmark::DoNotOptimize(value["key42"].asInteger());
}
BENCHMARK(BM_AnyDictionaryLookup);

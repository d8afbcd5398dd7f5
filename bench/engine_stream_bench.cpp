// Save and load of the engine stream for a generated score of 64 000 symbols: 8 staves of 1000 measures,
// 8 notes a measure (every other pair tied). Goal: save and load together under 0.5 s on one core, memory
// under 200 MB (the operation's own peak resident memory, the score it starts from left out, is reported as
// the counter own_peak_mb; a failed save or load ends the benchmark with an error).
#include <benchmark/benchmark.h>

#include "bench/peak_memory.h"
#include "bench/stream_score.h"
#include "engine/editing/tests/stream_fixture.h"

namespace {

using bench::bigScore;

void BM_EngineStreamSave(benchmark::State& state) {
    auto doc = bigScore();
    std::size_t bytes = 0;
    const bench::PeakMemory memory;
    for (auto _ : state) {
        platform::ByteWriter out;
        if (doc->Save(out) != 1) {
            state.SkipWithError("save failed");
            return;
        }
        bytes = out.size();
        benchmark::DoNotOptimize(out.buffer().data());
    }
    state.counters["stream_bytes"] = static_cast<double>(bytes);
    state.counters["own_peak_mb"] = memory.ownPeakMb();
}
BENCHMARK(BM_EngineStreamSave)->Unit(benchmark::kMillisecond);

void BM_EngineStreamLoad(benchmark::State& state) {
    auto doc = bigScore();
    const auto bytes = stream_fixture::save(*doc);
    doc.reset();
    if (bytes.empty()) {
        state.SkipWithError("save failed");
        return;
    }
    const bench::PeakMemory memory;
    for (auto _ : state) {
        auto loaded = stream_fixture::load(bytes);
        if (!loaded) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(loaded.get());
    }
    state.counters["own_peak_mb"] = memory.ownPeakMb();
}
BENCHMARK(BM_EngineStreamLoad)->Unit(benchmark::kMillisecond);

void BM_EngineStreamSaveAndLoad(benchmark::State& state) {
    auto doc = bigScore();
    const bench::PeakMemory memory;
    for (auto _ : state) {
        const auto bytes = stream_fixture::save(*doc);
        auto loaded = bytes.empty() ? nullptr : stream_fixture::load(bytes);
        if (!loaded) {
            state.SkipWithError("save or load failed");
            return;
        }
        benchmark::DoNotOptimize(loaded.get());
    }
    state.counters["own_peak_mb"] = memory.ownPeakMb();
}
BENCHMARK(BM_EngineStreamSaveAndLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

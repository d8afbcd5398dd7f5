// A keystroke in the part list's name editor on the 8 x 1000 score of the engine stream benchmarks. The
// first keystroke of an edit opens the undo step with a snapshot of the document; the following ones join
// that step. Reports the time per keystroke and the step's own peak resident memory (own_peak_mb).
#include <benchmark/benchmark.h>

#include "app/editing/part_list_model.h"
#include "bench/peak_memory.h"
#include "bench/stream_score.h"

namespace {

void BM_PartRenameFirstKeystroke(benchmark::State& state) {
    auto doc = bench::bigScore();
    doc->m_bUndoOn = 1;
    partivona::PartListOps ops;
    partivona::PartListModel model(ops, nullptr);
    model.Load(*doc);
    const bench::PeakMemory memory;
    int n = 0;
    for (auto _ : state) model.Rename(0, n++ % 2 ? "Flute" : "Oboe", false);
    state.counters["own_peak_mb"] = memory.ownPeakMb();
    state.counters["undo_items"] = static_cast<double>(doc->m_arrBackupItem.size());
}
BENCHMARK(BM_PartRenameFirstKeystroke)->Unit(benchmark::kMillisecond);

void BM_PartRenameFollowingKeystroke(benchmark::State& state) {
    auto doc = bench::bigScore();
    doc->m_bUndoOn = 1;
    partivona::PartListOps ops;
    partivona::PartListModel model(ops, nullptr);
    model.Load(*doc);
    model.Rename(0, "F", false);
    const bench::PeakMemory memory;
    int n = 0;
    for (auto _ : state) model.Rename(0, n++ % 2 ? "Flute" : "Fl", true);
    state.counters["own_peak_mb"] = memory.ownPeakMb();
}
BENCHMARK(BM_PartRenameFollowingKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The time signature dialog's re-flow: 4 staves of 1000 measures of quarter notes in 4/4 set to 3/4 over
// the whole score in one undo step (the notes split into 1334 measures). Reports the time per re-flow and
// its own peak resident memory (own_peak_mb).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/peak_memory.h"
#include "engine/editing/tests/doc_fixture.h"

namespace {

constexpr short kStaves = 4;
constexpr long kMeasures = 1000;
constexpr std::uint16_t kQuarter = 3;

std::unique_ptr<CKvDoc> quarterScore() {
    auto doc = std::make_unique<CKvDoc>();
    testing_doc::setGeometry(*doc, 10, 4);
    doc->CreateDocument(kStaves, kMeasures, 1, 4, 4);
    doc->m_bUndoOn = 1;
    for (short s = 0; s < kStaves; ++s)
        for (long m = 0; m < kMeasures; ++m) {
            CKvMeas& meas = *doc->GetStaff(s, 0)->GetMeas(m);
            for (int n = 0; n < 4; ++n) {
                CKvMsg* note = testing_doc::newSymbol(meas, MsgKind::Note, kQuarter, 1, static_cast<short>(10 + 60 * n));
                const std::uint8_t head[kNoteHeadBytes] = {static_cast<std::uint8_t>(60 + n), 100, 0, 1, 240, 0, 0, 0, 0, 0, 0, 0};
                note->SetHead(static_cast<short>(kNoteHeadBytes), head);
                meas.CKvObject::AddMsg(note, 1, 1);
            }
        }
    return doc;
}

void BM_TimeSignReflow(benchmark::State& state) {
    const bench::PeakMemory memory;
    long measures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = quarterScore();
        state.ResumeTiming();
        doc->ResetBackup();
        doc->ObjectBackup(1);
        doc->SetPakMoveNote(0, kMeasures - 1, 0, 3, 4, "3", "4", 1, 0, 1, 1);
        state.PauseTiming();
        measures = doc->GetStaff(0, 0)->GetMeasNum();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["measures_after"] = static_cast<double>(measures);
    state.counters["own_peak_mb"] = memory.ownPeakMb();
}
BENCHMARK(BM_TimeSignReflow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

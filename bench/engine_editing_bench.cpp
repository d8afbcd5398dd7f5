// Note entry into a long score: 10 000 notes inserted one by one, four quarters per 4/4 measure.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/editing/kv_doc.h"
#include "engine/editing/kv_doc_insert.h"
#include "engine/editing/note_insert.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"

namespace {

constexpr long kNotes = 10000;
constexpr long kMeasures = kNotes / 4;

std::unique_ptr<CKvDoc> longScore() {
    auto doc = std::make_unique<CKvDoc>();
    doc->CreateDocument(1, kMeasures, 1, 4, 4);
    doc->m_nLineSpace = 20;
    doc->m_nStaffHeight78 = 70;
    return doc;
}

// The measure's own insertion, with fit checks and the collision step.
void BM_InsertNotesIntoMeasures(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        quorbel::resetEngineContext();
        std::unique_ptr<CKvDoc> doc = longScore();
        CKvSystem* system = doc->mainSystem();
        state.ResumeTiming();
        for (long i = 0; i < kNotes; ++i) {
            CKvMeas* meas = system->GetMeas(0, static_cast<short>(i / 4));
            const auto beat = static_cast<short>(i % 4);
            CKvMsg tmpl(meas, POINT{beat * 64, static_cast<short>(20 - 10 * (i % 9))}, MsgKind::Note, 1, 3, 1, 0, 0,
                        0, 0, 0);
            benchmark::DoNotOptimize(quorbel::insertNewNoteMsg(*meas, tmpl, 3, 1, 1, 1, 0, 0, 1));
        }
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_InsertNotesIntoMeasures)->Unit(benchmark::kMillisecond);

// The document's staff-and-measure entry (what the MIDI import and the program call).
void BM_InsertNotesThroughDocument(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        quorbel::resetEngineContext();
        std::unique_ptr<CKvDoc> doc = longScore();
        CKvSystem* system = doc->mainSystem();
        state.ResumeTiming();
        for (long i = 0; i < kNotes; ++i) {
            CKvMeas* meas = system->GetMeas(0, static_cast<short>(i / 4));
            CKvMsg tmpl(meas, POINT{static_cast<short>((i % 4) * 64), 0}, MsgKind::Note, 1, 3, 1, 0, 0, 0, 0, 0);
            benchmark::DoNotOptimize(quorbel::docInsertNewNoteMsg(*doc, 0, i / 4, &tmpl, 3, 1, 1, 1, nullptr, 0, 1));
        }
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_InsertNotesThroughDocument)->Unit(benchmark::kMillisecond);

// Chords: four notes stacked on every beat.
void BM_InsertChordNotes(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        quorbel::resetEngineContext();
        std::unique_ptr<CKvDoc> doc = longScore();
        CKvSystem* system = doc->mainSystem();
        state.ResumeTiming();
        for (long i = 0; i < kNotes; ++i) {
            const long beatIndex = i / 4;
            CKvMeas* meas = system->GetMeas(0, static_cast<short>(beatIndex / 4));
            CKvMsg tmpl(meas, POINT{static_cast<short>((beatIndex % 4) * 64), static_cast<short>(20 - 20 * (i % 4))},
                        MsgKind::Note, 1, 3, 1, 0, 0, 0, 0, 0);
            benchmark::DoNotOptimize(quorbel::insertNewNoteMsg(*meas, tmpl, 3, 0, 0, 1, 0, 0, 1));
        }
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_InsertChordNotes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

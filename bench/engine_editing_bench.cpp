// Note entry into a long score: 10 000 notes inserted one by one, four quarters per 4/4 measure. Horizontal
// spacing of a long score: two staves of 2 500 measures (eighths above, three-note chords below), natural and
// proportional spacing of every measure column, with undo recording off and on (goal: 50 ms per pass with it
// off, one core). A pass that changes nothing ends the benchmark with an error. The selection of every staff of
// that score (whole-staff records), its marks and the id list of the selected symbols (goal: 50 ms, one core).
// Re-laying every measure of that score (positions from time, rests, stems, chords, beams) and beaming every
// measure and voice by the time signature (goal: 50 ms each, one core). Deleting what page rectangles over
// every page of 4 staves x 1 000 measures of quarters cover, undo recording off and on (goal: 100 ms, one core).
// The block paste of a system of 4 staves x 1 000 measures of quarters into an empty score, overflow cut,
// snapshots on (goal: 100 ms, one core). Inserting 1 000 measures at the front of 4 staves x 1 000 measures
// of quarters, and deleting 1 000 measures of such a score, undo on (goal: 100 ms each, one core).
// Compressing the multi-measure rests of 8 staves x 1 000 mostly empty measures and expanding them again, undo
// recording on (goal: 0.5 s each, one core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/peak_memory.h"

#include "engine/editing/kv_doc.h"
#include "engine/editing/kv_doc_insert.h"
#include "engine/editing/note_insert.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"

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

// Two staves of kMeasures 4/4 measures: eight eighths on the upper staff, four three-note chords below.
std::unique_ptr<CKvDoc> spacedScore() {
    auto doc = std::make_unique<CKvDoc>();
    doc->CreateDocument(2, kMeasures, 1, 4, 4);
    doc->m_nLineSpace = 20;
    doc->m_nStaffHeight78 = 70;
    CKvSystem* system = doc->mainSystem();
    for (long m = 0; m < kMeasures; ++m) {
        CKvMeas* upper = system->GetMeas(0, static_cast<short>(m));
        for (int i = 0; i < 8; ++i) {
            CKvMsg tmpl(upper, POINT{static_cast<short>(i * 32), static_cast<short>(20 - 10 * (i % 5))}, MsgKind::Note,
                        1, 4, 1, 0, 0, 0, 0, 0);
            quorbel::insertNewNoteMsg(*upper, tmpl, 3, 0, 0, 1, 0, 0, 1);
        }
        CKvMeas* lower = system->GetMeas(1, static_cast<short>(m));
        for (int i = 0; i < 12; ++i) {
            CKvMsg tmpl(lower, POINT{static_cast<short>((i / 3) * 64), static_cast<short>(20 - 20 * (i % 3))},
                        MsgKind::Note, 1, 3, 1, 0, 0, 0, 0, 0);
            quorbel::insertNewNoteMsg(*lower, tmpl, 3, 0, 0, 1, 0, 0, 1);
        }
    }
    doc->m_pCurMeas = nullptr;
    return doc;
}

// The x of the notes of every 97th measure column: their sum, and a shift of them by dx.
long xSum(CKvSystem& system, short dx = 0) {
    long sum = 0;
    for (short s = 0; s < 2; ++s)
        for (long m = 0; m < kMeasures; m += 97) {
            CKvMeas* meas = system.GetMeas(s, static_cast<short>(m));
            for (short i = 0; i < meas->GetMsgNum(); ++i)
                if (CKvMsg* msg = meas->GetMsg(i)) {
                    quorbel::offsetMsgX(*msg, dx);
                    sum += msg->m_nX;
                }
        }
    return sum;
}

// range(0): 0 natural, 1 proportional spacing; range(1): undo recording.
void BM_SpaceWholeScore(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const bool undo = state.range(1) != 0;
    quorbel::resetEngineContext();
    std::unique_ptr<CKvDoc> doc = spacedScore();
    CKvSystem* system = doc->mainSystem();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        doc->m_bUndoOn = undo ? 1 : 0;
        doc->ResetBackup();
        for (short s = 0; s < 2; ++s)
            for (long m = 0; m < kMeasures; ++m) system->GetMeas(s, static_cast<short>(m))->m_nSpaceMode = 7;
        const long shifted = xSum(*system, 3);
        const bench::PeakMemory memory;
        state.ResumeTiming();
        doc->SetNoteSpace(mode, 0, kMeasures - 1, 0, 0, 1);
        state.PauseTiming();
        peak = std::max(peak, memory.ownPeakMb());
        const bool spaced =
            system->GetMeas(1, 0)->m_nSpaceMode == static_cast<std::uint32_t>(mode) && xSum(*system) != shifted;
        if (undo) {
            // Back to the score the pass started from; the copies of the pass are freed with the redo step.
            doc->ResetBackup();
            doc->MultiUndoStart();
            doc->RemoveRedo();
        }
        if (!spaced) {
            state.SkipWithError("the pass did not space the score");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["own_peak_mb"] = peak;
    state.SetItemsProcessed(state.iterations() * kMeasures * 2);
}
BENCHMARK(BM_SpaceWholeScore)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"proportional", "undo"})
    ->Unit(benchmark::kMillisecond);

// Every staff selected as a whole (each addition re-marks the selection), the marks set again, then the id list.
void BM_SelectEveryStaff(benchmark::State& state) {
    quorbel::resetEngineContext();
    std::unique_ptr<CKvDoc> doc = spacedScore();
    CKvSystem* system = doc->mainSystem();
    int listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        doc->RemoveAllSelRect(1, 0);
        state.ResumeTiming();
        RECT none{};
        for (short s = 0; s < system->GetStaffNum(); ++s) doc->AddSelRect(4, &none, nullptr, system->GetStaff(s), nullptr);
        doc->SetSelectedMsg();
        listed = doc->GetSelMsgCount();
        if (listed <= 0) {
            state.SkipWithError("nothing was selected");
            break;
        }
    }
    state.counters["listed"] = listed;
    state.SetItemsProcessed(state.iterations() * kMeasures * 2);
}
BENCHMARK(BM_SelectEveryStaff)->Unit(benchmark::kMillisecond);

// Every measure re-laid from its times: x from the start time, stems, chords and proportional spacing.
void BM_RelayEveryMeasure(benchmark::State& state) {
    quorbel::resetEngineContext();
    std::unique_ptr<CKvDoc> doc = spacedScore();
    CKvSystem* system = doc->mainSystem();
    for (auto _ : state) {
        state.PauseTiming();
        const long shifted = xSum(*system, 3);
        state.ResumeTiming();
        for (short s = 0; s < 2; ++s)
            for (long m = 0; m < kMeasures; ++m) system->GetMeas(s, static_cast<short>(m))->UpdatePos(0, 3, 1, 0);
        state.PauseTiming();
        const bool laid = xSum(*system) != shifted;
        state.ResumeTiming();
        if (!laid) {
            state.SkipWithError("the pass did not re-lay the score");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMeasures * 2);
}
BENCHMARK(BM_RelayEveryMeasure)->Unit(benchmark::kMillisecond);

// Every measure and voice beamed by the time signature; the groups are dissolved again outside the timing.
void BM_BeamEveryMeasure(benchmark::State& state) {
    quorbel::resetEngineContext();
    std::unique_ptr<CKvDoc> doc = spacedScore();
    CKvSystem* system = doc->mainSystem();
    long groups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (short s = 0; s < 2; ++s)
            for (long m = 0; m < kMeasures; ++m)
                system->GetMeas(s, static_cast<short>(m))->DisAssembleBeam(static_cast<unsigned char>(0));
        state.ResumeTiming();
        for (short s = 0; s < 2; ++s)
            for (long m = 0; m < kMeasures; ++m)
                for (unsigned char voice = 1; voice <= 8; ++voice)
                    system->GetMeas(s, static_cast<short>(m))->AutoBindByBeam(voice, 0);
        state.PauseTiming();
        groups = 0;
        for (long m = 0; m < kMeasures; ++m) {
            CKvMeas* upper = system->GetMeas(0, static_cast<short>(m));
            for (short i = 0; i < upper->GetMsgNum(); ++i)
                if (CKvMsg* msg = upper->GetMsg(i); msg && msg->m_nKind == MsgKind::Beam) ++groups;
        }
        state.ResumeTiming();
        if (groups != 2 * kMeasures) {
            state.SkipWithError("the pass did not beam every half measure");
            break;
        }
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.SetItemsProcessed(state.iterations() * kMeasures * 2);
}
BENCHMARK(BM_BeamEveryMeasure)->Unit(benchmark::kMillisecond);

// 4 staves x 1 000 measures of quarters with their control points, laid out on pages, and one page
// rectangle over each page.
constexpr long kDeleteMeasures = 1000;
constexpr short kDeleteStaves = 4;

std::unique_ptr<CKvDoc> selectedQuarters() {
    auto doc = std::make_unique<CKvDoc>();
    CKvFileInfo& info = *doc->m_pFileInfo;
    info.blocksPerPage_ = 3;
    info.measPerBlock_ = 4;
    info.usableWidth_ = 1000;
    info.usableHeight_ = 1500;
    info.firstLength_ = 50;
    info.staffDistance_ = 3;
    info.blockDistance_ = 4;
    doc->m_nLineSpace = 20;
    doc->CreateDocument(kDeleteStaves, kDeleteMeasures, 1, 4, 4);
    doc->m_nLineSpace = 20;
    doc->m_nStaffHeight78 = 70;
    CKvSystem* system = doc->mainSystem();
    for (short s = 0; s < kDeleteStaves; ++s)
        for (long m = 0; m < kDeleteMeasures; ++m) {
            CKvMeas* meas = system->GetMeas(s, static_cast<short>(m));
            for (short beat = 0; beat < 4; ++beat) {
                auto* note = new CKvMsg(meas);
                note->m_nKind = MsgKind::Note;
                note->m_nVoice = 1;
                note->m_wType = 3;
                note->m_nX = static_cast<std::int16_t>(beat * 64);
                note->m_nY = static_cast<std::int16_t>(-10 * (beat + s));
                meas->CKvObject::AddMsg(note, 1, 1);
                note->MakeMsgCtrlPoint();
            }
        }
    for (short p = 0; p < doc->GetPageNum(); ++p) {
        auto* record = new tagSELRECT;
        record->nType = 1;
        record->pPage = doc->GetPage(p);
        record->rc = RECT{-1000, -1000, 5000, 5000};
        doc->m_pSelRectArray->Add(record);
    }
    return doc;
}

long notesLeft(CKvDoc& doc) {
    long left = 0;
    CKvSystem* system = doc.mainSystem();
    for (short s = 0; s < kDeleteStaves; ++s)
        for (long m = 0; m < kDeleteMeasures; ++m) left += system->GetMeas(s, static_cast<short>(m))->GetMsgNum();
    return left;
}

void BM_DeleteMsgOnSelRect(benchmark::State& state) {
    const bool undo = state.range(0) != 0;
    long pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        quorbel::resetEngineContext();
        std::unique_ptr<CKvDoc> doc = selectedQuarters();
        doc->m_bUndoOn = undo ? 1 : 0;
        pages = doc->GetPageNum();
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc->DeleteMsgOnSelRect(0));
        state.PauseTiming();
        const long left = notesLeft(*doc);
        doc.reset();
        state.ResumeTiming();
        if (left != 0) {
            state.SkipWithError("the deletion left notes in the covered measures");
            break;
        }
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.SetItemsProcessed(state.iterations() * kDeleteMeasures * kDeleteStaves * 4);
}
BENCHMARK(BM_DeleteMsgOnSelRect)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The block paste of a system of 4 staves x 1 000 measures of quarters into an empty score of that size, with
// the overflow cut and every target measure snapshotted for undo (goal: 100 ms, one core).
constexpr short kPasteStaves = 4;
constexpr long kPasteMeasures = 1000;

std::unique_ptr<CKvDoc> quarterScore(bool filled) {
    auto doc = std::make_unique<CKvDoc>();
    doc->CreateDocument(kPasteStaves, kPasteMeasures, 1, 4, 4);
    doc->m_nLineSpace = 20;
    doc->m_nStaffHeight78 = 70;
    if (!filled) return doc;
    CKvSystem* system = doc->mainSystem();
    for (short s = 0; s < kPasteStaves; ++s)
        for (long m = 0; m < kPasteMeasures; ++m) {
            CKvMeas* meas = system->GetStaff(s)->GetMeas(m);
            for (short beat = 0; beat < 4; ++beat) {
                auto* note = new CKvMsg(meas);
                note->m_nKind = MsgKind::Note;
                note->m_nX = static_cast<short>(beat * 64);
                note->m_nY = static_cast<short>(-10 * beat);
                note->m_nVoice = 1;
                note->m_wType = 3;
                meas->CKvObject::AddMsg(note, 1, 1);
                note->MakeMidiMsgFromY(1);
                note->CalcPlayTime();
            }
            quorbel::updatePlayTime(*meas, 1);
            quorbel::updateStartTime(*meas, 1, false);
        }
    return doc;
}

void BM_PasteSystemIntoEmptyScore(benchmark::State& state) {
    long pasted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        quorbel::resetEngineContext();
        std::unique_ptr<CKvDoc> source = quarterScore(true);
        std::unique_ptr<CKvDoc> target = quarterScore(false);
        target->m_bUndoOn = 1;
        target->ResetBackup();
        CKvBlock* block = target->GetPage(0)->GetBlock(0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(block->Paste(source->mainSystem(), 0, 0, 0, 0, 1, 0, 1));
        state.PauseTiming();
        pasted = 0;
        for (short s = 0; s < kPasteStaves; ++s) pasted += target->mainSystem()->GetStaff(s)->GetMeas(kPasteMeasures - 1)->GetMsgNum();
        if (pasted != kPasteStaves * 4) state.SkipWithError("the paste did not fill the last measures");
        target.reset();
        source.reset();
        state.ResumeTiming();
    }
    state.counters["notes"] = static_cast<double>(kPasteStaves * kPasteMeasures * 4);
}
BENCHMARK(BM_PasteSystemIntoEmptyScore)->Unit(benchmark::kMillisecond);

// 1 000 measures inserted at the front of a 4-staff score of 1 000 measures of quarters, undo on, as the
// insertion dialog calls it (its snapshot, then the insertion with its own); the measures 0..999 of that score
// deleted again after the dialog's snapshot (goal: 100 ms each, one core).
void BM_InsertMeasuresAtTheFront(benchmark::State& state) {
    const std::vector<unsigned char> flags(kPasteStaves, 1);
    for (auto _ : state) {
        state.PauseTiming();
        quorbel::resetEngineContext();
        std::unique_ptr<CKvDoc> doc = quarterScore(true);
        doc->m_bUndoOn = 1;
        doc->ResetBackup();
        state.ResumeTiming();
        doc->ObjectBackup(1);
        benchmark::DoNotOptimize(doc->InsertMeasures(0, kPasteMeasures, 0, kPasteStaves, flags.data(), 1));
        state.PauseTiming();
        if (doc->mainSystem()->GetMeasNum() != 2 * kPasteMeasures) state.SkipWithError("no measures inserted");
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertMeasuresAtTheFront)->Unit(benchmark::kMillisecond);

void BM_DeleteThousandMeasures(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        quorbel::resetEngineContext();
        std::unique_ptr<CKvDoc> doc = quarterScore(true);
        doc->mainSystem()->AddMeas(kPasteMeasures);
        doc->MakeAddPage(kPasteMeasures, 0);
        doc->m_bUndoOn = 1;
        doc->ResetBackup();
        state.ResumeTiming();
        doc->ObjectBackup(1);
        benchmark::DoNotOptimize(doc->DeleteMeasure(0, kPasteMeasures - 1, -1));
        state.PauseTiming();
        if (doc->mainSystem()->GetMeasNum() != kPasteMeasures) state.SkipWithError("no measures deleted");
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteThousandMeasures)->Unit(benchmark::kMillisecond);

// Multi-measure rests over 8 staves x 1 000 measures, a note on staff 0 every 50 measures and the rest empty:
// the whole score compressed, and the compressed score expanded again, undo recording on (goal: 0.5 s each,
// one core).
constexpr short kRestStaves = 8;
constexpr long kRestMeasures = 1000;
constexpr long kNoteEvery = 50;

std::unique_ptr<CKvDoc> mostlyEmptyScore() {
    auto doc = std::make_unique<CKvDoc>();
    doc->CreateDocument(kRestStaves, kRestMeasures, 1, 4, 4);
    doc->m_nLineSpace = 20;
    doc->m_nStaffHeight78 = 70;
    CKvSystem* system = doc->mainSystem();
    for (long m = 0; m < kRestMeasures; m += kNoteEvery) {
        CKvMeas* meas = system->GetStaff(0)->GetMeas(m);
        auto* note = new CKvMsg(meas);
        note->m_nKind = MsgKind::Note;
        note->m_nVoice = 1;
        note->m_wType = 1;
        meas->CKvObject::AddMsg(note, 1, 1);
    }
    doc->m_bUndoOn = 1;
    doc->ResetBackup();
    return doc;
}

LOGFONTA restFont() {
    LOGFONTA font;
    font.lfHeight = -24;
    font.setFaceName("Serif");
    return font;
}

void BM_CompressRests(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        quorbel::resetEngineContext();
        std::unique_ptr<CKvDoc> doc = mostlyEmptyScore();
        state.ResumeTiming();
        benchmark::DoNotOptimize(doc->CompressRestMeas(60, restFont(), 2));
        state.PauseTiming();
        if (doc->mainSystem()->GetMeasNum() != 2 * (kRestMeasures / kNoteEvery))
            state.SkipWithError("the runs were not compressed");
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CompressRests)->Unit(benchmark::kMillisecond);

void BM_ExpandRests(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        quorbel::resetEngineContext();
        std::unique_ptr<CKvDoc> doc = mostlyEmptyScore();
        doc->CompressRestMeas(60, restFont(), 2);
        doc->ResetBackup();
        state.ResumeTiming();
        doc->UnCompressRestMeas(2);
        state.PauseTiming();
        if (doc->mainSystem()->GetMeasNum() != kRestMeasures) state.SkipWithError("the rests were not expanded");
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExpandRests)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A long editing session with undo and redo: 100 000 random steps on a score of 2 staves x 40 measures (note
// entry at the caret, deletion of a measure's symbols through a selection, ties, beams, undo and redo), as the
// program drives them. Reports the time per step, the peak memory of the whole run, the resident memory after
// the first and the last tenth of the steps (flat when the history frees what it no longer needs), and the
// message map's size (ids are never reused, so it grows with every symbol ever made).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/peak_memory.h"

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"

namespace {

constexpr long kSteps = 100000;
constexpr short kStaves = 2;
constexpr short kMeasures = 40;

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::unique_ptr<CKvDoc> sessionScore() {
    auto doc = std::make_unique<CKvDoc>();
    doc->CreateDocument(kStaves, kMeasures, 1, 4, 4);
    doc->m_nLineSpace = 20;
    doc->m_nStaffHeight78 = 70;
    doc->m_bUndoOn = 1;
    return doc;
}

// The caret on measure m of staff s, in the block that shows it.
CKvMeas* caretAt(CKvDoc& doc, short s, short m) {
    CKvMeas* meas = doc.mainSystem()->GetMeas(s, m);
    doc.m_pCurPage = doc.GetPageNum() > 0 ? doc.GetPage(0) : nullptr;
    doc.m_pCurBlock = doc.GetBlockByMeas(meas, &doc.m_pCurPage);
    doc.m_pCurStaff = doc.mainSystem()->GetStaff(s);
    doc.m_nCurStaff = s;
    doc.m_pCurMeas = meas;
    doc.m_wCaretPos = 0;
    return meas;
}

// One measure selected, its symbols marked, as the program's selection does.
void selectMeasure(CKvDoc& doc, CKvMeas* meas) {
    auto* record = new tagSELRECT;
    record->nType = 2;
    record->pMeas = meas;
    record->pPage = doc.m_pCurPage;
    record->pBlock = doc.m_pCurBlock;
    doc.m_pSelRectArray->Add(record);
    doc.SetSelectedMsg();
}

void oneStep(CKvDoc& doc, std::mt19937& rng) {
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto s = static_cast<short>(pick(kStaves));
    const auto m = static_cast<short>(pick(kMeasures));
    switch (pick(8)) {
    case 0:
    case 1:
    case 2: {  // a note typed at the caret (its own undo step)
        CKvMeas* meas = caretAt(doc, s, m);
        CKvMsg note(meas, POINT{static_cast<short>(pick(4) * 64), static_cast<short>(10 * (pick(9) - 4))},
                    MsgKind::Note, 1, static_cast<unsigned short>(3 + pick(2)), 1, 0, 0, 0, 0, 0);
        int result = 0;
        doc.InsertNoteMsgInCurrentMeas(&note, 3, 1, 1, 1, 1, &result);
        break;
    }
    case 3: {  // a measure's symbols deleted
        caretAt(doc, s, m);
        doc.ResetBackup();
        selectMeasure(doc, doc.m_pCurMeas);
        doc.DeleteMsgOnSelRect(0);
        doc.RemoveAllSelRect(1, 0);
        break;
    }
    case 4: {  // the notes of a measure tied and beamed
        caretAt(doc, s, m);
        doc.ResetBackup();
        selectMeasure(doc, doc.m_pCurMeas);
        if (pick(2) == 0) doc.BindByTie(1, 0, 0, 0, 0);
        else doc.BindByBeamGroup(1, 0);
        doc.RemoveAllSelRect(1, 0);
        break;
    }
    case 5:
    case 6:
        if (doc.IsMultiEnableUndo()) doc.MultiUndoStart();
        break;
    default:
        if (doc.IsMultiEnableRedo()) doc.MultiRedoStart();
        break;
    }
}

void BM_UndoSession(benchmark::State& state) {
    double peakMb = 0;
    long firstKb = 0, lastKb = 0;
    std::uint32_t mapSlots = 0;
    for (auto _ : state) {
        state.PauseTiming();
        quorbel::resetEngineContext();
        malloc_trim(0);
        const long startKb = residentKb();
        bench::PeakMemory peak;
        std::unique_ptr<CKvDoc> doc = sessionScore();
        std::mt19937 rng(20261213u);
        state.ResumeTiming();
        for (long step = 0; step < kSteps; ++step) {
            oneStep(*doc, rng);
            if (step + 1 == kSteps / 10 || step + 1 == kSteps) {
                state.PauseTiming();
                malloc_trim(0);
                (step + 1 == kSteps ? lastKb : firstKb) = residentKb() - startKb;
                state.ResumeTiming();
            }
        }
        state.PauseTiming();
        peakMb = peak.ownPeakMb();
        mapSlots = doc->mainSystem()->GetMapSize();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = static_cast<double>(kSteps);
    state.counters["peak_MB"] = peakMb;
    state.counters["rss_after_10pc_MB"] = static_cast<double>(firstKb) / 1024.0;
    state.counters["rss_at_end_MB"] = static_cast<double>(lastKb) / 1024.0;
    state.counters["map_slots"] = static_cast<double>(mapSlots);
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_UndoSession)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

/*
 * Runs the conversion of one recognised page into the document and holds the rounding its length
 * conversions share. The run copies the engine's result, corrects time signatures in that copy,
 * then lays out the page, builds blocks and adds notes before the symbols placed against them.
 * Running out of memory ends the run early without undoing finished steps; other exceptions pass
 * to the caller.
 */
#include "app/frontend/load_sem.h"

#include <new>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"
#include "recognition/frame/recognition_context.h"

namespace {

// Horizontal engine lengths: v x 6 x scale / 1600; vertical: v x staff size / 16.
constexpr std::int64_t kLayoutXFactor = 6;
constexpr std::int64_t kLayoutXDivisor = 1600;
constexpr std::int64_t kLayoutYDivisor = 16;

}  // namespace

std::int64_t LoadSemRound(std::int64_t numerator, std::int64_t denominator) {
    if (denominator <= 0) return 0;
    const std::int64_t q = platform::floorDiv(numerator, denominator);
    const std::int64_t rest = numerator - q * denominator;  // 0 .. denominator - 1
    // The strict comparison sends halves down: 3/2 gives 1, -3/2 gives -2, while 5/3 gives 2.
    return 2 * rest > denominator ? q + 1 : q;
}

CLoadSem::CLoadSem(CKvDoc* document) : m_pDoc(document) {}

CLoadSem::~CLoadSem() { freeCopy(); }

std::int32_t CLoadSem::LayoutX(std::int64_t v) const {
    // Multiplying before the one division keeps the fraction: v 100 at scale 100 is 60000 / 1600 =
    // 37.5, so 37.
    return static_cast<std::int32_t>(LoadSemRound(v * kLayoutXFactor * m_nScale, kLayoutXDivisor));
}

std::int32_t CLoadSem::LayoutY(std::int64_t v) const {
    return static_cast<std::int32_t>(LoadSemRound(v * m_nStaffSize, kLayoutYDivisor));
}

std::int32_t CLoadSem::lineSpace() const { return m_pDoc ? m_pDoc->m_nLineSpace : 0; }

void CLoadSem::ConvertRecognizedPage() {
    if (!m_pDoc) return;
    try {
        CopyRecognitionOutput();
        // Without a page there is nothing to convert.
        if (m_Output.pages.empty()) return;
        FitTimeSignaturesToMeasures(m_Output.pages.front());
        // Cleared for every page, so a later page never inherits the opening page's long bars.
        m_LongUnprintedBars.clear();
        if (m_pDoc->m_arrSystem.empty() || m_pDoc->m_arrSystem.front()->GetStaffNum() == 0) {
            TimeOfUnsignedPage(m_Output.pages.front(), m_nOpeningBeats, m_nOpeningUnit);
            // Measured against the opening time, so that must be settled first.
            m_LongUnprintedBars = LongUnprintedBars(m_Output.pages.front(), m_nOpeningBeats, m_nOpeningUnit);
        }
        SetupPageLayout();
        CreatePageBlocks();
        ApplyStaffConnections();
        CreateNotesAndBeams();
        CreateBlockSymbols();
        AddRolledChords();
        CreateEndings();
        if (m_bAddLeftover == 1) AddLeftoverBitmaps();
        SpaceDrawnSyllables();
        KeepLastBlockAboveTheMargin();
        FreeKeyChangeList();
        m_pDoc->JumpToPage(m_pDoc->GetPageNum() - 1);
    } catch (const std::bad_alloc&) {
        // The page stays as far as it was built; the copy is kept.
        FreeKeyChangeList();
    }
}

void CLoadSem::FreeKeyChangeList() {
    if (m_pEngine) m_pEngine->keyChanges.clear();
}

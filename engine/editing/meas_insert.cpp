// Measures in and out of the score: every staff, then the blocks that show them, the pages that hold the
// blocks and the caret.
#include <algorithm>
#include <vector>

#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/structure_edit.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

constexpr std::uint8_t kAtPosition = 1;     // staff flag: the staff gets the measures at the position
constexpr std::uint8_t kKeepClef = 255;     // CKvStaff::AddMeas: the template's clef

}  // namespace

// Each staff grows by the same nCount: a staff flagged 1 takes the measures at the position, the
// others take them at their end, so the staves stay equally long. The arguments, the count limit
// and the snapshot are settled before the first staff changes, and each refusal there returns 0
// with the score untouched. nPos may equal the measure count.
int CKvDoc::InsertMeasures(int nPos, int nCount, unsigned long dwFlags, int nStaves, const unsigned char* pStaffFlags,
                           int bBackup) {
    CKvSystem* system = mainSystem();
    if (!system) throw quorbel::InvalidArgument("CKvDoc::InsertMeasures: no system");
    if (nStaves != system->GetStaffNum() || !pStaffFlags) return 0;
    // Read before the loop because the staves grow there; MakeAddPage below needs the count from
    // before the insertion.
    const long oldCount = system->GetMeasNum();
    if (nCount <= 0 || nPos < 0 || nPos > oldCount) return 0;
    // Measure indices are 16-bit in the blocks and the caret: the score's limit holds.
    if (nCount > quorbel::kMaxMeasureObjects || InsertMeasEnble(static_cast<short>(nCount)) != -1) return 0;
    // The snapshot has to precede the loop, since it must hold the score as it was; when it can't
    // be made, nothing is inserted.
    if (bBackup && !quorbel::structureSnapshot(*this)) return 0;
    const bool after = (dwFlags & kInsertAfter) != 0;
    for (short i = 0; i < system->GetStaffNum(); ++i) {
        CKvStaff* staff = system->GetStaff(i);
        if (pStaffFlags[i] != kAtPosition) staff->AddMeas(nCount, nullptr, kKeepClef);
        else if (!after) staff->InsertMeas(nPos, nCount, 0);
        else if (staff->GetMeasNum() - 1 >= nPos + 1) staff->InsertMeas(nPos + 1, nCount, 1);
        else staff->AddMeas(nCount, nullptr, kKeepClef);
    }
    MakeAddPage(static_cast<int>(oldCount), 0);
    JumpToMeas(after ? nPos + 1 : nPos - nCount + 1);
    if (CKvCtrlTool::m_fIsAutoBlockCount && bBackup) AutoSetBlockCount(nPos, -1);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return 1;
}

// Works in two passes over the staves, the first only checking and the second removing, then
// refits the blocks and pages to the shorter score. Returns -2 when refused, the range's length
// when the system has no staves, and otherwise the count removed from the last staff. The third
// argument is ignored.
int CKvDoc::DeleteMeasure(int nFrom, int nTo, int) {
    constexpr int kRefused = -2;
    CKvSystem* system = mainSystem();
    if (!system) throw quorbel::InvalidArgument("CKvDoc::DeleteMeasure: no system");
    const int n = nTo - nFrom + 1;
    if (system->GetStaffNum() == 0) return n;
    // Every staff is checked before any changes, so a refusal leaves the score whole. A range that would
    // leave a staff without measures is refused too: the score keeps at least one measure.
    if (nFrom < 0 || nTo < nFrom) return kRefused;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        const long count = system->GetStaff(s)->GetMeasNum();
        // With four measures, 0..3 is refused because nothing would remain, while 0..2 passes and
        // leaves one.
        if (nFrom >= count || (nFrom == 0 && nTo >= count - 1)) return kRefused;
    }
    long removed = 0;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        const long count = std::min<long>(n, staff->GetMeasNum());
        // Links are cut before the removal, while nFrom and nTo still name the measures that are
        // about to go.
        quorbel::cutLinksLeaving(*system, *staff, nFrom, nTo);
        removed = staff->RemoveMeas(nFrom, count);
    }
    const long m = system->GetStaff(static_cast<short>(system->GetStaffNum() - 1))->GetMeasNum();
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        const bool hadBlocks = page->GetBlockNum() > 0;
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            CKvBlock* block = page->GetBlock(b);
            if (block->m_pSystem != system) continue;
            const long first = block->m_nFirstMeas;
            const long end = first + block->m_nMeasNum;
            // A block that reaches past the new end loses its surplus: with 10 measures left, a
            // block showing 8..11 has end 12 and gives up two. One that starts at 10 or later is
            // removed below.
            if (first < m && end >= m && end > m) block->DeleteMeas(static_cast<short>(end - m));
            if (first >= m || block->m_nMeasNum <= 0) {
                // Stepping b back makes the loop's increment land on the block that moves into the
                // freed place, which would otherwise be skipped.
                page->RemoveBlock(b--);
                continue;
            }
            block->UpdateMeasXY(1, 0, 1);
        }
        // Only a page that had blocks before this pass can go, so a page that held none to begin
        // with stays, and the last remaining page is kept even when empty.
        if (hadBlocks && page->IsEmptyPage() && GetPageNum() > 1) {
            quorbel::removePageAt(*this, p--);
        }
    }
    // The caret may have stood on a block or page removed above, so it is checked again before the
    // jump uses it.
    quorbel::revalidateCaret(*this, true);
    const int total = GetMeasCount(0, 0);
    const int target = nFrom > total ? total - 1 : nFrom;
    JumpToMeas(target);
    if (CKvCtrlTool::m_fIsAutoBlockCount) AutoSetBlockCount(target, -1);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return static_cast<int>(removed);
}

// Clears measures on one staff without shortening it: the range is removed, later measures move
// left, and as many new ones are added at the end. In a staff of ten, deleting 2..3 brings 4..9 to
// 2..7 and adds two. A system with a single staff has no neighbours to match, so there
// DeleteMeasure shortens the score. Returns 1 or 0.
int CKvDoc::DeleteMeasOnStaff(int nFrom, int nTo, int nStaff, int nSystem) {
    const int s = nSystem < 0 ? 0 : nSystem;
    if (s >= static_cast<int>(m_arrSystem.size())) return 0;
    CKvSystem* system = m_arrSystem[static_cast<std::size_t>(s)].get();
    if (system->GetStaffNum() == 1) return DeleteMeasure(nFrom, nTo, s) >= 0 ? 1 : 0;
    if (nStaff < 0 || nStaff >= system->GetStaffNum() || nFrom < 0 || nTo < nFrom) return 0;
    CKvStaff* staff = system->GetStaff(static_cast<short>(nStaff));
    CKvMeas* firstGone = staff->GetMeas(nFrom);
    if (!firstGone) return 0;
    // The clef is copied out now because firstGone is among the measures removed below.
    const std::uint8_t clef = firstGone->m_byClef;
    const long n = nTo - nFrom + 1;
    quorbel::cutLinksLeaving(*system, *staff, nFrom, nTo);
    const long removed = staff->RemoveMeas(nFrom, n);
    if (removed < 0) return 0;
    // The reference is the first staff, or the last one when the first is being edited; with at
    // least two staves here it is never the edited staff itself.
    CKvStaff* reference = system->GetStaff(nStaff == 0 ? static_cast<short>(system->GetStaffNum() - 1) : 0);
    CKvMeas* model = nFrom == 0 ? reference->GetMeas(0) : nullptr;
    // The measures removed are replaced, so the staff keeps the count of its neighbours.
    if (!staff->AddMeas(removed, model, clef)) return 0;
    // Bar lines moved left with their measures, so the whole staff takes them again from the
    // reference, index by index.
    for (long k = 0; k < staff->GetMeasNum(); ++k) {
        CKvMeas* meas = staff->GetMeas(k);
        const CKvMeas* ref = reference->GetMeas(k);
        if (!meas || !ref) continue;
        meas->m_byLeftBar = ref->m_byLeftBar;
        meas->m_byRightBar = ref->m_byRightBar;
    }
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            CKvBlock* block = page->GetBlock(b);
            // Blocks after the range are laid out again too, because the shift changed what they
            // show.
            if (block->m_pSystem != system || block->m_nFirstMeas + block->m_nMeasNum < nFrom) continue;
            block->UpdateMeasXY(1, 0, 1);
            // The caret's measure pointer may name a removed or shifted measure, so it is looked
            // up again from the block's first measure and the caret's offset in it.
            if (block == m_pCurBlock && m_pCurStaff) m_pCurMeas = m_pCurStaff->GetMeas(block->m_nFirstMeas + m_nCurMeas);
        }
    }
    quorbel::structureEditDone(*this);
    return 1;
}

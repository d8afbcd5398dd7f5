// Counts and caret queries, the staff and measure accessors and direct setters, and the measures and staves
// the selection covers.
#include <algorithm>
#include <cstring>

#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_links.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_system.h"

using quorbel::SelType::Measure;
using quorbel::SelType::Rect;
using quorbel::SelType::Staff;
using quorbel::SelType::StaffInBlock;

// ---- model lookups ----------------------------------------------------------------------------------------

short CKvStaff::GetIndexInSystem() const {
    // An answer of -1 means the staff is not linked to a system or its system does not list it.
    // Ossia staves are numbered in a list of their own, so index 0 can mean the first normal staff
    // or the first ossia staff, depending on m_nObjType.
    if (!m_pSystem) return -1;
    const bool ossia = m_nObjType == ObjType::OssiaStaff;
    const short count = ossia ? m_pSystem->GetOssiaStaffNum() : m_pSystem->GetStaffNum();
    for (short i = 0; i < count; ++i)
        if ((ossia ? m_pSystem->GetOssiaStaff(i) : m_pSystem->GetStaff(i)) == this) return i;
    return -1;
}

// The answer is the row inside this block, not the index in the system. The two differ when the
// block holds only some of the system's staves, so they must not be mixed.
short CKvBlock::GetStaffIndex(const CKvStaff* pStaff) const {
    for (short r = 0; r < GetStaffNum(); ++r)
        if (m_pStaffArray->GetAt(r) == pStaff) return r;
    return -1;
}

// ---- counts and the caret ---------------------------------------------------------------------------------

int CKvDoc::GetMeasCount(int nSystem, int bCompressed) {
    // A negative nSystem stands for the caret's system. An index outside the document answers -1,
    // while a system without staves answers 0.
    const int s = nSystem < 0 ? m_nCurSystem : nSystem;
    if (s < 0 || static_cast<std::size_t>(s) >= m_arrSystem.size()) return -1;
    CKvSystem& system = *m_arrSystem[static_cast<std::size_t>(s)];
    if (system.GetStaffNum() == 0) return 0;
    CKvStaff* first = system.GetStaff(0);
    int count = static_cast<int>(first->GetMeasNum());
    // A measure of compressed rests is one entry in the staff but stands for n measures. The entry
    // itself is already in count, so only n - 1 is added: 10 entries, one of them standing for 4
    // measures, give 10 + 3 = 13.
    if (bCompressed)
        for (const auto& meas : first->measures())
            if (const int n = meas ? meas->IsRestCompMeas(nullptr) : 0; n > 0) count += n - 1;
    return count;
}

// The count comes from the first staff of the selected ossia block. No such block, or one without
// staves, answers -1.
int CKvDoc::GetMeasCountInOssia() {
    CKvBlock* block = quorbel::docSelectedOssiaBlock(*this);
    if (!block || block->GetStaffNum() == 0) return -1;
    const CKvStaff* staff = block->GetStaff(0);
    return staff ? static_cast<int>(staff->GetMeasNum()) : -1;
}

int CKvDoc::GetStavesCount(int) {
    const CKvSystem* system = mainSystem();
    return system ? system->GetStaffNum() : 0;
}

// m_nCurMeas counts from the start of the caret's block, so the block's first measure number is
// added: a block starting at 8 with the caret in its measure 2 gives 10.
int CKvDoc::GetCurrentMeasNum() { return m_pCurBlock ? m_pCurBlock->m_nFirstMeas + m_nCurMeas : -1; }

int CKvDoc::GetCurrentStaffNum() {
    // Zero is also the answer without a caret staff and inside an ossia block, so a caller cannot
    // tell these cases from the first staff by the result alone.
    if (!m_pCurStaff || (m_pCurBlock && m_pCurBlock->isOssia())) return 0;
    return m_pCurStaff->GetIndexInSystem();
}

int CKvDoc::GetCurrentPageNum() {
    const short pages = GetPageNum();
    // This getter also writes: a caret page left beyond the end is moved to the last page, and the
    // page pointer follows it. With 3 pages, index 5 becomes 2; with no pages it becomes -1 and
    // the pointer is not set.
    if (m_nCurPage >= pages) {
        m_nCurPage = static_cast<std::int16_t>(pages - 1);
        if (m_nCurPage >= 0) m_pCurPage = GetPage(m_nCurPage);
    }
    return m_nCurPage;
}

// A caret page beyond the pages is repaired as GetCurrentPageNum does; without pages the answer is null.
CKvPage* CKvDoc::GetCurrentPage() {
    const int index = GetCurrentPageNum();
    return index >= 0 ? GetPage(static_cast<short>(index)) : nullptr;
}

int CKvDoc::GetBlockCountOnCurrentPage() { return m_pCurPage ? m_pCurPage->GetBlockNum() : 0; }

int CKvDoc::GetMeasCountOnCurrentBlock() { return m_pCurBlock ? m_pCurBlock->m_nMeasNum : 0; }

// Only the caret's indices are reset here; the pointers to the current page, block and staff are
// not touched. The indices start at 0, but m_wCaretMeasNo starts at 1.
int CKvDoc::Open() {
    m_nCurPage = 0;
    m_nCurBlock = 0;
    m_nCurSystem = 0;
    m_nCurStaff = 0;
    m_nCurMeas = 0;
    m_nCurMeasNo = 0;
    m_wCaretMeasNo = 1;
    return 1;
}

// ---- objects and direct setters (no undo of their own: the caller snapshots) ---------------------------

CKvStaff* CKvDoc::GetStaff(int nStaff, int nSystem) {
    // The range is checked before the cast to short, since a larger number would wrap round to
    // another system: 65536 would become 0.
    CKvSystem* system = nSystem >= 0 && nSystem <= SHRT_MAX ? systemAt(static_cast<short>(nSystem)) : nullptr;
    // The staff number is compared as an int for the same reason, and is narrowed only once it is
    // known to lie below the staff count.
    if (!system || nStaff < 0 || nStaff >= system->GetStaffNum()) return nullptr;
    return system->GetStaff(static_cast<short>(nStaff));
}

CKvMeas* CKvDoc::GetMeasure(int nMeas, int nStaff, int nSystem) {
    CKvStaff* staff = GetStaff(nStaff, nSystem);
    if (!staff || nMeas < 0 || nMeas >= staff->GetMeasNum()) return nullptr;
    return staff->GetMeas(nMeas);
}

int CKvDoc::SetMeasure(int nMeas, const CKvMeas& m, int nStaff, int nSystem) {
    // A negative nSystem finds no measure here and answers 0; unlike SetStaff, it does not stand
    // for the caret's system.
    CKvMeas* meas = GetMeasure(nMeas, nStaff, nSystem);
    if (!meas) return 0;
    *meas = m;
    return 1;
}

int CKvDoc::SetStaff(int nStaff, CKvStaff& s, int nSystem) {
    // GetStaff refuses a negative system, so the caret's system has to be put in before the call.
    CKvStaff* staff = GetStaff(nStaff, nSystem < 0 ? m_nCurSystem : nSystem);
    if (!staff) return 0;
    *staff = s;
    return 1;
}

std::string CKvDoc::GetStaffName(int nStaff, int) {
    const CKvStaff* staff = GetStaff(nStaff, 0);
    // The length is bounded by the size of the array, so a name that fills it without a
    // terminating zero is not read past its end. A missing staff gives an empty string.
    return staff ? std::string(staff->m_szName, strnlen(staff->m_szName, sizeof staff->m_szName)) : std::string();
}

int CKvDoc::AddMsg(short nStaff, long nMeas, CKvMsg* pMsg) {
    CKvStaff* staff = GetStaff(nStaff, 0);
    CKvMeas* meas = staff && nMeas >= 0 ? staff->GetMeas(nMeas) : nullptr;
    if (!meas) return 0;
    // The overload that takes a measure does the work, and its pointer is turned into 1 or 0. The
    // staff is looked up in system 0.
    CKvMsg* added = AddMsg(meas, pMsg, 1, 0);
    m_bChanged = 1;
    return added ? 1 : 0;
}

CKvMsg* CKvDoc::InsertNewMsg(short nStaff, long nMeas, CKvMsg* pMsg) {
    CKvMeas* meas = GetMeasure(static_cast<int>(nMeas), nStaff, 0);
    // A measure of compressed rests takes no new symbol, as it stands for several measures at
    // once. The refusal comes before pMsg is written to, so the caller's symbol is unchanged.
    if (!meas || !pMsg || meas->IsRestCompMeas(nullptr)) return nullptr;
    // The system and the parent are set before the insertion, so that the measure receives a
    // symbol already linked to its place.
    pMsg->m_pSystem = meas->m_pSystem;
    pMsg->m_pParent = meas;
    return meas->InsertNewMsg(*pMsg);
}

// A measure that does not exist answers 0, and nothing is written.
int CKvDoc::SetClefToMeas(short nStaff, long nMeas, unsigned char nClef) {
    CKvMeas* meas = GetMeasure(static_cast<int>(nMeas), nStaff, 0);
    if (!meas) return 0;
    meas->m_byClef = nClef;
    m_bChanged = 1;
    return 1;
}

void CKvDoc::SetTimbre(short nStaff, unsigned char nVoice, unsigned char nProgram) {
    CKvStaff* staff = GetStaff(nStaff, 0);
    // A voice beyond the program table is ignored, and the document is not marked as changed.
    if (!staff || nVoice >= sizeof staff->m_abyProgram) return;
    staff->m_abyProgram[nVoice] = nProgram;
    m_bChanged = 1;
}

// ---- selection ranges -------------------------------------------------------------------------------------

void CKvDoc::SelectCurrentPage() {
    // The old selection goes first, even when there turns out to be no current page, so the call
    // can end with nothing selected.
    RemoveAllSelRect(1, 0);
    if (!m_pCurPage || !m_pFileInfo) return;
    const CKvFileInfo& info = *m_pFileInfo;
    // The rectangle covers the whole sheet, margins included: margins of 50 and 50 with a usable
    // width of 700 give 800.
    const int width = info.leftMargin_ + info.rightMargin_ + info.usableWidth_;
    const int height = info.topMargin_ + info.bottomMargin_ + info.usableHeight_;
    RECT rc{};
    rc.top = -m_pCurPage->m_rcPage.top;
    rc.left = -m_pCurPage->m_rcPage.left;
    // With several pages shown side by side, the left edge also takes in the page's own position
    // on the screen. The right edge is computed from rc.left, so it has to come after this line.
    if (CKvCtrlTool::m_fIsMultiPage) rc.left = GetPageScreenPos(m_pCurPage).left - m_pCurPage->m_rcPage.left;
    rc.right = rc.left + width;
    rc.bottom = rc.top + height;
    AddSelRect(Rect, &rc, nullptr, nullptr, nullptr);
    // The flag is cleared after the rectangle is added: one selected page does not count as the
    // whole document.
    m_bAllSelected = 0;
}

namespace {

bool measureMeets(const CKvBlock& block, const CKvMeas& meas, const RECT& rc) {
    CRect cell = meas.m_rcMeas;
    // A measure's rectangle is relative to its block, so a copy is moved by the block's origin
    // before the comparison. A measure from 100 to 200 in a block at 300 is tested as 400 to 500.
    // Rectangles that only share an edge do not meet.
    cell.OffsetRect(block.m_rcBlock.left, block.m_rcBlock.top);
    CRect meet;
    return meet.IntersectRect(cell, CRect(rc)) != 0;
}

}  // namespace

// Counts the selected measures of the main system's normal blocks. The unit is the cell, one
// measure on one staff, so a rectangle over 3 measures on 2 staves gives 6. A block or staff
// record adds or returns a whole run of measures instead. Nothing selected answers -1, never 0.
int CKvDoc::GetSelMeasCount() {
    const auto& records = m_pSelRectArray->items();
    CKvSystem* system = mainSystem();
    if (records.empty() || !system) return -1;
    int count = 0;
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        for (auto& block : page->m_arrBlock) {
            if (!block || block->m_pSystem != system) continue;
            bool blockDone = false;
            for (short r = 0; r < block->GetStaffNum() && !blockDone; ++r) {
                CKvStaff* staff = block->m_pStaffArray->GetAt(r);
                for (int c = 0; c < block->m_nMeasNum && !blockDone; ++c) {
                    const CKvMeas* meas = quorbel::cellMeas(*block, r, c);
                    if (!meas) continue;
                    for (const tagSELRECT* record : records) {
                        if (!record || !quorbel::appliesTo(*record, page)) continue;
                        if (record->nType == Rect && measureMeets(*block, *meas, record->rc)) {
                            ++count;
                            // Leaving the record loop at the first match keeps a cell that lies
                            // under two overlapping rectangles from being counted twice.
                            break;
                        }
                        if (record->nType == StaffInBlock && record->pBlock == block.get()) {
                            count += block->m_nMeasNum;
                            // The block's measures were added in one go, so its remaining cells
                            // are skipped; otherwise each of them would add the whole block again.
                            blockDone = true;
                            break;
                        }
                        // A selected staff settles the answer at once: its full measure count is
                        // returned, and whatever was counted before is dropped.
                        if (record->nType == Staff && record->pStaff == staff) {
                            const int n = static_cast<int>(staff->GetMeasNum());
                            return n > 0 ? n : -1;
                        }
                    }
                }
            }
        }
    }
    return count > 0 ? count : -1;
}

namespace {

// The walk of GetSelMeasNumRange over normal blocks, or over ossia blocks (without single measures).
int selectionRange(CKvDoc& doc, bool ossia, int& first, int& last) {
    const auto& records = doc.m_pSelRectArray->items();
    // This early exit leaves first and last as the caller passed them. The later exit, where
    // records exist but match nothing, sets both to -1.
    if (doc.m_arrSystem.empty() || records.empty()) return -1;
    int lo = -1;
    int hi = -1;
    const CKvSystem* fixed = nullptr;
    for (const tagSELRECT* record : records) {
        if (!record) continue;
        // A whole staff ends the search whatever earlier records found: the range is 0 to its last
        // measure, and the answer is 0 without looking up the staff's system.
        if (record->nType == Staff) {
            if (!record->pStaff) continue;
            first = 0;
            last = static_cast<int>(record->pStaff->GetMeasNum()) - 1;
            return 0;
        }
        if (record->nType == Measure) {
            // The ossia walk passes over single measures, and the walk over normal blocks takes
            // the first one as a range of one measure.
            if (ossia || !record->pMeas) continue;
            first = last = static_cast<int>(record->pMeas->indexInStaff());
            return 0;
        }
        if (record->nType == StaffInBlock) {
            const CKvBlock* block = record->pBlock;
            if (!block || block->isOssia() != ossia) continue;
            const int blockFirst = block->m_nFirstMeas;
            // Both ends are inclusive: a block starting at measure 8 with 4 measures covers 8 to
            // 11.
            const int blockLast = blockFirst + block->m_nMeasNum - 1;
            if (lo == -1) {
                lo = blockFirst;
                hi = blockLast;
                // The first match fixes the system. Measure numbers of different systems cannot
                // share one range, so later matches from another system are left out.
                fixed = block->m_pSystem;
            } else if (block->m_pSystem == fixed) {
                hi = std::max(hi, blockLast);
            }
            continue;
        }
        if (record->nType != Rect) continue;
        quorbel::forEachPageOf(doc, *record, [&](CKvPage& page) {
            for (auto& block : ossia ? page.m_arrOssiaBlock : page.m_arrBlock) {
                if (!block || (fixed && block->m_pSystem != fixed)) continue;
                quorbel::forEachCell(*block, [&](int, int c, CKvStaff&, CKvMeas& meas) {
                    // Cells come with a column inside the block, so the block's first measure
                    // number is added to get the number in the staff: column 2 of a block starting
                    // at 8 is measure 10.
                    if (!measureMeets(*block, meas, record->rc)) return;
                    const int m = block->m_nFirstMeas + c;
                    if (lo == -1) {
                        lo = m;
                        fixed = block->m_pSystem;
                    } else if (block->m_pSystem == fixed) {
                        hi = m;
                    }
                });
            }
        });
    }
    if (lo == -1) {
        first = last = -1;
        return -1;
    }
    first = lo;
    // hi stays -1 when only one cell was met, since the first hit sets lo alone. The range is then
    // a single measure, for example 5 to 5.
    last = hi == -1 ? lo : hi;
    for (std::size_t s = 0; s < doc.m_arrSystem.size(); ++s)
        if (doc.m_arrSystem[s].get() == fixed) return static_cast<int>(s);
    return -1;
}

}  // namespace

int CKvDoc::GetSelMeasNumRange(int& first, int& last) { return selectionRange(*this, false, first, last); }

int CKvDoc::GetSelMeasNumRangeInOssia(int& first, int& last) { return selectionRange(*this, true, first, last); }

int CKvDoc::GetSelStavesCount(int nSystem) {
    // The list lives in the engine context and is shared with GetSelStaffNum, which reads it by
    // position. It is emptied before the system is checked, so a failed call leaves no old staves
    // behind.
    auto& found = quorbel::engineContext().selStaves;
    found.clear();
    const int s = nSystem < 0 ? m_nCurSystem : nSystem;
    if (s < 0 || static_cast<std::size_t>(s) >= m_arrSystem.size()) return -1;
    CKvSystem* system = m_arrSystem[static_cast<std::size_t>(s)].get();
    for (short k = 0; k < system->GetStaffNum(); ++k) {
        CKvStaff* staff = system->GetStaff(k);
        for (short p = 0; p < GetPageNum(); ++p) {
            CKvPage* page = GetPage(p);
            bool selected = false;
            for (auto& block : page->m_arrBlock) {
                if (!block || block->m_pSystem != system) continue;
                for (const tagSELRECT* record : m_pSelRectArray->items()) {
                    if (!record || !quorbel::appliesTo(*record, page)) continue;
                    // A rectangle is tested against the staff's place in this block, while the two
                    // staff kinds of record are matched by the staff they name.
                    if ((record->nType == Rect && block->IsStaffSelected(staff, &record->rc)) ||
                        ((record->nType == StaffInBlock || record->nType == Staff) && record->pStaff == staff)) {
                        selected = true;
                        break;
                    }
                }
                if (selected) break;
            }
            // The staff is added once for each page on which it is selected, so the list and the
            // returned count follow pages as well as staves.
            if (selected) found.push_back(staff);
        }
    }
    return found.empty() ? -1 : static_cast<int>(found.size());
}

int CKvDoc::GetSelStaffNum(int i) {
    const auto& found = quorbel::engineContext().selStaves;
    // The index refers to the list filled by the last GetSelStavesCount, so that call has to come
    // first, with no staff deleted in between: the list holds plain pointers. An index outside it
    // throws instead of answering -1.
    if (i < 0 || static_cast<std::size_t>(i) >= found.size())
        throw quorbel::InvalidArgument("CKvDoc::GetSelStaffNum: index out of range");
    return found[static_cast<std::size_t>(i)]->GetIndexInSystem();
}

// The range is given in rows of the blocks, not in system indices, and blocks of every system are
// looked at. The answer is 0 when something was found, else -1 with both ends at -1.
int CKvDoc::GetSelStaffNumRange(int& first, int& last) {
    first = last = -1;
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        for (auto& block : page->m_arrBlock) {
            if (!block) continue;
            for (short r = 0; r < block->GetStaffNum(); ++r) {
                CKvStaff* staff = block->m_pStaffArray->GetAt(r);
                for (const tagSELRECT* record : m_pSelRectArray->items()) {
                    if (!record || !quorbel::appliesTo(*record, page)) continue;
                    const bool covers =
                        (record->nType == Rect && block->IsStaffSelected(staff, &record->rc)) ||
                        ((record->nType == StaffInBlock || record->nType == Staff) && record->pStaff == staff);
                    if (!covers) continue;
                    if (first == -1) first = last = r;
                    else last = std::max<int>(last, r);
                }
            }
        }
    }
    return first != -1 ? 0 : -1;
}

int CKvDoc::GetStaffSelStatus(int nStaff, int) {
    // The bounds are checked against the main system before the number is narrowed to short; a
    // staff outside them counts as not selected.
    if (nStaff < 0 || nStaff >= GetStavesCount(0)) return 0;
    return IsStaffSelected(static_cast<short>(nStaff));
}

// Answers 1 when a block in question holds a different number of staves than the main system, not
// when a given staff can be seen. Without a selection the caret's block is judged, else the blocks
// the selection records reach.
int CKvDoc::IsStaffVisible() {
    const CKvSystem* system = mainSystem();
    if (!system) return 0;
    const short staves = system->GetStaffNum();
    if (m_pSelRectArray->GetSize() == 0) return m_pCurBlock && m_pCurBlock->GetStaffNum() != staves ? 1 : 0;
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        for (auto& block : page->m_arrBlock) {
            if (!block) continue;
            for (const tagSELRECT* record : m_pSelRectArray->items()) {
                if (!record || !quorbel::appliesTo(*record, page)) continue;
                // A Staff record makes each block on the pages it applies to a candidate, without
                // checking that the block holds that staff.
                const bool candidate = (record->nType == Rect && block->IsStaffSelected(nullptr, &record->rc)) ||
                                       (record->nType == StaffInBlock && record->pBlock == block.get()) ||
                                       record->nType == Staff;
                if (candidate && block->GetStaffNum() != staves) return 1;
            }
        }
    }
    return 0;
}

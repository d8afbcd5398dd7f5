// The selection records of a document, the selected marks and the redraw rectangle after an edit at the
// caret.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_system.h"

using quorbel::SelType::Measure;
using quorbel::SelType::Rect;
using quorbel::SelType::Staff;
using quorbel::SelType::StaffInBlock;

namespace {

constexpr int kRedrawMarginSpaces = 2;  // the redraw rectangle reaches two staff spaces beyond the measure

// Targets are compared by pointer and the area by value. That works because IsSelChanged stores
// copies of the records, and a copy still points at the same page, block, staff and measure.
bool sameRecord(const tagSELRECT& a, const tagSELRECT& b) {
    return a.nType == b.nType && a.pPage == b.pPage && a.pBlock == b.pBlock && a.pStaff == b.pStaff &&
           a.pMeas == b.pMeas && CRect(a.rc) == CRect(b.rc);
}

// Frees and drops the records that match.
template <typename Pred>
void removeRecords(CBackupPtrArray<tagSELRECT>& list, Pred pred) {
    // The list owns its records through raw pointers, so each is deleted before its slot is
    // erased. After an erase the next record slides into slot i, so i stays put; moving on would
    // skip that record.
    auto& records = list.items();
    for (std::size_t i = 0; i < records.size();) {
        if (records[i] && pred(*records[i])) {
            delete records[i];
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

template <typename Pred>
bool anyRecord(CBackupPtrArray<tagSELRECT>& list, Pred pred) {
    const auto& records = list.items();
    // Empty slots match nothing, so the predicates may dereference their record freely.
    return std::any_of(records.begin(), records.end(), [&](const tagSELRECT* r) { return r && pred(*r); });
}

void clearMarks(CKvObject& container) {
    quorbel::forEachChild(container, [](CKvMsg& msg) { msg.SetSelect(0); });
}

}  // namespace

// Wider records absorb narrower ones: a staff covers its staff-in-block records, and both cover
// measures. Adding something already covered returns early and leaves records, flags and marks
// alone. Adding something wider first drops what it swallows: three measure records on one staff
// followed by a Staff record for it leave one record.
void CKvDoc::AddSelRect(short nType, RECT* pRect, CKvMeas* pMeas, CKvStaff* pStaff, CKvBlock* pBlock) {
    auto& list = *m_pSelRectArray;
    const RECT rc = pRect ? *pRect : RECT{};
    // The staff the measure stands on, or the staff named.
    CKvStaff* measStaff = pMeas ? pMeas->staff() : pStaff;
    // With just one of pMeas and pStaff given, both locals name the same staff. With both given,
    // the named staff goes into the record and the measure's own staff decides which measure
    // records are dropped.
    CKvStaff* staff = pStaff ? pStaff : measStaff;
    std::unique_ptr<tagSELRECT> record;
    switch (nType) {
    case Rect:
        record.reset(new (std::nothrow) tagSELRECT{Rect, m_pCurPage, nullptr, nullptr, nullptr, rc});
        break;
    case Measure:
        if (anyRecord(list, [&](const tagSELRECT& r) {
                return (r.nType == Measure && r.pMeas == pMeas) ||
                       (r.nType == StaffInBlock && r.pBlock == pBlock && r.pStaff == measStaff) ||
                       (r.nType == Staff && r.pStaff == measStaff);
            }))
            return;
        // A measure record leaves pStaff null, so code that needs its staff has to go through
        // pMeas->staff().
        record.reset(new (std::nothrow)
                         tagSELRECT{Measure, pBlock ? pBlock->m_pPage : nullptr, pBlock, nullptr, pMeas, rc});
        break;
    case StaffInBlock:
        removeRecords(list, [&](const tagSELRECT& r) {
            return r.nType == Measure && r.pMeas && r.pMeas->staff() == measStaff;
        });
        if (anyRecord(list, [&](const tagSELRECT& r) {
                return (r.nType == StaffInBlock && r.pBlock == pBlock && r.pStaff == staff) ||
                       (r.nType == Staff && r.pStaff == staff);
            }))
            return;
        record.reset(new (std::nothrow)
                         tagSELRECT{StaffInBlock, pBlock ? pBlock->m_pPage : nullptr, pBlock, staff, nullptr, rc});
        break;
    case Staff:
        removeRecords(list, [&](const tagSELRECT& r) {
            return (r.nType == Measure && r.pMeas && r.pMeas->staff() == measStaff) ||
                   (r.nType == StaffInBlock && r.pStaff == staff);
        });
        if (anyRecord(list, [&](const tagSELRECT& r) { return r.nType == Staff && r.pStaff == staff; })) return;
        // A whole-staff record carries no page, block or rectangle, because it applies wherever
        // the staff is drawn.
        record.reset(new (std::nothrow) tagSELRECT{Staff, nullptr, nullptr, staff, nullptr, RECT{}});
        break;
    default:
        break;
    }
    // A type outside this range stores nothing, yet the flags below are still set and the marks
    // collected again.
    const bool added = nType >= Rect && nType <= Staff;
    if (added) {
        if (!record) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return;
        }
        // The unique_ptr keeps ownership until Add has returned. If Add throws, the record is
        // freed here; releasing it earlier would leak it, and releasing it later than this
        // function would free it twice.
        try {
            list.Add(record.get());
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return;
        }
        static_cast<void>(record.release());
        if (nType == Rect) SetEditStatus(POINT{rc.left, rc.top});
    }
    m_bSelected = 1;
    m_nSelWord = 1;
    // This comes last because it collects from the records, so the new one has to be in the list
    // already.
    SetSelectedMsg();
}

// A document without a system clears only the records and the flags (there are no marks).
void CKvDoc::RemoveAllSelRect(int bClearFlags, int bKeepRecords) {
    if (!bKeepRecords) deleteSelRects();
    if (bClearFlags) {
        m_bSelected = 0;
        m_bAllSelected = 0;
    }
    m_nSelWord = 1;
    // The list has the final say over m_bSelected: with bClearFlags set and two records kept, the
    // flag goes to 0 above and back to 1 here. m_bAllSelected has no such correction.
    m_bSelected = m_pSelRectArray->GetSize() > 0 ? 1 : 0;
    if (CKvSystem* system = mainSystem()) {
        // The marks are cleared by walking main staves, ossia staves and page symbols rather than
        // m_arrSelMsg, so a marked symbol that is not in that list is reached too.
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (CKvStaff* staff = system->GetStaff(s))
                for (const auto& meas : staff->measures())
                    if (meas) clearMarks(*meas);
        for (short s = 0; s < system->GetOssiaStaffNum(); ++s)
            if (CKvStaff* staff = system->GetOssiaStaff(s))
                for (const auto& meas : staff->measures())
                    if (meas) clearMarks(*meas);
        for (short p = 0; p < GetPageNum(); ++p)
            for (auto& msg : GetPage(p)->m_arrMsg)
                if (msg) msg->SetSelect(0);
    }
    m_arrSelMsg.clear();
}

// Calling this has a side effect: on a difference the stored snapshot is replaced, so a second
// call with the same records returns 0. Records are compared by position, so a changed order
// counts as a change. With no snapshot stored the answer is 0, even when three records have just
// been added and are now stored.
int CKvDoc::IsSelChanged() {
    const auto& current = m_pSelRectArray->items();
    const std::size_t stored = m_arrPrevSelRect.size();
    if (stored > 0 && stored == current.size()) {
        bool same = true;
        for (std::size_t i = 0; i < stored && same; ++i)
            same = current[i] && sameRecord(*m_arrPrevSelRect[i], *current[i]);
        if (same) return 0;
    }
    const int changed = stored > 0 ? 1 : 0;
    m_arrPrevSelRect.clear();
    for (const tagSELRECT* record : current)
        if (record) m_arrPrevSelRect.push_back(std::make_unique<tagSELRECT>(*record));
    return changed;
}

int CKvDoc::IsStaffSelected(short nStaff) {
    constexpr short kNoStaff = -1;  // 65535 as the program passes it
    CKvSystem* system = mainSystem();
    if (nStaff == kNoStaff || !system || nStaff < 0 || nStaff >= system->GetStaffNum()) return 0;
    CKvStaff* staff = system->GetStaff(nStaff);
    // Rectangles are resolved by asking each block of their page, while the two staff types match
    // by pointer. A Measure record does not make its staff count as selected.
    for (const tagSELRECT* record : m_pSelRectArray->items()) {
        if (!record) continue;
        if (record->nType == Rect && record->pPage) {
            for (auto& block : record->pPage->m_arrBlock)
                if (block && block->IsStaffSelected(staff, &record->rc)) return 1;
        } else if ((record->nType == StaffInBlock || record->nType == Staff) && record->pStaff == staff) {
            return 1;
        }
    }
    return 0;
}

void CKvDoc::SetSelectedMsg() {
    // The old marks must go before GetSelectedMsg runs, since it empties the list that says which
    // symbols carry them. Under m_bAllSelected the new list stays empty and no symbol is marked
    // below.
    for (CKvMsg* msg : m_arrSelMsg)
        if (msg) msg->m_bSelected = 0;
    m_arrSelMsg.clear();
    GetSelectedMsg();
    for (CKvMsg* msg : m_arrSelMsg)
        if (msg) msg->m_bSelected = 1;
}

void CKvDoc::AddSelMsg(CKvMsg* pMsg) { m_arrSelMsg.push_back(pMsg); }

// Decision: the block rectangle of the final union is moved by the page's screen position first, so the
// whole result is in screen coordinates.
void CKvDoc::GetReDrawRect() {
    CKvBlock* block = m_pCurBlock;
    CKvPage* page = m_pCurPage;
    // The early returns without a result leave m_rcRedraw and m_bRedraw as they were, so an
    // earlier request survives.
    if (!block || !page) return;
    const int sp = m_nLineSpace;
    const CPoint screen = GetPageScreenPos(page).TopLeft();
    CRect blockRect = block->m_rcBlock;
    if (block->isOssia()) {
        blockRect.OffsetRect(screen.x, screen.y);
        blockRect.InflateRect(kRedrawMarginSpaces * sp, 0);
        m_rcRedraw = blockRect;
        m_bRedraw = 1;
        return;
    }
    if (m_pCurMeas) {
        const long index = m_pCurMeas->indexInStaff();
        // A measure that stands before the first one of this block belongs to an earlier block. A
        // negative index is let through.
        if (index >= 0 && index < block->m_nFirstMeas) return;
    }
    CRect rc = blockRect;
    const auto& blocks = page->m_arrBlock;
    const auto at = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.get() == block; });
    if (at == blocks.end()) return;
    // The strip first spans the gap between the neighbouring blocks, or starts at the page top for
    // the first block.
    rc.top = at == blocks.begin() ? 0 : (*(at - 1))->m_rcBlock.bottom;
    if (at + 1 != blocks.end()) {
        rc.bottom = (*(at + 1))->m_rcBlock.top;
    } else {
        const int pageHeight = page->m_rcPage.Height();
        // A last block that reaches past the page gets its own height added below: from 900 to
        // 1100 on a page 1000 high, the bottom becomes 2200 - 900 = 1300.
        rc.bottom = blockRect.bottom < pageHeight ? pageHeight : 2 * blockRect.bottom - blockRect.top;
    }
    const int rows = block->GetStaffNum();
    // The inner max keeps the upper bound at 0 for a block without staves; clamp is undefined when
    // its upper bound lies below the lower one.
    const int r = std::clamp<int>(m_nCurStaff, 0, std::max(rows - 1, 0));
    const int top = blockRect.top;
    // The strip narrows to the rows around the current one. In a block of three, row 1 gives the
    // bottom of row 0 to the bottom of row 2; row 0 keeps the gap above, and row 2 keeps the gap
    // below.
    if (r > 0) {
        rc.top = top + quorbel::rowBottomY(*block, r - 1);
        if (r + 1 < rows) rc.bottom = top + quorbel::rowBottomY(*block, r + 1);
    } else if (rows >= 2) {
        rc.bottom = top + quorbel::rowBottomY(*block, 1);
    }
    const int col = std::clamp<int>(m_nCurMeas, 0, std::max<int>(block->m_nMeasNum - 1, 0));
    rc.left = blockRect.left + quorbel::boundaryX(*block, col);
    rc.right = blockRect.left + quorbel::boundaryX(*block, col + 1);
    rc.OffsetRect(screen.x, screen.y);
    // The side margin is added before the union, so it widens the measure strip and not the block.
    // With a line space of 8 the strip grows by 16 to the left and right.
    rc.InflateRect(kRedrawMarginSpaces * sp, 0);
    blockRect.OffsetRect(screen.x, screen.y);
    rc.UnionRect(rc, blockRect);
    m_rcRedraw = rc;
    m_bRedraw = 1;
}

void CKvDoc::GetInvalidateRect(RECT* pRect) const {
    if (pRect) *pRect = m_rcRedraw;
}

namespace quorbel {

void docGetReDrawRect(CKvDoc& doc) { doc.GetReDrawRect(); }

}  // namespace quorbel

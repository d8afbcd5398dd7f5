// Hidden staves: a block shows a staff of its system as a row, or hides it; rows are removed and put back
// block by block. Also the view bits of staves and measures that tell the renderer what to draw.
//
// Decision: no hiding form leaves a block without rows (a block needs one row to be laid out and hit);
// the exported form and the whole-document form stop at the last row as the selection form does.
#include <algorithm>

#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_links.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

using quorbel::SelType::Rect;
using quorbel::SelType::Staff;
using quorbel::SelType::StaffInBlock;

namespace {

constexpr int kHandleWidth = 20;       // a staff handle reaches this far left of the first boundary
constexpr int kHandleHeightSpaces = 4; // and this many line spaces up from the row's bottom line
// Passed to CheckFreeMemory before SetMeasViewAttr touches a measure, since each measure in the
// range is backed up first.
constexpr std::size_t kMeasViewFreeBytes = 1000000;

// The row's area in page coordinates (the union of its measures, as the block lays them out).
CRect rowArea(const CKvBlock& block, short r) {
    // Measures are placed relative to their block, so the union is moved by the block's corner at
    // the end: a measure from x 10 to 60 in a block whose left is 100 covers 110 to 160. A row
    // without a staff or measures yields an empty area, which meets no selection rectangle.
    CRect all;
    CKvStaff* staff = block.GetStaff(r);
    for (int j = 0; staff && j < block.m_nMeasNum; ++j)
        if (const CKvMeas* meas = staff->GetMeas(static_cast<long>(block.m_nFirstMeas) + j)) all.UnionRect(all, meas->m_rcMeas);
    all.OffsetRect(block.m_rcBlock.left, block.m_rcBlock.top);
    return all;
}

bool recordSelectsRow(const tagSELRECT& record, const CKvBlock& block, short r) {
    const CKvStaff* staff = block.GetStaff(r);
    // Each record type has its own reach: a rectangle takes the rows it overlaps, StaffInBlock
    // takes the staff in one block only, and Staff takes it in whichever block shows it.
    switch (record.nType) {
    case Rect: {
        // Rectangles are in page coordinates, so the same numbers on another page would match rows
        // that were not selected.
        if (record.pPage != block.m_pPage) return false;
        CRect meet;
        return meet.IntersectRect(rowArea(block, r), CRect(record.rc)) != 0;
    }
    case StaffInBlock: return record.pBlock == &block && record.pStaff == staff;
    case Staff: return record.pStaff == staff;
    default: return false;
    }
}

// Distances count line spaces; callers multiply them by m_nLineSpace. Without file information
// they are 0, and rows then move by nothing.
int staffDistanceOf(const CKvDoc& doc) { return doc.m_pFileInfo ? doc.m_pFileInfo->staffDistance_ : 0; }
int blockDistanceOf(const CKvDoc& doc) { return doc.m_pFileInfo ? doc.m_pFileInfo->blockDistance_ : 0; }

// Puts back every staff of the system the block does not show, at its system index; returns the growth.
int showAllRows(CKvBlock& block, int gap, int lineSpace) {
    CKvSystem* system = block.m_pSystem;
    // A block without rows has no last row to measure from, so it is left as it is.
    if (!system || block.GetStaffNum() == 0) return 0;
    const int before = block.lastRowY();
    // Going up through the system indexes keeps rows 0 to k equal to staves 0 to k after each
    // step, provided the rows stood in system order. With only staff 2 of three shown at y 100 and
    // a gap of 50, staff 0 gives rows 100 and 150, staff 1 gives 100, 150 and 200, and the growth
    // is 100.
    for (short k = 0; k < system->GetStaffNum(); ++k) {
        CKvStaff* staff = system->GetStaff(k);
        if (block.GetStaffIndex(staff) >= 0) continue;
        const short rows = block.GetStaffNum();
        if (k >= rows) {
            // The new y is worked out from the last row before the staff is added below it.
            block.m_arrStaffY.push_back(platform::wrapU16(block.lastRowY() + gap));
            block.m_pStaffArray->Add(staff);
        } else {
            // The old y is copied before the shift, because the returning staff takes that place
            // and the row there, with those below it, moves down by the gap. The y list and the
            // staff array must receive their entry at the same index.
            const std::uint16_t y = block.m_arrStaffY[static_cast<std::size_t>(k)];
            for (std::size_t r = static_cast<std::size_t>(k); r < block.m_arrStaffY.size(); ++r)
                block.m_arrStaffY[r] = platform::wrapU16(block.m_arrStaffY[r] + gap);
            block.m_arrStaffY.insert(block.m_arrStaffY.begin() + k, y);
            block.m_pStaffArray->InsertAt(k, staff);
        }
        // Chord records go to the end whatever the row, so they must be found by their staff
        // pointer and not by row index.
        block.m_arrChordPos.push_back(
            std::make_unique<tagCHORDPOS>(tagCHORDPOS{platform::wrap16(lineSpace), staff}));
    }
    // Name points are rebuilt only for a block that already had them; their number has to follow
    // the new rows.
    if (!block.m_arrStaffNamePt.empty()) block.SetStaffNamePoint();
    return block.lastRowY() - before;
}

// Later blocks of the page (after `from`) move by dy.
void moveLaterBlocks(CKvPage& page, const CKvBlock* from, int dy) {
    if (dy == 0) return;
    bool after = false;
    for (auto& block : page.m_arrBlock) {
        // The test comes before the flag is set, so the block that grew stays in place and only
        // those behind it in the array move.
        if (after) block->m_rcBlock.OffsetRect(0, dy);
        if (block.get() == from) after = true;
    }
}

CKvBlock* selectedOssia(CKvDoc& doc) { return quorbel::docSelectedOssiaBlock(doc); }

CKvStaff* mainStaff(CKvDoc& doc, short index) {
    CKvSystem* system = doc.mainSystem();
    return system && index >= 0 && index < system->GetStaffNum() ? system->GetStaff(index) : nullptr;
}

void applyStaffView(CKvDoc& doc, CKvStaff* staff, unsigned char change, std::uint16_t size) {
    if (!staff) return;
    // The high half of change picks the bits to write and the low half holds their values. With
    // m_byVisible 0x03 and change 0x21, only control 0x20 is set, so bit 1 takes its value 0 and
    // the result is 0x01; the low bit 0 of change is ignored without its control 0x10.
    for (int pair = 0; pair < 4; ++pair) {
        const auto value = static_cast<std::uint8_t>(1u << pair);
        const auto control = static_cast<std::uint8_t>(value << 4);
        if (!(change & control)) continue;
        staff->m_byVisible = static_cast<std::uint8_t>((staff->m_byVisible & ~value) | (change & value));
    }
    // The size is written even when no control bit is set.
    staff->m_wValue = size;
    doc.m_bChanged = 1;
}

}  // namespace

// ---- rows of a block --------------------------------------------------------------------------------------

short CKvBlock::DeleteStaff(CKvStaff* pStaff) {
    // Returns 1 only when a row was removed, which callers use to decide whether to move later
    // blocks. It does not protect the last row itself: callers test GetStaffNum() > 1 first.
    if (!pStaff || pStaff->m_pSystem != m_pSystem) return 0;
    const short r = GetStaffIndex(pStaff);
    if (r < 0) return 0;
    DeleteStaff(r, 1);
    // Names are matched by row index, so the index found before the removal is still the right one
    // for them.
    const auto at = static_cast<std::size_t>(r);
    if (at < m_arrStaffNamePt.size()) {
        m_arrStaffNamePt.erase(m_arrStaffNamePt.begin() + r);
        if (at < m_arrStaffNameCtrl.size()) m_arrStaffNameCtrl.erase(m_arrStaffNameCtrl.begin() + r);
    }
    // Chord records are matched by staff, as their order need not follow the rows. Null records
    // are dropped in the same pass.
    std::erase_if(m_arrChordPos, [&](const std::unique_ptr<tagCHORDPOS>& record) {
        return !record || record->pStaff == pStaff;
    });
    return 1;
}

BOOL CKvBlock::IsStaffSelected(CKvStaff* pStaff) {
    CKvDoc* doc = m_pPage ? m_pPage->m_pDoc : nullptr;
    if (!doc) return FALSE;
    for (short r = 0; r < GetStaffNum(); ++r) {
        // A null pStaff means any row of the block, which is how IsStaffVisible and the showing
        // code call it.
        if (pStaff && GetStaff(r) != pStaff) continue;
        for (const tagSELRECT* record : doc->m_pSelRectArray->items())
            if (record && recordSelectsRow(*record, *this, r)) return TRUE;
    }
    return FALSE;
}

BOOL CKvBlock::IsStaffVisible() {
    // The answer is whether there is something to put back: the block shows fewer rows than its
    // system has staves, and at least one shown row is selected.
    if (!m_pSystem || GetStaffNum() >= m_pSystem->GetStaffNum()) return FALSE;
    return IsStaffSelected(nullptr);
}

CKvStaff* CKvBlock::GetSelStaff(POINT pt) {
    // The point is relative to the block. For a line space of 8, a first boundary at 0 and a row
    // at y 100, the handle spans x -20 to 0 and y 68 to 100, with the right and bottom edges
    // outside. Where handles overlap, the upper row wins.
    const int sp = lineSpace();
    const int x0 = m_arrMeasX.empty() ? 0 : m_arrMeasX.front();
    for (short r = 0; r < GetStaffNum(); ++r) {
        const int y = rowY(r);
        const CRect handle(x0 - kHandleWidth, y - kHandleHeightSpaces * sp, x0, y);
        if (handle.PtInRect(pt)) return GetStaff(r);
    }
    return nullptr;
}

CKvStaff* CKvBlock::GetSelStaff() {
    // With several rows selected, the first one by row index is returned.
    for (short r = 0; r < GetStaffNum(); ++r)
        if (IsStaffSelected(GetStaff(r))) return GetStaff(r);
    return nullptr;
}

// ---- hiding and showing ----------------------------------------------------------------------------------

void CKvDoc::StaffHide() {
    CKvSystem* system = mainSystem();
    if (!system) throw quorbel::InvalidArgument("CKvDoc::StaffHide: no system");
    ResetBackup();
    // The list is complete before the first row goes, so a removal cannot change which staves are
    // chosen.
    std::vector<CKvStaff*> hide;
    for (short k = 0; k < system->GetStaffNum(); ++k)
        if (m_bAllSelected || IsStaffSelected(k)) hide.push_back(system->GetStaff(k));
    const int step = staffDistanceOf(*this) * m_nLineSpace;
    for (CKvStaff* staff : hide) {
        for (CKvPage* page : m_pPageArray->items()) {
            int shift = 0;
            for (auto& block : page->m_arrBlock) {
                // The block first moves by what the blocks before it lost, then adds its own loss.
                // With a step of 60 and three blocks that each lose the staff, they move by 0, -60
                // and -120.
                block->m_rcBlock.OffsetRect(0, shift);
                if (block->GetStaffNum() > 1 && block->DeleteStaff(staff)) shift -= step;
            }
            page->UpdateMeasXY();
        }
    }
    m_bChanged = 1;
}

void CKvDoc::StaffHide(int nSystem, int nMode, std::span<const std::uint8_t> mask) {
    // The index is checked in both modes, but only mode 1 uses the system to pick blocks; the
    // other mode works on the current page.
    if (nSystem < 0 || static_cast<std::size_t>(nSystem) >= m_arrSystem.size()) return;
    CKvSystem* system = m_arrSystem[static_cast<std::size_t>(nSystem)].get();
    m_bChanged = 1;
    if (nMode == 1) {
        const int step = staffDistanceOf(*this) * m_nLineSpace;
        // The mask is read only as far as it and the staves reach.
        for (std::size_t k = 0; k < mask.size() && k < static_cast<std::size_t>(system->GetStaffNum()) && mask[k] == 1;
             ++k) {
            CKvStaff* staff = system->GetStaff(static_cast<short>(k));
            for (CKvPage* page : m_pPageArray->items()) {
                int shift = 0;
                for (auto& block : page->m_arrBlock) {
                    block->m_rcBlock.OffsetRect(0, shift);
                    if (block->m_pSystem == system && block->GetStaffNum() > 1 && block->DeleteStaff(staff))
                        shift -= step;
                }
                page->UpdateMeasXY();
            }
        }
        return;
    }
    // Any mode but 1 hides the selected rows of each block on the current page or, with no
    // selection, the current staff in the current block only.
    CKvPage* page = GetCurrentPage();
    if (!page) return;
    const bool bySelection = IsSelected() != 0;
    int shift = 0;
    for (auto& block : page->m_arrBlock) {
        block->m_rcBlock.OffsetRect(0, shift);
        if (block->GetStaffNum() <= 1) continue;
        // Rows are gathered as staff pointers first, because each removal renumbers the rows below
        // it.
        std::vector<CKvStaff*> rows;
        if (bySelection) {
            for (short r = 0; r < block->GetStaffNum(); ++r)
                if (block->IsStaffSelected(block->GetStaff(r))) rows.push_back(block->GetStaff(r));
        } else if (block.get() == m_pCurBlock && m_pCurStaff) {
            rows.push_back(m_pCurStaff);
        }
        // Several rows may leave one block, so the shift is measured from the last row: from 300
        // to 180 moves the later blocks up by 120.
        const int before = block->lastRowY();
        for (CKvStaff* staff : rows) {
            if (block->GetStaffNum() <= 1) break;
            block->DeleteStaff(staff);
        }
        shift += block->lastRowY() - before;
    }
    page->UpdateMeasXY();
}

void CKvDoc::StaffVisible() {
    if (!mainSystem()) return;
    ResetBackup();
    UpdatePage(0);
    m_bChanged = 1;
}

void CKvDoc::StaffVisible(int, int, std::span<const std::uint8_t>) {
    CKvPage* page = GetCurrentPage();
    if (!page) return;
    const auto hides = [](const CKvBlock& block) {
        return block.m_pSystem && block.GetStaffNum() < block.m_pSystem->GetStaffNum();
    };
    // Blocks are chosen before any of them grows, since growth moves the later blocks and
    // rectangle selections are compared with page positions.
    std::vector<CKvBlock*> chosen;
    if (IsSelected())
        for (auto& block : page->m_arrBlock)
            if (hides(*block) && block->IsStaffSelected(nullptr)) chosen.push_back(block.get());
    // The current block also serves when a selection exists but touches no block with hidden
    // staves. It is looked up in the page's list, so a current block on another page is not
    // changed.
    if (chosen.empty() && m_pCurBlock && !m_pCurBlock->isOssia() && hides(*m_pCurBlock))
        for (auto& block : page->m_arrBlock)
            if (block.get() == m_pCurBlock) chosen.push_back(block.get());
    const int gap = blockDistanceOf(*this) * m_nLineSpace;
    for (CKvBlock* block : chosen) {
        // Each growth is passed on at once, so a later chosen block has already moved when its own
        // rows return.
        const int growth = showAllRows(*block, gap, m_nLineSpace);
        moveLaterBlocks(*page, block, growth);
    }
    page->UpdateMeasXY();
    m_bChanged = 1;
}

int CKvDoc::IsEnableStaffHide() {
    if (GetPageNum() == 0) return 0;
    if (m_nCurPage < 0) throw quorbel::InvalidArgument("CKvDoc::IsEnableStaffHide: page index out of range");
    CKvPage* page = GetPage(m_nCurPage);
    if (!page || page->m_arrBlock.empty()) return 0;
    // The first block that shows a staff named by a record decides; later blocks are not
    // consulted. Rectangle selections do not count here.
    for (auto& block : page->m_arrBlock) {
        for (const tagSELRECT* record : m_pSelRectArray->items()) {
            if (!record || (record->nType != StaffInBlock && record->nType != Staff)) continue;
            if (block->GetStaffIndex(record->pStaff) >= 0) return block->GetStaffNum() > 1 ? 1 : 0;
        }
    }
    return 0;
}

CKvStaff* CKvDoc::GetSelStaff(POINT pt, CKvBlock** ppBlock) {
    // Cleared first, so a miss leaves the caller with a null block and not an old one.
    if (ppBlock) *ppBlock = nullptr;
    CKvPage* page = GetCurrentPage();
    if (!page) return nullptr;
    // Ordinary blocks are tried before ossia blocks, so they win where handles overlap.
    for (auto* list : {&page->m_arrBlock, &page->m_arrOssiaBlock}) {
        for (auto& block : *list) {
            // The block's own hit test expects coordinates from its corner, so the page point is
            // converted for each block.
            const POINT rel{pt.x - block->m_rcBlock.left, pt.y - block->m_rcBlock.top};
            if (CKvStaff* staff = block->GetSelStaff(rel)) {
                if (ppBlock) *ppBlock = block.get();
                return staff;
            }
        }
    }
    return nullptr;
}

// ---- view bits ------------------------------------------------------------------------------------------------

void CKvDoc::SetStaffViewAttr(short nStaff, unsigned char nChange, std::uint32_t, std::uint16_t nSize) {
    CKvStaff* staff = nullptr;
    // A negative index means the selected row of the selected ossia block; other values index the
    // main system. A staff that cannot be found stays null and applyStaffView then changes
    // nothing.
    if (nStaff < 0) {
        if (CKvBlock* ossia = selectedOssia(*this)) staff = ossia->GetSelStaff();
    } else {
        staff = mainStaff(*this, nStaff);
    }
    applyStaffView(*this, staff, nChange, nSize);
}

void CKvDoc::SetOssiaStaffViewAttr(short nStaff, unsigned char nChange, std::uint32_t, std::uint16_t nSize) {
    CKvBlock* ossia = selectedOssia(*this);
    if (!ossia) return;
    // Here the index counts rows of the ossia block, not staves of the main system; one past the
    // last row gives null and has no effect.
    CKvStaff* staff = nStaff < 0 ? ossia->GetSelStaff() : (nStaff < ossia->GetStaffNum() ? ossia->GetStaff(nStaff) : nullptr);
    applyStaffView(*this, staff, nChange, nSize);
}

unsigned char CKvDoc::GetStaffViewAttr(short nStaff, int& nSize) {
    if (nStaff < 0) {
        CKvBlock* ossia = selectedOssia(*this);
        if (!ossia || ossia->GetStaffNum() == 0) return 0;
        CKvStaff* staff = ossia->GetStaff(0);
        nSize = staff->m_wValue;
        return staff->m_byVisible;
    }
    const CKvStaff* staff = mainStaff(*this, nStaff);
    // A result of 0 can mean either that there is no such staff or that its view bits are all
    // clear.
    return staff ? staff->m_byVisible : 0;
}

void CKvDoc::SetMeasViewAttr(short nStaff, short nFirst, short nLast, unsigned char nChange) {
    if (!CheckFreeMemory(static_cast<int>(kMeasViewFreeBytes))) return;
    CKvStaff* staff = nullptr;
    if (nStaff < 0) {
        if (CKvBlock* ossia = selectedOssia(*this); ossia && ossia->GetStaffNum() > 0) staff = ossia->GetStaff(0);
    } else {
        staff = mainStaff(*this, nStaff);
    }
    if (!staff) return;
    // The range is cut to the measures that exist. The counter is a long, so a last index of 32767
    // cannot wrap it and loop forever.
    for (long m = std::max<short>(nFirst, 0); m <= nLast && m < staff->GetMeasNum(); ++m) {
        CKvMeas* meas = staff->GetMeas(m);
        // The backup comes before the change, and the pointer is then fetched again because the
        // new flags belong in the object GetCurBackupObj returns.
        meas->ObjectBackup(1, 0);
        meas = meas->GetCurBackupObj();
        std::uint8_t view = meas->m_byDisplayFlags;
        // Unlike the staff bits, the mark in the high half is stored too. A change of 0x10 on
        // flags 0x01 clears the value and sets the mark, giving 0x10; a change of 0x01 on 0x10
        // sets the value and drops the mark, giving 0x01. A pair with neither bit in nChange stays
        // as it was.
        for (int pair = 0; pair < 4; ++pair) {
            const auto value = static_cast<std::uint8_t>(1u << pair);
            const auto mark = static_cast<std::uint8_t>(value << 4);
            if (nChange & mark) {
                view = static_cast<std::uint8_t>(((view & ~value) | (nChange & value)) | mark);
            } else if (nChange & value) {
                view = static_cast<std::uint8_t>((view | value) & ~mark);
            }
        }
        meas->m_byDisplayFlags = view;
    }
    m_bChanged = 1;
}

unsigned char CKvDoc::GetMeasViewAttr(short nStaff, short nMeas) {
    CKvStaff* staff = nullptr;
    if (nStaff < 0) {
        if (CKvBlock* ossia = selectedOssia(*this); ossia && ossia->GetStaffNum() > 0) staff = ossia->GetStaff(0);
    } else {
        staff = mainStaff(*this, nStaff);
    }
    // A negative measure index is stopped here, and a missing staff or measure reads as 0.
    const CKvMeas* meas = staff && nMeas >= 0 ? staff->GetMeas(nMeas) : nullptr;
    return meas ? meas->m_byDisplayFlags : 0;
}

namespace quorbel {

// A plain hit test for callers that need neither the staff nor its block.
bool docSelStaff(CKvDoc& doc, POINT point) { return doc.GetSelStaff(point, nullptr) != nullptr; }

}  // namespace quorbel

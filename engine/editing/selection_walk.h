// Walks shared by the selection, the symbol collections and the selection ranges: the pages a selection
// record applies to and the measure cells of a page's blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"

namespace quorbel {

// Selection record types.
namespace SelType {
inline constexpr std::uint16_t Rect = 1;         // a free rectangle on a page
inline constexpr std::uint16_t Measure = 2;      // one measure of one block
inline constexpr std::uint16_t StaffInBlock = 3; // one staff within one block
inline constexpr std::uint16_t Staff = 4;        // one staff on every page
}  // namespace SelType

// The area a record covers everywhere: the whole plane of 16-bit coordinates.
inline CRect wholePlane() { return CRect(-32767, -32767, 32767, 32767); }

// A record applies to its own page; a record without page (a whole staff) to every page.
inline bool appliesTo(const tagSELRECT& record, const CKvPage* page) {
    return record.pPage == nullptr || record.pPage == page;
}

// The measure a block shows in row r, column c; null when the staff has no such measure.
inline CKvMeas* cellMeas(const CKvBlock& block, int r, int c) {
    CKvStaff* staff = block.m_pStaffArray->GetAt(r);
    if (!staff) return nullptr;
    const long index = static_cast<long>(block.m_nFirstMeas) + c;
    return index < staff->GetMeasNum() ? staff->GetMeas(index) : nullptr;
}

// The boundary x of column c of a block (0 beyond the boundaries the block keeps).
inline int boundaryX(const CKvBlock& block, int c) {
    const auto i = static_cast<std::size_t>(c);
    return c >= 0 && i < block.m_arrMeasX.size() ? block.m_arrMeasX[i] : 0;
}

// The bottom-line y of row r of a block (0 beyond the rows the block keeps).
inline int rowBottomY(const CKvBlock& block, int r) {
    const auto i = static_cast<std::size_t>(r);
    return r >= 0 && i < block.m_arrStaffY.size() ? block.m_arrStaffY[i] : 0;
}

// Every measure cell of a block: fn(row, column, staff, measure) for the cells whose measure exists.
template <typename Fn>
void forEachCell(CKvBlock& block, Fn fn) {
    for (short r = 0; r < block.GetStaffNum(); ++r) {
        CKvStaff* staff = block.m_pStaffArray->GetAt(r);
        if (!staff) continue;
        for (int c = 0; c < block.m_nMeasNum; ++c)
            if (CKvMeas* meas = cellMeas(block, r, c)) fn(static_cast<int>(r), c, *staff, *meas);
    }
}

// The pages of the document a record applies to, in order: fn(page).
template <typename Fn>
void forEachPageOf(CKvDoc& doc, const tagSELRECT& record, Fn fn) {
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        if (page && appliesTo(record, page)) fn(*page);
    }
}

// A page's normal blocks, then its ossia blocks: fn(block, ossia).
template <typename Fn>
void forEachBlockOf(CKvPage& page, Fn fn) {
    for (auto& block : page.m_arrBlock)
        if (block) fn(*block, false);
    for (auto& block : page.m_arrOssiaBlock)
        if (block) fn(*block, true);
}

// Where the selection walk stands: the record, the page, the block (ossia or not), the row and column
// of the cell, and the cell's staff and measure.
struct SelWalkCell {
    const tagSELRECT& record;
    CKvPage& page;
    CKvBlock& block;
    bool ossia;
    int row;
    int column;
    CKvStaff& staff;
    CKvMeas& meas;
};

// Whether a record reaches a cell by its type: a page rectangle every measure of its page, a measure
// record its measure, a staff-in-block record its staff inside its block, a staff record its staff.
inline bool recordReaches(const tagSELRECT& record, const CKvBlock& block, const CKvStaff& staff,
                          const CKvMeas& meas) {
    switch (record.nType) {
    case SelType::Rect: return true;
    case SelType::Measure: return record.pMeas == &meas;
    case SelType::StaffInBlock: return record.pBlock == &block && record.pStaff == &staff;
    case SelType::Staff: return record.pStaff == &staff;
    default: return false;
    }
}

// The selection walk of the deletions and the tuplet rebuild: for each record in order, each page of the
// document in order (pageFilter(record, page) decides whether the record visits it), its normal blocks,
// then its ossia blocks, each row from the top and each shown measure from the left. onPage(record, page)
// runs when a record enters a page; onCell(cell) for every cell, reached or not (recordReaches tells), and
// returns false to end the record's walk there. The cells are read again after each call, so a callback
// may replace a measure by its live copy.
template <typename PageFilter, typename OnPage, typename OnCell>
void walkSelection(CKvDoc& doc, PageFilter pageFilter, OnPage onPage, OnCell onCell) {
    if (!doc.m_pSelRectArray) return;
    const std::vector<tagSELRECT*> records = doc.m_pSelRectArray->items();
    for (const tagSELRECT* record : records) {
        if (!record) continue;
        bool goOn = true;
        for (short p = 0; goOn && p < doc.GetPageNum(); ++p) {
            CKvPage* page = doc.GetPage(p);
            if (!page || !pageFilter(*record, *page)) continue;
            onPage(*record, *page);
            for (int pass = 0; goOn && pass < 2; ++pass) {
                const bool ossia = pass == 1;
                auto& blocks = ossia ? page->m_arrOssiaBlock : page->m_arrBlock;
                for (std::size_t b = 0; goOn && b < blocks.size(); ++b) {
                    CKvBlock* block = blocks[b].get();
                    if (!block) continue;
                    for (short r = 0; goOn && r < block->GetStaffNum(); ++r) {
                        for (int c = 0; goOn && c < block->m_nMeasNum; ++c) {
                            CKvStaff* staff = block->m_pStaffArray->GetAt(r);
                            CKvMeas* meas = staff ? cellMeas(*block, r, c) : nullptr;
                            if (!meas) continue;
                            goOn = onCell(SelWalkCell{*record, *page, *block, ossia, r, c, *staff, *meas});
                        }
                    }
                }
            }
        }
    }
}

// The symbols under a container (handles that still resolve).
template <typename Fn>
void forEachChild(CKvObject& object, Fn fn) {
    for (short i = 0; i < object.GetMsgNum(); ++i) {
        CKvMsg* child = object.GetMsg(i);
        if (!child) {
            --i;
            continue;
        }
        fn(*child);
    }
}

}  // namespace quorbel

// Walks shared by the selection, the symbol collections and the selection ranges: the pages a selection
// record applies to and the measure cells of a page's blocks.
#pragma once

#include <cstdint>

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

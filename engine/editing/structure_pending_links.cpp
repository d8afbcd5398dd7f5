// Stand-ins for the calls of structure_links.h.
#include "engine/editing/structure_links.h"

#include <algorithm>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"

namespace quorbel {

// The row index is looked up once, before the row goes, and serves the name arrays afterwards. A
// staff of another system is refused before the lookup.
short blockDeleteStaffRow(CKvBlock& block, CKvStaff* staff) {
    if (!staff || staff->m_pSystem != block.m_pSystem) return 0;
    const short row = block.GetStaffIndex(staff);
    if (row < 0) return 0;
    block.DeleteStaff(row, 1);
    const auto r = static_cast<std::size_t>(row);
    // The name arrays may be shorter than the row list, so the index is checked against them
    // separately.
    if (r < block.m_arrStaffNamePt.size()) {
        block.m_arrStaffNamePt.erase(block.m_arrStaffNamePt.begin() + row);
        if (r < block.m_arrStaffNameCtrl.size()) block.m_arrStaffNameCtrl.erase(block.m_arrStaffNameCtrl.begin() + row);
    }
    // Empty slots are swept out as well; the null test has to come before pStaff is read.
    std::erase_if(block.m_arrChordPos, [&](const auto& pos) { return !pos || pos->pStaff == staff; });
    return 1;
}

CKvBlock* docSelOssiaBlock(CKvDoc& doc) {
    CKvPage* page = doc.m_pCurPage;
    // Being an ossia block is not enough: the current block must also be in the current page's own
    // list, otherwise the result is null.
    if (!page || !doc.m_pCurBlock || !doc.m_pCurBlock->isOssia()) return nullptr;
    for (const auto& block : page->m_arrOssiaBlock)
        if (block.get() == doc.m_pCurBlock) return block.get();
    return nullptr;
}

}  // namespace quorbel

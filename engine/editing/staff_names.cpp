// Staff names on pages: the document's side (kv_doc.h).
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_links.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"

namespace {
// Start value for the row search: it stays in place when the page reports no row, so it doubles as
// the miss marker.
constexpr short kNoRow = static_cast<short>(0xFFFF);  // 65535 read as unsigned
}

// The early returns leave pIndex unwritten. Past them m_pCurPage is moved to the current page and
// pIndex is written even on a miss, when it may hold kNoRow.
CKvBlock* CKvDoc::GetCtrlStaffName(POINT pt, short* pIndex) {
    if (GetPageNum() == 0 || m_nCurPage < 0) return nullptr;
    CKvPage* page = GetPage(m_nCurPage);
    if (!page) return nullptr;
    m_pCurPage = page;
    short index = kNoRow;
    CKvBlock* block = page->GetCtrlStaffName(pt, &index);
    if (pIndex) *pIndex = index;
    return static_cast<std::uint16_t>(index) < 0xFFFF ? block : nullptr;
}

void CKvDoc::MakeAllPageStaffName() {
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        if (page && page->GetBlockNum() > 0)
            if (CKvBlock* block = page->GetBlock(0)) block->SetStaffNamePoint();
    }
    m_bChanged = 1;
}

// Mode 1 looks for the first page that has a block. A result of 0 can also mean that no page has
// one.
short CKvDoc::GetFirstPageIndex(int nMode) const {
    if (nMode != 1) return 0;
    for (short p = 0; p < GetPageNum(); ++p) {
        const CKvPage* page = GetPage(p);
        if (page && page->GetBlockNum() > 0) return p;
    }
    return 0;
}

namespace quorbel {

bool docCtrlStaffName(CKvDoc& doc, POINT point) { return doc.GetCtrlStaffName(point, nullptr) != nullptr; }

}  // namespace quorbel

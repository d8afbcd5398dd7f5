// Pages in and out of the score: new pages copy the block layout of a nearby page and bring the measures
// they show; deleted pages take their measures with them.
#include <algorithm>
#include <vector>

#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/structure_edit.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

constexpr unsigned long kEmptyPages = 0x2;   // dwFlags: pages without blocks

// Every block's first measure index becomes the running sum of the counts before it; with layout each
// block's measure positions are recomputed too. Returns the sum of all counts.
long renumberBlocks(CKvDoc& doc, bool layout) {
    long next = 0;
    for (short p = 0; p < doc.GetPageNum(); ++p)
        for (const auto& block : doc.GetPage(p)->m_arrBlock) {
            block->m_nFirstMeas = static_cast<std::uint16_t>(next);
            next += block->m_nMeasNum;
            if (layout) block->UpdateMeasXY(1, 0, 1);
        }
    return next;
}

// After a layout that ran out of memory: the measures no block shows go onto the last block of the score,
// so that none is left off the pages.
void keepMeasuresOnPages(CKvDoc& doc, long shown) {
    CKvSystem* system = doc.mainSystem();
    const long missing = system ? system->GetMeasNum() - shown : 0;
    if (missing <= 0) return;
    for (short p = static_cast<short>(doc.GetPageNum() - 1); p >= 0; --p) {
        CKvPage* page = doc.GetPage(p);
        if (page->m_arrBlock.empty()) continue;
        page->m_arrBlock.back()->AddMeas(static_cast<short>(missing));
        return;
    }
}

// A block of the new page laid out like the model block, over count measures from first.
bool copyBlockLayout(CKvPage& page, const CKvBlock& model, long first) {
    const POINT pos{model.m_rcBlock.left, model.m_rcBlock.top};
    CKvBlock* block = page.AddBlock(model.m_pSystem, first, model.m_nMeasNum, pos, model.m_nIndent);
    if (!block) return false;
    try {
        block->m_rcBlock = model.m_rcBlock;
        std::vector<CKvStaff*> rows = model.m_pStaffArray->items();
        block->m_pStaffArray->RemoveAll();
        for (CKvStaff* staff : rows) block->m_pStaffArray->Add(staff);
        block->m_arrChordPos.clear();
        for (const auto& pos2 : model.m_arrChordPos)
            block->m_arrChordPos.push_back(std::make_unique<tagCHORDPOS>(pos2 ? *pos2 : tagCHORDPOS{}));
        block->m_arrStaffY = model.m_arrStaffY;
        block->m_arrMeasX = model.m_arrMeasX;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return false;
    }
    block->m_nIndent = model.m_nIndent;
    // The boundaries spread evenly again, the first measure keeping its leading space.
    const int count = block->m_nMeasNum;
    if (count > 0 && !block->m_arrMeasX.empty()) {
        block->m_arrMeasX.resize(static_cast<std::size_t>(count) + 1);
        int lead = 0;
        if (CKvStaff* staff = block->GetStaffNum() > 0 ? block->GetStaff(0) : nullptr)
            if (CKvMeas* meas = staff->GetMeas(first)) lead = std::max<int>(meas->m_nHeaderWidth, 0);
        const int x0 = block->m_arrMeasX[0];
        const int w = (block->m_rcBlock.right - x0 - lead - block->m_rcBlock.left) / count;
        for (int k = 1; k <= count; ++k)
            block->m_arrMeasX[static_cast<std::size_t>(k)] =
                static_cast<std::uint16_t>(block->m_arrMeasX[static_cast<std::size_t>(k - 1)] + w + (k == 1 ? lead : 0));
    }
    block->m_nMeasCapacity = static_cast<std::uint16_t>(quorbel::geometryMeasPerBlock(*page.m_pDoc));
    return true;
}

}  // namespace

int CKvDoc::InsertPage(int nPos, int nCount, unsigned long dwFlags) {
    CKvSystem* system = mainSystem();
    if (!system || nPos < 0 || nPos >= GetPageNum() || nCount <= 0 || !GetPage(static_cast<short>(nPos))) return 0;
    const bool after = (dwFlags & kInsertAfter) != 0;
    if (dwFlags & kEmptyPages) {
        for (int i = 0; i < nCount; ++i)
            if (!quorbel::insertNewPageAt(*this, after ? nPos + 1 : nPos, true)) return 0;
        JumpToPage(after ? nPos + 1 : nPos);
        quorbel::structureEditDone(*this);
        m_bChanged = 1;
        return 1;
    }
    CKvPage* model = nullptr;
    for (int p = nPos; p >= 0 && !model; --p)
        if (GetPage(static_cast<short>(p))->GetBlockNum() > 0) model = GetPage(static_cast<short>(p));
    long perPage = 0;
    long start = 0;
    if (model) {
        for (const auto& block : model->m_arrBlock) perPage += block->m_nMeasNum;
        start = model->m_arrBlock.front()->m_nFirstMeas;
    } else {
        perPage = static_cast<long>(quorbel::geometryBlocksPerPage(*this)) * quorbel::geometryMeasPerBlock(*this);
    }
    if (dwFlags == kInsertAfter) start += perPage;
    const long total = perPage * nCount;
    // Measure indices are 16-bit in the blocks and the caret: the score's limit holds.
    if (total <= 0 || total > quorbel::kMaxMeasureObjects ||
        InsertMeasEnble(static_cast<short>(total)) != -1)
        return 0;
    const long measures = system->GetMeasNum();
    if (start == measures - 1) system->AddMeas(total);
    else system->InsertMeas(std::min(start, measures), total);
    bool laidOut = true;
    if (!model) {
        laidOut = InsertMakeEndPage(static_cast<short>(after ? nPos + 1 : nPos), system, 0, total) != 0;
    } else {
        // The model's blocks are read while pages go in before it, so they are taken first.
        std::vector<const CKvBlock*> blocks;
        for (const auto& block : model->m_arrBlock) blocks.push_back(block.get());
        long first = start;
        int at = nPos;
        for (int i = 0; i < nCount && laidOut; ++i) {
            const int index = after ? at + 1 : at;
            CKvPage* page = quorbel::insertNewPageAt(*this, index, true);
            if (!page) {
                laidOut = false;
                break;
            }
            page->m_rcPage = model->m_rcPage;
            for (const CKvBlock* block : blocks) {
                if (!copyBlockLayout(*page, *block, first)) {
                    laidOut = false;
                    break;
                }
                first += block->m_nMeasNum;
            }
            if (after) ++at;
        }
    }
    const long shown = renumberBlocks(*this, true);
    if (!laidOut) {
        keepMeasuresOnPages(*this, shown);
        UpdateMeasXY(-1);
        quorbel::structureEditDone(*this);
        m_bChanged = 1;
        return 0;
    }
    MakeAllPageStaffName();
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return 1;
}

int CKvDoc::InsertMakeEndPage(short nPage, CKvSystem* pSystem, long nFirst, long nCount) {
    if (!pSystem) return 0;
    int index = std::max<int>(nPage, 0);
    CKvPage* page = quorbel::insertNewPageAt(*this, index, true);
    if (!page) return 0;
    // Decision: each further page goes after the one it continues, so the pages read in order.
    const auto nextPage = [this, &index] { return quorbel::insertNewPageAt(*this, ++index, true); };
    if (!quorbel::fillPageBlocks(*this, *pSystem, page, nFirst, nCount, true, nextPage)) return 0;
    UpdateMeasXY(-1);
    return 1;
}

int CKvDoc::DeletePages(int nA, int nB) {
    constexpr int kRefused = -1;
    CKvSystem* system = mainSystem();
    const int pages = GetPageNum();
    int lower = std::min(nA, nB);
    int upper = std::max(nA, nB);
    if (!system || lower >= pages) return kRefused;
    upper = std::min(upper, pages - 1);
    lower = std::max(lower, 0);
    if (lower == 0 && upper == pages - 1) lower = 1;  // the first page always stays
    if (lower > upper) return kRefused;
    long first = -1;
    long total = 0;
    for (int p = lower; p <= upper; ++p)
        for (const auto& block : GetPage(static_cast<short>(p))->m_arrBlock) {
            if (first < 0) first = block->m_nFirstMeas;
            total += block->m_nMeasNum;
        }
    // The score keeps at least one measure.
    if (first >= 0 && total >= system->GetMeasNum()) return kRefused;
    if (first >= 0 && total > 0) {
        for (short s = 0; s < system->GetStaffNum(); ++s)
            quorbel::cutLinksLeaving(*system, *system->GetStaff(s), first, first + total - 1);
        system->RemoveMeas(first, total);
    }
    for (int p = upper; p >= lower; --p) quorbel::removePageAt(*this, p);
    renumberBlocks(*this, false);
    UpdateMeasXY(-1);
    JumpToPage(lower < GetPageNum() ? lower : GetPageNum() - 1);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return upper - lower;
}

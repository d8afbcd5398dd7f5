// Reflow of blocks onto pages after structural edits, page placement on the screen and even measure widths.
#include <algorithm>
#include <new>
#include <unordered_map>

#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

// Places the blocks that follow a given measure's block onto pages again, and also shifts page
// rectangles on the screen and runs InitMeasPos over the blocks. AutoSetBlockCount and
// AutoSetBlockCountByParm put their spacing into ReflowParams and hand over to reflow. That
// function takes the later blocks out of their pages, stacks them below the anchor block page by
// page, updates the measure coordinates and then drops pages left empty at the end. Block
// ownership passes from one page's m_arrBlock to another's, so the order of gathering decides the
// order on the pages.
constexpr int kPageScreenGap = 50;  // screen gap between pages side by side
constexpr int kNewPageBytes = 148;  // the size estimate of an empty page

struct ReflowParams {
    int firstTop = 0;      // top of the first block on a page
    int distance = 0;      // distance between blocks (logical units)
    bool keepOldGap = true;
    bool extraUnit = false;  // the distance-by-parameter form adds one unit
};

}  // namespace

// Searches the pages in order and returns the first match. The page output is cleared up front, so
// after a failed search it holds null and not an old value.
CKvBlock* CKvDoc::GetBlockByMeas(CKvMeas* pMeas, CKvPage** ppPage) {
    if (ppPage) *ppPage = nullptr;
    if (!pMeas) return nullptr;
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        short row = 0;
        if (CKvBlock* block = page->GetBlockOfMeas(pMeas, &row)) {
            if (ppPage) *ppPage = page;
            return block;
        }
    }
    return nullptr;
}

namespace {

// Decision on running out of memory: when a page cannot be made, the blocks still to place go below the
// last one on the current page (overflowing it) instead of being lost; the layout is then re-laid as usual.
void reflow(CKvDoc& doc, int nMeas, const ReflowParams& params, bool stopOffList) {
    // The backup call comes before the checks, so it runs even when reflow returns without moving
    // a block.
    doc.ObjectBackup(1);
    CKvSystem* system = doc.mainSystem();
    if (!system || system->GetStaffNum() == 0 || nMeas < 0) return;
    CKvMeas* meas = system->GetStaff(0)->GetMeas(nMeas);
    CKvPage* page = nullptr;
    CKvBlock* anchor = doc.GetBlockByMeas(meas, &page);
    if (!anchor || !page) return;
    auto& pages = doc.m_pPageArray->items();
    const auto pageAt = std::find(pages.begin(), pages.end(), page);
    if (stopOffList && pageAt == pages.end()) return;
    int counter = pageAt == pages.end() ? 0 : static_cast<int>(pageAt - pages.begin());

    auto anchorAt = std::find_if(page->m_arrBlock.begin(), page->m_arrBlock.end(),
                                 [&](const std::unique_ptr<CKvBlock>& b) { return b.get() == anchor; });
    if (anchorAt == page->m_arrBlock.end()) return;

    struct Moving {
        std::unique_ptr<CKvBlock> block;
        CRect saved;
        const CKvPage* fromPage;
    };
    std::vector<Moving> moving;
    try {
        for (auto it = anchorAt + 1; it != page->m_arrBlock.end(); ++it)
            moving.push_back(Moving{std::move(*it), CRect(), page});
        page->m_arrBlock.erase(anchorAt + 1, page->m_arrBlock.end());
        for (std::size_t p = static_cast<std::size_t>(counter) + 1; p < pages.size(); ++p) {
            for (auto& block : pages[p]->m_arrBlock) moving.push_back(Moving{std::move(block), CRect(), pages[p]});
            pages[p]->m_arrBlock.clear();
        }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        for (auto& m : moving)
            if (m.block) page->m_arrBlock.push_back(std::move(m.block));
        return;
    }
    // The rectangles are noted before the first block is placed, because the gaps below are
    // measured between old positions while the blocks already carry new ones.
    for (Moving& m : moving) m.saved = m.block->m_rcBlock;
    const CRect anchorSaved = anchor->m_rcBlock;

    CKvPage* current = page;
    CKvBlock* previous = anchor;
    CRect previousSaved = anchorSaved;
    const CKvPage* previousFrom = page;
    const int lineSpace = doc.m_nLineSpace;
    (void)lineSpace;
    bool outOfPages = false;
    for (Moving& m : moving) {
        CKvBlock& block = *m.block;
        int y = previous->m_rcBlock.top + previous->lastRowY() + params.distance + (params.extraUnit ? 1 : 0);
        // The old gap counts only between blocks from the same page that did not touch or overlap.
        // If the previous block ended at 300 and this one began at 340, the gap is 40; with the
        // previous top now 100 and its last row at 200, y becomes 340.
        if (params.keepOldGap && m.fromPage == previousFrom && m.saved.top > previousSaved.bottom)
            y = previous->m_rcBlock.top + previous->lastRowY() + (m.saved.top - previousSaved.bottom);
        const int h = m.saved.bottom - m.saved.top;
        // A block that exactly reaches the page height also moves on: with height 1000, y 800 and
        // h 200 the sum is 1000, so the next page is used.
        if (!outOfPages && y + h >= current->m_rcPage.Height()) {
            ++counter;
            CKvPage* next = counter < doc.GetPageNum() ? doc.GetPage(static_cast<short>(counter)) : nullptr;
            if (!next && CheckFreeMemory(kNewPageBytes)) {
                next = new (std::nothrow) CKvPage;
                if (next) {
                    next->m_pDoc = &doc;
                    next->Create(doc.m_pFileInfo);
                    if (!doc.AddPage(next)) next = nullptr;
                } else {
                    ReportEngineError(kEngineErrorOutOfMemory);
                }
            }
            if (next) {
                current = next;
                y = params.firstTop;
            } else {
                outOfPages = true;
                --counter;
            }
        }
        // The bottom must be set first, since the block's height is still read from the old top.
        block.m_rcBlock.bottom = y + (block.m_rcBlock.bottom - block.m_rcBlock.top);
        block.m_rcBlock.top = y;
        block.m_pPage = current;
        CKvBlock* placed = m.block.get();
        current->m_arrBlock.push_back(std::move(m.block));
        previous = placed;
        previousSaved = m.saved;
        previousFrom = m.fromPage;
    }
    doc.UpdateMeasXY(-1);
    // Walking from the last page down keeps the lower indexes valid after each removal. Pages
    // before counter are not looked at, so an empty page earlier in the document stays.
    for (int p = doc.GetPageNum() - 1; p >= counter && p >= 0; --p) {
        CKvPage* candidate = doc.GetPage(static_cast<short>(p));
        if (!candidate->IsEmptyPage()) continue;
        doc.m_pPageArray->RemoveAt(p);
        if (!quorbel::pageDocBackupPage(&doc, candidate, false)) delete candidate;
    }
}

}  // namespace

void CKvDoc::AutoSetBlockCount(int nMeas, int) {
    ReflowParams params;
    params.firstTop = m_pFileInfo ? m_pFileInfo->firstLength_ : 0;
    // The stored block distance is multiplied by the line space: a distance of 8 with a line space
    // of 10 gives 80 logical units.
    params.distance = (m_pFileInfo ? m_pFileInfo->blockDistance_ : 0) * m_nLineSpace;
    params.keepOldGap = true;
    reflow(*this, nMeas, params, false);
}

void CKvDoc::AutoSetBlockCountByParm(int nFirstTop, int nDistance, int nMeas, int) {
    ReflowParams params;
    params.firstTop = nFirstTop;
    params.distance = nDistance;
    params.keepOldGap = false;
    params.extraUnit = true;
    reflow(*this, nMeas, params, true);
}

void CKvDoc::ResetPagePos(int bSpread) {
    const int step = GetOnePageScreenSize().cx + kPageScreenGap;
    if (step <= 0) return;
    for (short i = 0; i < GetPageNum(); ++i) {
        CKvPage* page = GetPage(i);
        // Takes whole steps off the left edge and keeps the remainder. With a step of 850 a left
        // of 1730 becomes 30, and spreading puts page 1 at 880. For edges at or right of zero,
        // repeated calls therefore do not add up.
        page->m_rcPage.OffsetRect(-step * (page->m_rcPage.left / step), 0);
        if (bSpread) page->m_rcPage.OffsetRect(i * step, 0);
    }
}

void CKvDoc::UniformMeasWidth() {
    ResetBackup();
    // The backup is requested before InitMeasPos runs on the blocks, while they still have their
    // old columns.
    ObjectBackup(1);
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        for (auto& block : page->m_arrBlock) block->InitMeasPos();
        for (auto& block : page->m_arrOssiaBlock) block->InitMeasPos();
    }
    m_bChanged = 1;
}

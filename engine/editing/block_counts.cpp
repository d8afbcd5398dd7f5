// Measures per block and blocks per page: the blocks (first measure and count) and the pages' block lists
// are rebuilt; the measures never change.
//
// Decision: a page that holds no block before a blocks-per-page change (a title page) keeps none; the
// blocks are spread over the pages that showed music, and over new pages after the last one.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/structure_edit.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

// Passes on just the difference: from 4 to 6 measures it adds 2, and an equal count does nothing.
// The callers write the block's first measure and count themselves afterwards.
void resizeBlock(CKvBlock& block, long count) {
    if (count > block.m_nMeasNum) block.AddMeas(static_cast<short>(count - block.m_nMeasNum));
    else if (count < block.m_nMeasNum) block.DeleteMeas(static_cast<short>(block.m_nMeasNum - count));
}

// Removes the blocks of page p from index b on.
void removeBlocksFrom(CKvPage& page, short b) {
    while (page.GetBlockNum() > b) page.RemoveBlock(static_cast<short>(page.GetBlockNum() - 1));
}

// Removes the pages after p that hold blocks (pages without blocks stay).
void removeMusicPagesAfter(CKvDoc& doc, int p) {
    // Going backwards keeps the indexes of the pages still to be visited valid after a removal.
    for (int q = doc.GetPageNum() - 1; q > p; --q)
        if (doc.GetPage(static_cast<short>(q))->GetBlockNum() > 0) quorbel::removePageAt(doc, q);
}

// The block of the score that comes last.
const CKvBlock* lastBlockOfScore(const CKvDoc& doc) {
    // Pages without blocks at the end are skipped; nullptr means that the score has no block at
    // all.
    for (short p = static_cast<short>(doc.GetPageNum() - 1); p >= 0; --p)
        if (!doc.GetPage(p)->m_arrBlock.empty()) return doc.GetPage(p)->m_arrBlock.back().get();
    return nullptr;
}

// Gives target n measures from page startPage on, every other block keeping its count and the last block
// of the score returning to its capacity.
int setBlockCountFrom(CKvDoc& doc, int startPage, const CKvBlock* target, short n) {
    // Walks the blocks from startPage on and moves their first measures by the change made so far.
    // If the target grows from 4 to 6, shift becomes 2 and a following block that began at measure
    // 8 begins at 10. Blocks before the target keep their place because shift is still 0.
    const long total = doc.GetMeasCount(0, 0);
    const CKvBlock* lastOfScore = lastBlockOfScore(doc);
    long shift = 0;
    const CKvBlock* laidOut = nullptr;
    long laidEnd = 0;
    bool ended = false;
    for (int p = startPage; p < doc.GetPageNum() && !ended; ++p) {
        CKvPage* page = doc.GetPage(static_cast<short>(p));
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            CKvBlock* block = page->GetBlock(b);
            const long newFirst = block->m_nFirstMeas + shift;
            long want = block->m_nMeasNum;
            if (block == target) {
                want = n;
                // The old count must be read here, before it is overwritten below, or the
                // following blocks would move by the wrong amount.
                shift += n - block->m_nMeasNum;
            } else if (block == lastOfScore) {
                want = block->m_nMeasCapacity;
            }
            // No measure is left for this block, so it and the blocks after it go. Later pages
            // with music are removed as a whole, this page keeps the blocks before b.
            if (newFirst >= total) {
                removeMusicPagesAfter(doc, p);
                removeBlocksFrom(*page, b);
                ended = true;
                break;
            }
            // The last block takes what remains: with 20 measures in all, a start at 18 and a wish
            // for 4, it gets 2.
            const long k = std::min(want, total - newFirst);
            resizeBlock(*block, k);
            block->m_nFirstMeas = static_cast<std::uint16_t>(newFirst);
            block->m_nMeasNum = static_cast<std::int16_t>(k);
            laidOut = block;
            laidEnd = newFirst + k;
        }
    }
    // After a smaller count the blocks may end before the score does. laidEnd is the first measure
    // that no block covers yet, and MakeAddPage is told to go on from there.
    if (laidOut) doc.MakeAddPage(static_cast<int>(laidEnd), 1);
    if (quorbel::revalidateCaret(doc, false)) doc.UpdateMeasXY(-1);
    quorbel::structureEditDone(doc);
    doc.m_bChanged = 1;
    return 1;
}

// Spreads the collected blocks over the pages from startPage on: each page takes its target count, pages
// left without anything to show go, further pages are appended. 0 when a page cannot be made.
int spreadBlocks(CKvDoc& doc, int startPage, std::vector<std::unique_ptr<CKvBlock>> blocks,
                 const std::vector<int>& targets, int perNewPage) {
    std::size_t next = 0;
    bool origin = false;
    POINT first{};
    // The corner of the first block is noted before it moves, so that place can set it back there
    // after AddBlock, whichever page receives it.
    if (!blocks.empty()) first = POINT{blocks.front()->m_rcBlock.left, blocks.front()->m_rcBlock.top};
    const auto place = [&](CKvPage& page, int count) {
        for (int i = 0; i < count && next < blocks.size(); ++i) {
            // release hands the block over to the page, and the advancing index makes sure that it
            // is placed once. The count is an upper limit, since the loop also ends when the
            // blocks run out.
            CKvBlock* block = blocks[next++].release();
            page.AddBlock(block, 0);
            if (!origin) {
                origin = true;
                block->m_rcBlock.OffsetRect(first.x - block->m_rcBlock.left, first.y - block->m_rcBlock.top);
            }
        }
    };
    int p = startPage;
    for (std::size_t t = 0; t < targets.size(); ++t, ++p) {
        CKvPage* page = doc.GetPage(static_cast<short>(p));
        if (next < blocks.size()) {
            // A target of 0 places nothing, which is how a title page stays without music.
            place(*page, targets[t]);
        } else if (page->IsEmptyPage()) {
            // The next page moves into the freed index, so p steps back to cancel the increment of
            // the loop.
            quorbel::removePageAt(doc, p--);
        }
    }
    while (next < blocks.size()) {
        CKvPage* page = quorbel::insertNewPageAt(doc, doc.GetPageNum(), true);
        if (!page) {
            // The blocks that found no page stay with the last page.
            for (int q = doc.GetPageNum() - 1; q >= 0; --q) {
                CKvPage* last = doc.GetPage(static_cast<short>(q));
                if (last->GetBlockNum() == 0) continue;
                // blocks.size() is at least the number still waiting, so this page takes them all.
                // Without it they would be destroyed with the vector.
                place(*last, static_cast<int>(blocks.size()));
                break;
            }
            doc.UpdateMeasXY(-1);
            return 0;
        }
        place(*page, perNewPage);
    }
    doc.UpdateMeasXY(-1);
    return 1;
}

// Collects the blocks of the pages from startPage on; targets get each page's count (own: its old count).
std::vector<std::unique_ptr<CKvBlock>> collectBlocks(CKvDoc& doc, int startPage, std::vector<int>& targets, int n,
                                                     bool ownCountsAfterFirst) {
    std::vector<std::unique_ptr<CKvBlock>> blocks;
    for (int p = startPage; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(static_cast<short>(p));
        const int had = page->GetBlockNum();
        // With pages of 0, 3 and 2 blocks and n = 4 the targets are 0, 4, 4. Starting at the
        // second page with ownCountsAfterFirst they are 4, 2.
        targets.push_back(had == 0 ? 0 : (ownCountsAfterFirst && p > startPage ? had : n));
        for (auto& block : page->m_arrBlock) blocks.push_back(std::move(block));
        // The moved-from pointers are null, so they are cleared before anything asks the page for
        // its blocks.
        page->m_arrBlock.clear();
    }
    return blocks;
}

}  // namespace

int CKvDoc::SetAllBlockMeasCount(short n) {
    if (n < 1 || !mainSystem()) return 0;
    // The new count also becomes the document's default, which GetMeasCountOnSelBlock returns when
    // no block is selected.
    m_pFileInfo->measPerBlock_ = static_cast<std::uint16_t>(n);
    const long total = GetMeasCount(0, 0);
    long shift = 0;
    const CKvBlock* laidOut = nullptr;
    long laidEnd = 0;
    bool ended = false;
    for (int p = 0; p < GetPageNum() && !ended; ++p) {
        CKvPage* page = GetPage(static_cast<short>(p));
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            CKvBlock* block = page->GetBlock(b);
            const long newFirst = block->m_nFirstMeas + shift;
            // Each block adds its own difference: blocks of 4 starting at 0, 4 and 8 start at 0, 5
            // and 10 when n is 5. The old count is read before it is replaced below.
            shift += n - block->m_nMeasNum;
            if (newFirst >= total) {
                // If no block was laid out, the pages with music from p on go completely.
                // Otherwise this page keeps its blocks before b and loses the rest.
                if (!laidOut) {
                    for (int q = GetPageNum() - 1; q >= p; --q)
                        if (GetPage(static_cast<short>(q))->GetBlockNum() > 0) quorbel::removePageAt(*this, q);
                } else {
                    removeBlocksFrom(*page, b);
                    removeMusicPagesAfter(*this, p);
                }
                ended = true;
                break;
            }
            const long k = std::min<long>(n, total - newFirst);
            resizeBlock(*block, k);
            block->m_nFirstMeas = static_cast<std::uint16_t>(newFirst);
            block->m_nMeasNum = static_cast<std::int16_t>(k);
            // The capacity follows the real count, also for a shortened last block.
            // setBlockCountFrom later brings the last block back to this value.
            block->m_nMeasCapacity = static_cast<std::uint16_t>(k);
            laidOut = block;
            laidEnd = newFirst + k;
        }
    }
    if (!ended && laidOut) MakeAddPage(static_cast<int>(laidEnd), 0);
    if (m_nCurPage < 0) m_nCurPage = 0;
    if (m_nCurBlock < 0) m_nCurBlock = 0;
    if (quorbel::revalidateCaret(*this, true)) UpdateMeasXY(-1);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return 1;
}

int CKvDoc::SetSelBlockMeasCount(short n) {
    // Bad arguments give 0, while a document with nothing to change, without a current page or
    // with no blocks on it, counts as done and gives 1.
    if (n < 1 || !mainSystem()) return 0;
    if (!m_pCurPage || m_pCurPage->GetBlockNum() == 0) return 1;
    int start = 0;
    while (start < GetPageNum() && GetPage(static_cast<short>(start)) != m_pCurPage) ++start;
    if (start >= GetPageNum()) return 1;
    return setBlockCountFrom(*this, start, m_pCurBlock, n);
}

int CKvDoc::SetAnyBlockMeasCount(short nPage, short nBlock, short n) {
    // Unlike the variant for the selected block, a page or block index out of range is a failure
    // here and gives 0.
    if (n < 1 || !mainSystem() || nPage < 0 || nPage >= GetPageNum()) return 0;
    CKvPage* page = GetPage(nPage);
    if (nBlock < 0 || nBlock >= page->GetBlockNum()) return 0;
    return setBlockCountFrom(*this, nPage, page->GetBlock(nBlock), n);
}

int CKvDoc::SetAllPageBlockCount(short n) {
    if (n < 1) return 0;
    m_pFileInfo->blocksPerPage_ = static_cast<std::uint16_t>(n);
    std::vector<int> targets;
    auto blocks = collectBlocks(*this, 0, targets, n, false);
    // A failed spread has already moved blocks, so the caret is checked and the document marked as
    // changed in either case; the caller learns of the failure through the result.
    const int done = spreadBlocks(*this, 0, std::move(blocks), targets, n);
    quorbel::revalidateCaret(*this, false);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return done;
}

int CKvDoc::SetSelPageBlockCount(short n) {
    if (n < 1) return 0;
    // Works from the current page on and leaves the document's default alone. The current page
    // gets n blocks, later ones keep their old counts and added pages take the geometry's count:
    // pages of 4, 4, 4 with the second one current and n = 2 become 4, 2, 4, and the last 2 blocks
    // move to a new page.
    int start = 0;
    while (start < GetPageNum() && GetPage(static_cast<short>(start)) != m_pCurPage) ++start;
    if (start >= GetPageNum()) return 1;
    std::vector<int> targets;
    auto blocks = collectBlocks(*this, start, targets, n, true);
    if (!targets.empty() && targets.front() == 0) targets.front() = n;  // the caret page takes n
    const int done = spreadBlocks(*this, start, std::move(blocks), targets, quorbel::geometryBlocksPerPage(*this));
    quorbel::revalidateCaret(*this, false);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return done;
}

int CKvDoc::GetMeasCountOnSelBlock() {
    // The first block touched by a selection record decides, with the records in their order and
    // the pages searched for each. A record without a page is tried on all pages.
    const int fallback = m_pFileInfo ? m_pFileInfo->measPerBlock_ : 0;
    for (tagSELRECT* record : m_pSelRectArray->items()) {
        if (!record) continue;
        for (short p = 0; p < GetPageNum(); ++p) {
            CKvPage* page = GetPage(p);
            if (record->pPage && record->pPage != page) continue;
            for (const auto& owned : page->m_arrBlock) {
                CKvBlock* block = owned.get();
                CRect hit;
                // Type 1 matches by overlap of its rectangle with the block, type 3 by the block
                // itself, and type 4 by a staff that the block contains.
                const bool found =
                    (record->nType == 1 && hit.IntersectRect(record->rc, block->m_rcBlock)) ||
                    (record->nType == 3 && record->pBlock == block) ||
                    (record->nType == 4 && block->GetStaffIndex(record->pStaff) >= 0);
                if (found) return block->m_nMeasNum;
            }
        }
    }
    return fallback;
}

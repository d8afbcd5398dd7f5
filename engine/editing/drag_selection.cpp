// Page upkeep (the pages rebuilt from the main system, block rows re-spaced, the page layout command), the
// play caret, the chord-symbol line of a staff and the mouse drag of a selection: the selection's material
// is kept in the document's drag buffer (the staff part of a clipboard buffer) and pasted at the caret by
// the drop, both inside one undo step.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/editing/copy_paste.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/byte_stream.h"
#include "platform/core/rounding.h"

namespace {

constexpr int kFullMeasure = 256;     // a paste that ends here filled its last measure
constexpr int kCaretLineSpaces = 4;   // a five-line staff is four line spaces high

// Page 0 loses its blocks (kept by the open step, else freed).
void clearBlocks(CKvPage& page) {
    while (page.GetBlockNum() > 0) page.RemoveBlock(static_cast<short>(page.GetBlockNum() - 1));
}

// Selection records, caret and cursor that name blocks or pages no longer in the document go.
void forgetRemovedLayout(CKvDoc& doc) {
    // Runs after the pages were rebuilt, because it judges each pointer by what the document holds
    // at this moment.
    const auto& pages = doc.m_pPageArray->items();
    const auto livePage = [&](const CKvPage* page) {
        return std::find(pages.begin(), pages.end(), page) != pages.end();
    };
    // Compares addresses only and doesn't look into the block, since a removed block may already
    // be freed.
    const auto liveBlock = [&](const CKvBlock* block) {
        for (const CKvPage* page : pages)
            for (const auto* list : {&page->m_arrBlock, &page->m_arrOssiaBlock})
                for (const auto& b : *list)
                    if (b.get() == block) return true;
        return false;
    };
    auto& records = doc.m_pSelRectArray->items();
    // The index advances only past records that stay; erasing moves the next record into the same
    // slot.
    for (std::size_t i = 0; i < records.size();) {
        tagSELRECT* record = records[i];
        if (record && ((record->pPage && !livePage(record->pPage)) || (record->pBlock && !liveBlock(record->pBlock)))) {
            // The array holds plain pointers, so the record is freed before its slot goes. Records
            // whose page and block are both null stay.
            delete record;
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    if (doc.m_pCursorBlock && !liveBlock(doc.m_pCursorBlock)) doc.m_pCursorBlock = nullptr;
}

}  // namespace

// ---- pages and rows ---------------------------------------------------------------------------------------

void CKvDoc::UpdatePage(int nGeometry) {
    CKvSystem* system = mainSystem();
    const LONG n = system && system->GetStaffNum() > 0 ? static_cast<LONG>(system->GetStaff(0)->GetMeasNum()) : 0;
    // Counts below 1 in the page geometry count as 1: with 0 the loop would lay out nothing forever.
    const int perBlock = std::max<int>(m_pFileInfo->measPerBlock_, 1);
    const int perPage = std::max<int>(m_pFileInfo->blocksPerPage_, 1);
    if (GetPageNum() == 0 && !appendNewPage()) return;
    CKvPage* page = GetPage(0);
    // Taken before the blocks are cleared, since the limit below needs the old row count of page
    // 0.
    const int before = page->GetBlockNum();
    clearBlocks(*page);
    page->Create(m_pFileInfo);
    const short existing = GetPageNum();
    short index = 0;
    LONG next = 0;
    bool pagesFull = false;  // no further page could be made: the rest goes onto the last page
    while (system && next < n) {
        if (page->GetBlockNum() > 0) {
            CKvBlock* last = page->GetBlock(static_cast<short>(page->GetBlockNum() - 1));
            // A block that is still short is topped up one measure at a time before another is
            // added, so only the last block of the score may end up short.
            if (last->m_nMeasNum < perBlock) {
                while (last->m_nMeasNum < perBlock && next < n) {
                    last->AddMeas(1);
                    ++next;
                }
                continue;
            }
        }
        // With nGeometry 0 the pages that already existed keep page 0's old row count, while new
        // ones take the file's setting. With 5 old rows, a setting of 6 and 2 pages, pages 0 and 1
        // get 5 rows and page 2 gets 6.
        const int limit = nGeometry != 0 || index >= existing || before < 1 ? perPage : before;
        if (!pagesFull && page->GetBlockNum() >= limit) {
            if (index + 1 < GetPageNum()) {
                // A reused page must be emptied first, or its old blocks would count towards the
                // limit.
                page = GetPage(++index);
                clearBlocks(*page);
            } else if (CKvPage* added = appendNewPage()) {
                page = added;
                ++index;
            } else {
                // After the out-of-memory report the measures left stay on the last page.
                pagesFull = true;
            }
        }
        // Ten measures at four to a block give blocks of 4, 4 and 2.
        const LONG count = std::min<LONG>(n - next, perBlock);
        // Without this break a failed block would leave next unchanged and the loop would not end.
        if (!page->AddBlock(system, next, count)) break;
        next += count;
    }
    // Pages past the last one filled go from the end. Each leaves the array first and is then
    // deleted, unless the undo step took it over.
    while (GetPageNum() > index + 1) {
        const short last = static_cast<short>(GetPageNum() - 1);
        CKvPage* gone = GetPage(last);
        m_pPageArray->RemoveAt(last);
        if (!quorbel::pageDocBackupPage(this, gone, false)) delete gone;
    }
    // Positions are computed once the final set of pages stands, and the records that name removed
    // blocks are dropped after that.
    UpdateMeasXY(-1);
    forgetRemovedLayout(*this);
    m_nCurPage = m_nCurBlock = m_nCurSystem = m_nCurStaff = m_nCurMeas = 0;
    m_nCurMeasNo = 0;
    // The caret number counts from 1, so the first measure is 1 here while m_nCurMeasNo is 0.
    m_wCaretMeasNo = 1;
    m_wCaretPos = 0;
    // Each pointer depends on the one before it, so an empty score leaves block, staff and measure
    // null.
    m_pCurPage = GetPageNum() > 0 ? GetPage(0) : nullptr;
    m_pCurBlock = m_pCurPage && m_pCurPage->GetBlockNum() > 0 ? m_pCurPage->GetBlock(0) : nullptr;
    m_pCurSystem = system;
    m_pCurStaff = m_pCurBlock && m_pCurBlock->GetStaffNum() > 0 ? m_pCurBlock->GetStaff(0) : nullptr;
    m_pCurMeas = m_pCurStaff ? m_pCurStaff->GetMeas(m_pCurBlock->m_nFirstMeas) : nullptr;
    m_bChanged = 1;
}

int CKvDoc::ScoreOrder(short nMode) {
    if (!mainSystem()) return 0;
    CKvPage* page = GetCurrentPage();
    if (!page) return 0;
    unsigned long size = 0;
    page->GetMemorySize(size);
    // The size is capped before the cast, as a larger value could turn negative as an int. Too
    // little memory stops the command before anything has changed.
    if (!CheckFreeMemory(static_cast<int>(std::min<unsigned long>(size, INT32_MAX)))) return 0;
    // The backup comes first so that the layout change can be undone; the page to change is then
    // fetched through GetCurBackupObj.
    page->ObjectBackup(1);
    page->GetCurBackupObj()->BlockCenterFit(nMode);
    m_bChanged = 1;
    return 1;
}

void CKvBlock::StaffOrder() { OrderSpace(); }

void CKvPage::UpdateBlockPos() {
    // The old blocks are held aside because each new one is built from its predecessor's system,
    // first measure and measure count.
    std::vector<std::unique_ptr<CKvBlock>> old = std::move(m_arrBlock);
    m_arrBlock.clear();
    for (auto& block : old) {
        if (!block) continue;
        AddBlock(block->m_pSystem, block->m_nFirstMeas, block->m_nMeasNum);
        // If the open undo step keeps the old block, ownership passes to it and release prevents a
        // second delete. Otherwise the block is freed with the local list.
        if (quorbel::pageDocKeepRemovedBlock(m_pDoc, block.get())) static_cast<void>(block.release());
    }
    UpdateMeasXY();
}

void CKvSystem::TestSystemStruct() {
    for (auto* list : {m_pStaffArray, m_pOssiaArray})
        for (CKvStaff* staff : list->items())
            for (const auto& meas : staff->measures())
                for (short i = 0; i < meas->GetMsgNum(); ++i) {
                    CKvMsg* msg = meas->GetMsg(i);
                    if (!msg) {
                        --i;
                        continue;
                    }
                    msg->TestMsgStruct();
                }
}

// ---- the play caret and the chord line -----------------------------------------------------------------

int CKvDoc::GetPlayCaretPos(int nMeas, int nBeats, int nBeat, CPoint& pt) {
    // The play timer asks while the painting pass may read the caret.
    std::lock_guard<std::recursive_mutex> guard(*m_pLock);
    // nMeas counts from 0 and the caret number from 1. The jump happens only when the measure
    // changes, so successive beats within one measure skip it.
    if (m_wCaretMeasNo != nMeas + 1) {
        m_wCaretMeasNo = platform::wrapU16(nMeas + 1);
        JumpToMeas(nMeas + 1);
    }
    m_wCaretPos = GetBeatCaretPos(nBeat, nBeats, nMeas);
    // Without a block or rows the height is 0 and pt stays untouched, although the caret position
    // was already updated.
    if (!m_pCurBlock || m_pCurBlock->GetStaffNum() == 0) return 0;
    CKvBlock* block = m_pCurBlock;
    // The caret is put on the bottom row before its position is asked for, so pt belongs to the
    // last staff and the returned height reaches up from there.
    m_nCurStaff = static_cast<std::int16_t>(block->GetStaffNum() - 1);
    m_ptCaret = GetCaretXY();
    pt = m_ptCaret;
    // The block is read again after the position was computed, with the earlier one kept as a
    // fallback against null.
    block = m_pCurBlock ? m_pCurBlock : block;
    const int s = m_nLineSpace;
    const CKvStaff* first = block->GetStaff(0);
    const int percent = first ? first->m_wValue : 100;
    const int top = block->m_arrStaffCtrl.empty() ? block->rowY(0) - kCaretLineSpaces * s
                                                   : block->m_arrStaffCtrl.front()->top;
    // The first term corrects the height for the top staff's size. With a line space of 10 at 80
    // percent it is -8, so a last row at 300 and a top at 60 give 232.
    return std::abs(MulDiv(kCaretLineSpaces * s, percent - 100, 100) + block->lastRowY() - top);
}

int CKvDoc::GetChordPos(CKvBlock* pBlock, CKvMeas* pMeas) {
    if (!pBlock || !pMeas || pBlock->m_arrChordPos.empty()) return -1;
    const CKvStaff* staff = pMeas->staff();
    for (const auto& record : pBlock->m_arrChordPos) {
        if (!record || !staff || record->pStaff != staff) continue;
        // Negative because the line lies above the staff: a line space of 10 at 100 percent and a
        // distance of 15 give -55. The first record of the staff decides, and -1 means there is
        // none.
        return -(MulDiv(kCaretLineSpaces * m_nLineSpace, staff->m_wValue, 100) + record->nDistance);
    }
    return -1;
}

// ---- dragging a selection ----------------------------------------------------------------------------------

int CKvDoc::SelRectMouseDrag(unsigned char nVoice, int bMove) {
    if (!IsSelected() || !m_pSelRectArray->GetAt(0)) return 0;
    const std::uint16_t firstType = m_pSelRectArray->GetAt(0)->nType;
    try {
        std::unique_ptr<CKvSystem> temp = quorbel::newTemporarySystem();
        ResetBackup();
        if (!quorbel::copySelectionStaves(*this, *temp, nVoice, 0, true)) return -1;
        // A rectangle that caught no staves also empties the buffer, so a later drop can't paste
        // the material of an earlier drag.
        if (firstType == quorbel::SelType::Rect && temp->GetStaffNum() == 0) {
            m_dragSelection.clear();
            return 0;
        }
        // A move deletes its source only after the copy was made, since the copy reads the same
        // notes.
        if (bMove) DeleteMeasureMsgOnSelRect(nVoice);
        if (temp->GetStaffNum() == 0) return 1;
        platform::ByteWriter writer;
        // Holds the place of the length, which is known only at the end. The patched value counts
        // these four bytes too, as the drop expects.
        writer.u32(0);
        writer.bytes(kStaffTag, sizeof kStaffTag);
        if (!temp->Write(writer) || writer.size() > UINT32_MAX) return 0;
        writer.patchU32(0, static_cast<std::uint32_t>(writer.size()));
        // The buffer is replaced only after everything was written, so a failed write keeps the
        // earlier content.
        m_dragSelection = writer.take();
        return 1;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
}

int CKvDoc::SelRectMouseDrop(unsigned char nVoice, int bCut, int bBeam) {
    if (m_dragSelection.empty()) return 0;
    CKvSystem* system = mainSystem();
    if (!system) return 0;
    // The buffer is consumed whatever happens.
    const std::vector<std::uint8_t> buffer = std::move(m_dragSelection);
    m_dragSelection.clear();
    try {
        platform::ByteReader head(buffer);
        // A buffer too short for the length word gives 0, which the next test rejects. The length
        // may be smaller than the buffer but not larger.
        const std::uint32_t length = buffer.size() >= kLengthWordBytes ? head.u32() : 0;
        if (length < kLengthWordBytes || length > buffer.size()) return 0;
        std::unique_ptr<CKvSystem> temp = quorbel::newTemporarySystem();
        // The link repair asks the document which notes can be tied; reading does not change the score.
        const int changed = m_bChanged;
        temp->m_pDoc = this;
        unsigned long position = 0;
        const short built = temp->Construct(std::span(buffer).first(length), position, system->GetMapSize() + 1);
        // The link to the document is needed only while reading and is cut before the temporary
        // system is used or destroyed.
        temp->m_pDoc = nullptr;
        m_bChanged = changed;
        if (built < 0) return 0;
        // Without a current block the stored block index on the current page serves as the target;
        // if that gives none either, the drop ends before pasting.
        if (!m_pCurBlock) {
            CKvPage* page = GetCurrentPage();
            m_pCurBlock = page && m_nCurBlock >= 0 ? page->GetBlock(m_nCurBlock) : nullptr;
        }
        if (!m_pCurBlock) return 0;
        if (temp->GetStaffNum() > 0) {
            // Ids noted by an earlier paste are cleared so that they can't be matched with this
            // one.
            quorbel::engineContext().globals.copiedIdMap.clear();
            auto& ctx = quorbel::engineContext();
            // The value -1 stands for nothing pasted. If Paste leaves it so, the caret stays where
            // it was.
            ctx.pasteLastMeas = -1;
            // The target measure is counted from the start of the score, the block's first measure
            // plus the caret's column, and capped to fit a short.
            m_pCurBlock->Paste(temp.get(), nVoice, m_wCaretPos, m_nCurStaff,
                               static_cast<short>(std::min<long>(m_pCurBlock->m_nFirstMeas + m_nCurMeas, INT16_MAX)),
                               bCut, bBeam, 1);
            if (ctx.pasteLastMeas >= 0) {
                const long last = ctx.pasteLastMeas;
                const std::int16_t endX = ctx.pasteEndX;
                // pasteLastMeas counts from 0 and JumpToMeas from 1. With a last measure of 7, an
                // end at 128 puts the caret at 128 in measure 8, while an end at 256 moves it to
                // the start of measure 9.
                if (endX >= kFullMeasure) {
                    JumpToMeas(static_cast<int>(last + 2));
                    m_wCaretPos = 0;
                } else {
                    JumpToMeas(static_cast<int>(last + 1));
                    m_wCaretPos = endX;
                }
            }
        }
        m_bRedraw = 0;
        // Set even when the buffer held no staves; such a drop still returns 1.
        m_bChanged = 1;
        return 1;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
}

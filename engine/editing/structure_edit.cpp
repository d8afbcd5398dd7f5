// Helpers shared by the structure edits: the snapshot they take, caret re-validation and page upkeep.
#include "engine/editing/structure_edit.h"

#include <algorithm>
#include <new>
#include <unordered_set>
#include <vector>

#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace quorbel {

namespace {
constexpr int kEditReserveBytes = 1000000;  // free memory an edit needs before it copies the score

bool isTieOrSlur(const CKvMsg& msg) { return msg.m_nKind == MsgKind::Tie || msg.m_nKind == MsgKind::Slur; }

// Returns -1 when the holder has no handle with this id.
short handleIndex(const CKvObject& holder, std::uint32_t id) {
    for (std::size_t i = 0; i < holder.m_arrHandle.size(); ++i)
        if (holder.m_arrHandle[i].id == id) return static_cast<short>(i);
    return -1;
}

}  // namespace

bool structureSnapshot(CKvDoc& doc) {
    // The memory test comes first, so a shortage refuses the edit even when recording is off and
    // nothing would be copied.
    if (!CheckFreeMemory(kEditReserveBytes)) return false;
    if (!doc.IsReqBackup()) return true;
    // The caller's whole-score snapshot of this step already holds the score as it was: a second copy
    // inside the same step would only be a copy of the first one's live objects.
    for (const auto& item : doc.m_arrBackupItem)
        if (item && item->nKind == BackupKind::PtrArray && item->pAfter == doc.m_pPageArray) return true;
    // A failed backup is reported as false, so the caller can stop before it changes the tree.
    return doc.ObjectBackup(1) != 0;
}

int geometryMeasPerBlock(const CKvDoc& doc) {
    // The floor of 1 matters to fillPageBlocks: with 0 measures per block its remaining count
    // would never go down.
    return doc.m_pFileInfo ? std::max<int>(doc.m_pFileInfo->measPerBlock_, 1) : 1;
}

int geometryBlocksPerPage(const CKvDoc& doc) {
    return doc.m_pFileInfo ? std::max<int>(doc.m_pFileInfo->blocksPerPage_, 1) : 1;
}

// Example with 4 measures per block and 2 blocks per page: the page has one block of 3 measures,
// and 10 measures from 20 are laid with topUp. One fills that block, 21 to 24 make the second, and
// the next page gets 25 to 28 and then 29. On failure the blocks already laid stay.
bool fillPageBlocks(CKvDoc& doc, CKvSystem& system, CKvPage* page, long first, long count, bool topUp,
                    const std::function<CKvPage*()>& nextPage) {
    const int perBlock = geometryMeasPerBlock(doc);
    const int perPage = geometryBlocksPerPage(doc);
    long next = first;
    long remaining = count;
    if (topUp && remaining > 0 && page->GetBlockNum() > 0) {
        CKvBlock* last = page->m_arrBlock.back().get();
        // AddMeas is told only a count, so first must directly follow the last block's measures. A
        // block already at or over the size gives no room and is left alone.
        const long room = std::min<long>(perBlock - last->m_nMeasNum, remaining);
        if (room > 0) {
            last->AddMeas(static_cast<short>(room));
            next += room;
            remaining -= room;
        }
    }
    while (remaining > 0) {
        if (page->GetBlockNum() >= perPage) {
            page = nextPage();
            if (!page) return false;
        }
        const long blockCount = std::min<long>(perBlock, remaining);
        if (!page->AddBlock(&system, next, blockCount)) return false;
        next += blockCount;
        remaining -= blockCount;
    }
    return true;
}

// Works from the outside in, since each index can be checked only against the container found
// before it. A block without staff rows still returns true, with staff and measure cleared.
bool revalidateCaret(CKvDoc& doc, bool raiseNegative) {
    const short pages = doc.GetPageNum();
    if (pages == 0) {
        doc.m_pCurPage = nullptr;
        doc.m_pCurBlock = nullptr;
        doc.m_pCurStaff = nullptr;
        doc.m_pCurMeas = nullptr;
        return false;
    }
    if (doc.m_nCurPage >= pages) doc.m_nCurPage = static_cast<std::int16_t>(pages - 1);
    if (doc.m_nCurPage < 0) doc.m_nCurPage = 0;  // a negative index names no page at all
    doc.m_pCurPage = doc.GetPage(doc.m_nCurPage);
    const short blocks = doc.m_pCurPage->GetBlockNum();
    if (blocks == 0) {
        doc.m_pCurBlock = nullptr;
        doc.m_pCurStaff = nullptr;
        doc.m_pCurMeas = nullptr;
        return false;
    }
    if (doc.m_nCurBlock >= blocks) doc.m_nCurBlock = static_cast<std::int16_t>(blocks - 1);
    // A negative index names no block: it is raised to 0 whether or not the operation asks for it, so the
    // pointers taken below are always live.
    static_cast<void>(raiseNegative);
    if (doc.m_nCurBlock < 0) doc.m_nCurBlock = 0;
    doc.m_pCurBlock = doc.m_pCurPage->GetBlock(doc.m_nCurBlock);
    CKvBlock* block = doc.m_pCurBlock;
    const short rows = block->GetStaffNum();
    if (rows == 0) {
        doc.m_pCurStaff = nullptr;
        doc.m_pCurMeas = nullptr;
        return true;
    }
    if (doc.m_nCurStaff >= rows) doc.m_nCurStaff = static_cast<std::int16_t>(rows - 1);
    if (doc.m_nCurStaff < 0) doc.m_nCurStaff = 0;
    // m_nCurMeas is an offset inside the block, not a measure number of the score.
    if (doc.m_nCurMeas >= block->m_nMeasNum || doc.m_nCurMeas < 0) doc.m_nCurMeas = 0;
    doc.m_pCurStaff = block->GetStaff(doc.m_nCurStaff);
    doc.m_pCurMeas = doc.m_pCurStaff ? doc.m_pCurStaff->GetMeas(block->m_nFirstMeas + doc.m_nCurMeas) : nullptr;
    // One number counts from 0 and the other from 1: with a first measure of 12 and an offset of 2
    // they become 14 and 15. Without a measure both keep their old values.
    if (doc.m_pCurMeas) {
        doc.m_nCurMeasNo = block->m_nFirstMeas + doc.m_nCurMeas;
        doc.m_wCaretMeasNo = static_cast<std::uint16_t>(doc.m_nCurMeasNo + 1);
    }
    return true;
}

void structureEditDone(CKvDoc& doc) {
    // Collects the addresses of all pages, blocks, staves and measures still in the score. The
    // document's pointers are then only compared with this set, because reading through one that
    // names a freed object would be invalid.
    std::unordered_set<const void*> live;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        live.insert(page);
        for (const auto& block : page->m_arrBlock) live.insert(block.get());
        for (const auto& block : page->m_arrOssiaBlock) live.insert(block.get());
    }
    for (const auto& system : doc.m_arrSystem) {
        live.insert(system.get());
        for (auto* list : {system->m_pStaffArray, system->m_pOssiaArray})
            for (CKvStaff* staff : list->items()) {
                live.insert(staff);
                for (const auto& meas : staff->measures()) live.insert(meas.get());
            }
    }
    // Null does not count as dead, so a selection record that names no staff, for example, is
    // kept.
    const auto dead = [&](const void* p) { return p && !live.count(p); };
    // A caret whose pointers are all live is left alone, indices included.
    if (dead(doc.m_pCurPage) || dead(doc.m_pCurBlock) || dead(doc.m_pCurStaff) || dead(doc.m_pCurMeas))
        revalidateCaret(doc, true);
    if (dead(doc.m_pCurSystem)) doc.m_pCurSystem = doc.mainSystem();
    if (dead(doc.m_pCursorMeas)) doc.m_pCursorMeas = nullptr;
    if (dead(doc.m_pCursorStaff)) doc.m_pCursorStaff = nullptr;
    if (dead(doc.m_pCursorBlock)) doc.m_pCursorBlock = nullptr;
    // The hit symbols are not in the set and cannot be checked, so they are dropped every time.
    doc.m_pHitBeam = nullptr;
    doc.m_pHitChord = nullptr;
    bool dropped = false;
    // Runs backwards so that RemoveAt does not shift records still to be visited. The record is
    // deleted here before its slot goes.
    for (int i = doc.m_pSelRectArray->GetSize() - 1; i >= 0; --i) {
        tagSELRECT* record = doc.m_pSelRectArray->GetAt(i);
        if (!record || dead(record->pPage) || dead(record->pBlock) || dead(record->pStaff) || dead(record->pMeas)) {
            delete record;
            doc.m_pSelRectArray->RemoveAt(i);
            dropped = true;
        }
    }
    std::erase_if(doc.m_arrPrevSelRect, [&](const auto& record) {
        return !record || dead(record->pPage) || dead(record->pBlock) || dead(record->pStaff) || dead(record->pMeas);
    });
    std::erase_if(doc.m_arrSelBackMeas, [&](CKvMeas* meas) { return dead(meas); });
    // The selected symbols are forgotten only if a record was dropped, and the selected state then
    // follows from whether any record is left.
    if (dropped) {
        doc.m_arrSelMsg.clear();
        doc.m_bSelected = doc.m_pSelRectArray->GetSize() > 0 ? 1 : 0;
    }
}

void cutLinksLeaving(CKvSystem& system, CKvStaff& staff, long from, long to) {
    // A range running past the staff's end is cut to its last measure.
    to = std::min(to, staff.GetMeasNum() - 1);
    for (long k = from; k <= to; ++k) {
        CKvMeas* meas = staff.GetMeas(k);
        if (!meas) continue;
        meas->ResetGetNextMsg(0, 0, 0, 1);
        std::vector<CKvMsg*> notes;
        short index = 0;
        // The notes are collected before any link is touched, so the cutting below cannot disturb
        // the measure's walk.
        while (CKvMsg* msg = meas->GetNextMsg(index))
            if (msg->m_nKind == MsgKind::Note || msg->m_nKind == MsgKind::Rest) notes.push_back(msg);
        for (CKvMsg* note : notes) {
            for (std::size_t i = 0; i < note->m_arrHandle.size(); ++i) {
                CKvMsg* link = system.GetMsgFromMap(note->m_arrHandle[i].id);
                if (!link || !isTieOrSlur(*link)) continue;
                CKvMsg* start = system.GetMsgFromMap(link->m_dwLinkID);
                // A tie or slur keeps the id of its start note in m_dwLinkID and that of its end
                // note in m_nStem, which is not a stem length here.
                CKvMsg* end = system.GetMsgFromMap(static_cast<std::uint32_t>(link->m_nStem));
                if (!start || !end) continue;
                start->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieStart);
                end->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieEnd);
                CKvMsg* partner = start == note ? end : start;
                // A link with both ends on one note has no second handle to remove.
                if (partner == note) continue;
                const short j = handleIndex(*partner, link->m_dwMsgID);
                if (j < 0) continue;
                // The flag and the parent move to this note while the partner's handle can still
                // be read. Removing that handle leaves this note's own list unchanged, so the loop
                // over i stays valid.
                if (partner->m_arrHandle[static_cast<std::size_t>(j)].flag) {
                    note->m_arrHandle[i].flag = 1;
                    link->m_pParent = note;
                }
                partner->RemoveAt(j);
            }
        }
    }
}


void removePageAt(CKvDoc& doc, int index) {
    CKvPage* page = doc.GetPage(static_cast<short>(index));
    if (!page) return;
    // The page leaves the list before it may be deleted, so the list never holds a freed page.
    doc.m_pPageArray->RemoveAt(index);
    if (!pageDocBackupPage(&doc, page, false)) delete page;
}

CKvPage* insertNewPageAt(CKvDoc& doc, int index, bool record) {
    CKvPage* page = new (std::nothrow) CKvPage;
    if (!page) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    page->m_pDoc = &doc;
    page->Create(doc.m_pFileInfo);
    try {
        // A negative index inserts at the front. If the list cannot grow it has not taken the
        // page, which must therefore be deleted here.
        if (index >= doc.GetPageNum()) doc.m_pPageArray->Add(page);
        else doc.m_pPageArray->InsertAt(std::max(index, 0), page);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        delete page;
        return nullptr;
    }
    // Recorded only once the page is in the list, so a failed insertion leaves no entry for a
    // deleted page.
    if (record) pageDocBackupPage(&doc, page, true);
    return page;
}

}  // namespace quorbel

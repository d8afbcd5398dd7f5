// Snapshots of blocks, pages, the page geometry with the document-level settings and the whole score,
// and the snapshot of everything the selection covers.
#include <algorithm>
#include <new>

#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/undo_history.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/picture_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

// The page's document is preferred and the system's is the fallback. The result is null when the
// block hangs under neither, so callers must test it.
CKvDoc* docOfBlock(const CKvBlock& block) {
    if (block.m_pPage && block.m_pPage->m_pDoc) return block.m_pPage->m_pDoc;
    return block.m_pSystem ? block.m_pSystem->m_pDoc : nullptr;
}

// Deep copy of an owning list. An empty slot is copied as an empty slot, so indexes into the list
// mean the same in both blocks.
template <typename T>
void copyOwned(std::vector<std::unique_ptr<T>>& dst, const std::vector<std::unique_ptr<T>>& src) {
    dst.clear();
    dst.reserve(src.size());
    for (const auto& item : src) dst.push_back(item ? std::make_unique<T>(*item) : nullptr);
}

// Bytes a block copy takes, as the free-memory check before it counts them.
int blockMemSize(const CKvBlock& block) {
    const int points = static_cast<int>(block.m_arrStaffCtrl.size() + block.m_arrMeasCtrl.size());
    const int records = static_cast<int>(block.m_arrChordPos.size() + block.m_arrStaffNamePt.size());
    // Example: 2 rows, 5 boundaries, 2 staves, 6 control points and 2 records give 7 * 6 + 3 * 2 +
    // 2 = 50, then 2 * (2 + 2 * 50 + 116 + 5) = 446 bytes.
    return 2 * (static_cast<int>(block.m_arrStaffY.size()) +
                2 * (7 * points + 3 * records + block.GetStaffNum()) + 116 + static_cast<int>(block.m_arrMeasX.size()));
}

// A copy of the block's geometry and rows; null after the out-of-memory report.
CKvBlock* copyBlock(const CKvBlock& src) {
    // The copy stays in a unique_ptr until the last step, so an allocation that fails halfway
    // frees what was built so far before the error is reported.
    try {
        auto copy = std::make_unique<CKvBlock>();
        copy->m_nBlockType = src.m_nBlockType;
        copy->m_nFirstMeas = src.m_nFirstMeas;
        copy->m_nMeasNum = src.m_nMeasNum;
        copy->m_nMeasCapacity = src.m_nMeasCapacity;
        copy->m_nIndent = src.m_nIndent;
        copy->m_pPage = src.m_pPage;
        copy->m_pSystem = src.m_pSystem;
        copy->m_rcBlock = src.m_rcBlock;
        // The row list is copied but its staff pointers are not followed: the copy shows the same
        // CKvStaff objects as the source. Staves have their own snapshots.
        copy->m_pStaffArray->items() = src.m_pStaffArray->items();
        copy->m_pStaffArray->m_pDoc = src.m_pStaffArray->m_pDoc;
        // The owner link must point at the copy's own member; taken over from the source it would
        // lead back to the source block's array.
        copy->m_pStaffArray->m_ppOwner = &copy->m_pStaffArray;
        copy->m_arrStaffY = src.m_arrStaffY;
        copy->m_arrMeasX = src.m_arrMeasX;
        copy->m_arrKeyWidth = src.m_arrKeyWidth;
        // These four lists own their elements, so they need element-by-element copies, where the
        // plain vectors above can simply be assigned.
        copyOwned(copy->m_arrStaffCtrl, src.m_arrStaffCtrl);
        copyOwned(copy->m_arrMeasCtrl, src.m_arrMeasCtrl);
        copyOwned(copy->m_arrChordPos, src.m_arrChordPos);
        copyOwned(copy->m_arrStaffNamePt, src.m_arrStaffNamePt);
        copy->MakeStaffNameRect();
        // A block copy starts as a snapshot, not as the live object. CKvPage::ObjectBackup sets
        // the flag back to 1 for blocks inside a page copy.
        copy->m_bCurrent = 0;
        return copy.release();
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
}

// Copies a page symbol and everything under it (the sub-symbols get new ids in the map).
std::unique_ptr<CKvMsg> copyPageSymbol(CKvMsg& src, CKvPage& page) {
    auto copy = std::make_unique<CKvMsg>();
    *copy = src;
    // The assignment brought over the source's handles. They are dropped and collected again
    // below, so that the copy gets its own sub-symbols instead of sharing those of the source.
    copy->m_arrHandle.clear();
    copy->m_pPage = &page;
    for (short i = 0; i < src.GetMsgNum(); ++i) {
        const tagKvHANDLE handle = src.m_arrHandle[static_cast<std::size_t>(i)];
        CKvMsg* sub = src.GetMsg(i);
        if (!sub) {
            // The step back relies on GetMsg having removed the dead handle, which moves the next
            // one to index i. The count is read again on each pass for the same reason.
            --i;
            continue;
        }
        // Handles with another flag, or of a symbol without a system to give out ids, are taken
        // over as they are, so both symbols then refer to the same sub-symbol.
        if (handle.flag != 1 || !src.m_pSystem) {
            copy->m_arrHandle.push_back(handle);
            continue;
        }
        auto* subCopy = new CKvMsg;
        *subCopy = *sub;
        subCopy->m_arrHandle.clear();
        // The id copied from the source is cleared first; the map then supplies a new one, and the
        // handle stored in the copy carries that id.
        subCopy->m_dwMsgID = 0;
        subCopy->m_pParent = copy.get();
        subCopy->m_dwMsgID = src.m_pSystem->AddMsgToMap(subCopy);
        copy->m_arrHandle.push_back(tagKvHANDLE{subCopy->m_dwMsgID, 1});
    }
    return copy;
}

}  // namespace

// ---- blocks ---------------------------------------------------------------------------------------------

int CKvBlock::ObjectBackup(int bRecord) {
    CKvDoc* doc = docOfBlock(*this);
    if (!doc || !doc->IsReqBackup()) {
        // Pointing at itself means "no snapshot", which ObjectFeedback recognises and leaves
        // alone. The result 0 therefore covers both "not wanted" and "failed"; after a failure the
        // pointer keeps its former value.
        m_pCurBackup = this;
        return 0;
    }
    if (!CheckFreeMemory(blockMemSize(*this))) return 0;
    CKvBlock* copy = copyBlock(*this);
    if (!copy) return 0;
    m_pCurBackup = copy;
    // The two objects point at each other: this block stays live in its page and the copy holds
    // the state from before the edit.
    copy->m_pCurBackup = this;
    // With bRecord 0 the copy is made, but no undo item is added and the document is not marked as
    // changed.
    if (bRecord) {
        doc->AddBackup(BackupKind::Block, this);
        doc->m_bChanged = 1;
    }
    return 1;
}

// Puts the snapshot into the page slot this block occupies. Nothing happens during a MIDI file
// read, without a snapshot, or when the block is found in neither list of its page.
void CKvBlock::ObjectFeedback() {
    if (quorbel::engineContext().midiFileRead) return;
    auto* other = dynamic_cast<CKvBlock*>(m_pCurBackup);
    if (!other || other == this || !m_pPage) return;
    for (auto* list : {&m_pPage->m_arrBlock, &m_pPage->m_arrOssiaBlock}) {
        for (auto& slot : *list) {
            if (slot.get() != this) continue;
            // The slot must let go of this block before it takes the other one, or reset would
            // delete the object whose method is running.
            static_cast<void>(slot.release());  // now held by the undo step
            slot.reset(other);
            other->m_pPage = m_pPage;
            if (CKvDoc* doc = docOfBlock(*this)) {
                // Selection records and the current block hold plain pointers, so they are moved
                // to the restored block; otherwise they would keep naming the one that has left
                // the page.
                for (tagSELRECT* record : doc->m_pSelRectArray->items())
                    if (record && record->pBlock == this) record->pBlock = other;
                if (doc->m_pCurBlock == this) doc->m_pCurBlock = other;
            }
            SetCurrentFlag2BackupObj();
            // The restored block now has no snapshot of its own. This block still points at it, so
            // the way from the old object to the live one remains.
            other->m_pCurBackup = other;
            other->UpdateMeasXY(1, 0, 0);
            return;
        }
    }
}

// ---- pages ----------------------------------------------------------------------------------------------

int CKvPage::ObjectBackup(int bRecord) {
    if (!m_pDoc || !m_pDoc->IsReqBackup()) {
        m_pCurBackup = this;
        return 0;
    }
    // Until release the unique_ptr owns the half-built page, so each early return below frees it
    // and leaves m_pCurBackup as it was.
    std::unique_ptr<CKvPage> copy;
    try {
        copy = std::make_unique<CKvPage>();
        copy->m_rcPage = m_rcPage;
        copy->m_pDoc = m_pDoc;
        for (auto* lists : {&m_arrBlock, &m_arrOssiaBlock}) {
            auto& target = lists == &m_arrBlock ? copy->m_arrBlock : copy->m_arrOssiaBlock;
            for (const auto& block : *lists) {
                CKvBlock* blockCopy = copyBlock(*block);
                if (!blockCopy) return 0;
                blockCopy->m_pPage = copy.get();
                // Blocks inside the page copy are marked live and without snapshot, because they
                // come back together with their page and not through an undo item of their own.
                blockCopy->m_bCurrent = 1;
                blockCopy->m_pCurBackup = blockCopy;
                target.emplace_back(blockCopy);
            }
        }
        for (const auto& msg : m_arrMsg) copy->m_arrMsg.push_back(copyPageSymbol(*msg, *copy));
        // The page owns its pictures: the copy gets its own, or undo would lose them.
        for (const bool back : {true, false})
            for (short i = 0; i < GetImageMsgNum(back); ++i) {
                auto picture = std::make_unique<CKvImageMsg>();
                if (!picture->CreateFrom(GetImageMsg(i, back))) return 0;
                copy->AddImageMsg(picture.release(), back);
            }
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    for (tagSELRECT* record : m_pDoc->m_pSelRectArray->items())
        if (record && record->pPage == this) record->pPage = copy.get();
    CKvPage* made = copy.release();
    m_pCurBackup = made;
    made->m_pCurBackup = this;
    made->m_bCurrent = 0;
    if (bRecord) m_pDoc->AddBackup(BackupKind::Page, this);
    // Unlike for a block, the document is marked as changed even when bRecord is 0.
    m_pDoc->m_bChanged = 1;
    return 1;
}

// Puts the snapshot page in this page's place in the document and then moves the pointers that
// named this page or its blocks. A page not in the page list is left untouched.
void CKvPage::ObjectFeedback() {
    if (quorbel::engineContext().midiFileRead) return;
    auto* other = dynamic_cast<CKvPage*>(m_pCurBackup);
    if (!other || other == this || !m_pDoc) return;
    auto& pages = m_pDoc->m_pPageArray->items();
    const auto at = std::find(pages.begin(), pages.end(), this);
    if (at == pages.end()) return;
    // The horizontal layout stays as it is now: a block keeps this page's columns where this page shows the
    // same measures at its place. A block that another one replaced there (the blocks moved between pages, or
    // measures came or went before it) keeps its own columns, not those of the block that took its place.
    for (std::size_t i = 0; i < m_arrBlock.size() && i < other->m_arrBlock.size(); ++i) {
        const CKvBlock& now = *m_arrBlock[i];
        CKvBlock& back = *other->m_arrBlock[i];
        // Example: the second block now shows 4 measures from 8, and the snapshot's second block
        // shows 4 from 6. The counts agree but the first measures differ, so the snapshot keeps
        // its own columns.
        if (now.m_nMeasNum == back.m_nMeasNum && now.m_nFirstMeas == back.m_nFirstMeas) back.m_arrMeasX = now.m_arrMeasX;
    }
    *at = other;
    const short index = m_pDoc->m_nCurPage;
    if (index >= 0 && index < m_pDoc->GetPageNum()) {
        m_pDoc->m_pCurPage = m_pDoc->GetPage(index);
        // The kind of the current block has to be read before m_pCurBlock is overwritten, since
        // the same index is then looked up in either the ossia or the normal list of the restored
        // page.
        const bool ossia = m_pDoc->m_pCurBlock && m_pDoc->m_pCurBlock->isOssia();
        const short block = m_pDoc->m_nCurBlock;
        m_pDoc->m_pCurBlock = block >= 0 ? (ossia ? m_pDoc->m_pCurPage->GetOssiaBlock(block)
                                                  : m_pDoc->m_pCurPage->GetBlock(block))
                                         : nullptr;
    }
    for (tagSELRECT* record : m_pDoc->m_pSelRectArray->items())
        if (record && record->pPage == this) record->pPage = other;
    SetCurrentFlag2BackupObj();
    other->m_pCurBackup = other;
}

// Follows the snapshot links to the live page. A snapshot and its live page point at each other,
// so the walk stops at the first current page; the step limit of 1048576 ends a ring that has
// none. Without a live page the last one reached is returned, so callers can't take the result as
// current.
CKvPage* CKvPage::GetCurBackupObj() {
    CKvPage* page = this;
    for (int i = 0; i < (1 << 20) && page && !page->IsCurrentObj(); ++i) {
        auto* next = dynamic_cast<CKvPage*>(page->m_pCurBackup);
        if (!next || next == page) break;
        page = next;
    }
    return page;
}

namespace {

// Copied sub-symbols get new ids, so a symbol and its copy are recognised by place, kind, voice
// and style instead. Two symbols equal in all seven fields can't be told apart, and the first one
// found wins.
bool samePagePlace(const CKvMsg& a, const CKvMsg& b) {
    return a.m_nX == b.m_nX && a.m_nY == b.m_nY && a.m_nX2 == b.m_nX2 && a.m_nY2 == b.m_nY2 &&
           a.m_nKind == b.m_nKind && a.m_nVoice == b.m_nVoice && a.m_wStyle == b.m_wStyle;
}

// Depth first: a symbol is compared before its own sub-symbols, and these before its next
// neighbour.
CKvMsg* findOnPage(CKvObject& container, const CKvMsg& old) {
    for (short i = 0; i < container.GetMsgNum(); ++i) {
        CKvMsg* msg = container.GetMsg(i);
        if (!msg) {
            --i;
            continue;
        }
        if (samePagePlace(*msg, old)) return msg;
        if (CKvMsg* found = findOnPage(*msg, old)) return found;
    }
    return nullptr;
}

}  // namespace

// Without a match the old pointer comes back, not null, so the result alone does not tell whether
// this page holds the symbol. Null is returned just for null.
CKvMsg* CKvPage::GetNewPtr(CKvMsg* pOld) {
    if (!pOld) return nullptr;
    for (auto& msg : m_arrMsg) {
        if (samePagePlace(*msg, *pOld)) return msg.get();
        if (CKvMsg* found = findOnPage(*msg, *pOld)) return found;
    }
    return pOld;
}

// Translates a symbol of a snapshot page to its counterpart on the live page. Symbols already on a
// live page, or without a page, come back unchanged.
CKvMsg* CKvPage::GetNewPtr2(CKvMsg* pOld) {
    if (!pOld) return nullptr;
    // A sub-symbol is asked for its parent's page because copyPageSymbol sets the page on the top
    // symbol alone; a copied sub-symbol still carries the page pointer of its source.
    CKvPage* page = pOld->m_nParentType == ObjType::PageSymbolParent || !pOld->m_pParent ? pOld->m_pPage
                                                                                         : pOld->m_pParent->m_pPage;
    if (!page || page->IsCurrentObj()) return pOld;
    CKvPage* live = page->GetCurBackupObj();
    return live && live != page ? live->GetNewPtr(pOld) : pOld;
}

// Pictures are matched by position, size and value60_, within the list the old one belonged to: a
// background picture is not matched with an equal one in front.
CKvImageMsg* CKvPage::GetNewImagePtr(CKvImageMsg* pOld) {
    if (!pOld) return nullptr;
    for (CKvImageMsg* picture : pOld->inBackList_ ? m_arrImageBack : m_arrImageFront) {
        if (picture && picture->x_ == pOld->x_ && picture->y_ == pOld->y_ && picture->width_ == pOld->width_ &&
            picture->height_ == pOld->height_ && picture->value60_ == pOld->value60_)
            return picture;
    }
    return pOld;
}

CKvImageMsg* CKvPage::GetNewImagePtr2(CKvImageMsg* pOld) {
    if (!pOld) return nullptr;
    CKvPage* page = pOld->page_;
    if (!page || page->IsCurrentObj()) return pOld;
    CKvPage* live = page->GetCurBackupObj();
    return live && live != page ? live->GetNewImagePtr(pOld) : pOld;
}

// ---- page geometry and document-level settings ---------------------------------------------------------------

namespace {

// Slot order is shared with restoreDocSettings: a value added or moved here must be added or moved
// there as well.
void saveDocSettings(CKvFileInfo& info, const CKvDoc& doc) {
    info.savedDocValues_[0] = doc.m_nLineSpace;
    info.savedDocValues_[1] = doc.m_nStaffHeight;
    info.savedDocValues_[2] = doc.m_nStaffHeight78;
    info.savedDocValues_[3] = doc.m_nScoreFontSize;
    info.savedOptions_ = doc.m_CtrlTool;
    info.savedSymbols_[0] = doc.m_MsgHeadFoot63;
    info.savedSymbols_[1] = doc.m_MsgHeadFoot64;
    info.savedSymbols_[2] = doc.m_MsgText;
}

void restoreDocSettings(const CKvFileInfo& info, CKvDoc& doc) {
    doc.m_nLineSpace = static_cast<std::uint16_t>(info.savedDocValues_[0]);
    doc.m_nStaffHeight = static_cast<std::uint16_t>(info.savedDocValues_[1]);
    doc.m_nStaffHeight78 = static_cast<std::uint16_t>(info.savedDocValues_[2]);
    // The font size goes back to a signed field, whereas the three values above are unsigned.
    doc.m_nScoreFontSize = static_cast<std::int16_t>(info.savedDocValues_[3]);
    doc.m_CtrlTool = info.savedOptions_;
    doc.m_MsgHeadFoot63 = info.savedSymbols_[0];
    doc.m_MsgHeadFoot64 = info.savedSymbols_[1];
    doc.m_MsgText = info.savedSymbols_[2];
}

}  // namespace

int CKvFileInfo::ObjectBackup(int bRecord) {
    if (!doc_ || !doc_->IsReqBackup()) {
        m_pCurBackup = this;
        return 0;
    }
    auto* copy = new (std::nothrow) CKvFileInfo;
    if (!copy) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    *copy = *this;
    copy->doc_ = doc_;
    // The settings live in the document, not in the file info, so the snapshot has to collect them
    // separately for undo to bring them back.
    saveDocSettings(*copy, *doc_);
    m_pCurBackup = copy;
    copy->m_pCurBackup = this;
    copy->m_bCurrent = 0;
    if (bRecord) doc_->AddBackup(BackupKind::FileInfo, this);
    return 1;
}

void CKvFileInfo::ObjectFeedback() {
    if (quorbel::engineContext().midiFileRead) return;
    auto* other = dynamic_cast<CKvFileInfo*>(m_pCurBackup);
    // A file info that the document no longer uses must not overwrite the settings of the one it
    // does use.
    if (!other || other == this || !doc_ || doc_->m_pFileInfo != this) return;
    // Saving comes before restoring: this object must keep the settings in force until now, and
    // after the restore they would be gone from the document.
    saveDocSettings(*this, *doc_);
    restoreDocSettings(*other, *doc_);
    doc_->m_pFileInfo = other;
    SetCurrentFlag2BackupObj();
    other->m_pCurBackup = other;
}

// ---- the whole score ---------------------------------------------------------------------------------------

int CKvDoc::ObjectBackup(int) {
    if (!IsReqBackup()) return 0;
    CKvSystem* system = mainSystem();
    // The map size is noted before the pages are copied, because copyPageSymbol adds new ids to a
    // symbol map.
    if (system) m_nFurtherWord = system->GetMapSize();
    // Here and for the staves the loop runs over a copy of the pointer list, so it does not depend
    // on the list staying unchanged during the backups.
    const std::vector<CKvPage*> pages = m_pPageArray->items();
    for (CKvPage* page : pages) page->ObjectBackup(1);
    if (system) {
        for (auto* list : {system->m_pStaffArray, system->m_pOssiaArray}) {
            const std::vector<CKvStaff*> staves = list->items();
            for (CKvStaff* staff : staves) staff->ObjectBackup(1, 0);
        }
        system->m_pStaffArray->m_pDoc = this;
        system->m_pOssiaArray->m_pDoc = this;
        system->m_pStaffArray->ObjectBackup(1);
        system->m_pOssiaArray->ObjectBackup(1);
    }
    m_pPageArray->ObjectBackup(1);
    m_pFileInfo->ObjectBackup(1);
    return 1;
}

// Undoes ObjectBackup in exactly the reverse order: file info, page array, ossia and staff arrays,
// then the staves and the pages from last to first. Objects without a snapshot are passed over.
int CKvDoc::ObjectFeedBack() {
    const auto swap = [](CKvMultiBackup* object) {
        if (object && object->m_pCurBackup && object->m_pCurBackup != object) object->ObjectFeedback();
    };
    swap(m_pFileInfo);
    swap(m_pPageArray);
    if (CKvSystem* system = mainSystem()) {
        swap(system->m_pOssiaArray);
        swap(system->m_pStaffArray);
        // The arrays have been swapped by now, so the staves visited are those the system lists
        // after the restore, not those it listed before.
        for (auto* list : {system->m_pOssiaArray, system->m_pStaffArray}) {
            const std::vector<CKvStaff*> staves = list->items();
            for (auto it = staves.rbegin(); it != staves.rend(); ++it) swap(*it);
        }
    }
    const std::vector<CKvPage*> pages = m_pPageArray->items();
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) swap(*it);
    return 1;
}

// ---- the selection --------------------------------------------------------------------------------------------

CRect& CKvDoc::SetInvalidRect(CKvBlock* pBlock, CKvMeas* pMeas) {
    if (!pBlock || !pMeas) return m_rcRedraw;
    CRect rc = pMeas->m_rcMeas;
    // The measure rectangle is relative to its block and the block to its page. Example: measure
    // left 100, block left 40 and page left 10 give 150; with a line space of 8 the growth of 16
    // moves the left edge to 134.
    rc.OffsetRect(pBlock->m_rcBlock.left, pBlock->m_rcBlock.top);
    if (pBlock->m_pPage) rc.OffsetRect(pBlock->m_pPage->m_rcPage.left, pBlock->m_pPage->m_rcPage.top);
    constexpr int kGrowY = 4;
    rc.InflateRect(2 * m_nLineSpace, kGrowY);
    if (m_rcRedraw.IsRectEmpty())
        m_rcRedraw = rc;
    else
        m_rcRedraw.UnionRect(m_rcRedraw, rc);
    m_bRedraw = 1;
    return m_rcRedraw;
}

// Snapshots what the selection covers before a command edits it and gathers the area to redraw.
// With bResetRect 0 the area adds to what earlier calls collected. A result of 0 means the memory
// check refused and no snapshot was made.
int CKvDoc::SelMeasBackup(int bResetRect) {
    if (bResetRect) m_rcRedraw.SetRectEmpty();
    constexpr int kFreeBytesBeforeEdit = 1000000;
    if (!CheckFreeMemory(kFreeBytesBeforeEdit)) return 0;
    const std::vector<tagSELRECT*> records = m_pSelRectArray->items();
    for (tagSELRECT* record : records) {
        if (!record) continue;
        for (short p = 0; p < GetPageNum(); ++p) {
            CKvPage* page = GetPage(p);
            // A record without a page, such as a whole staff, goes through every page.
            if (record->pPage && record->pPage != page) continue;
            for (auto* list : {&page->m_arrBlock, &page->m_arrOssiaBlock}) {
                for (const auto& block : *list) {
                    for (short r = 0; r < block->GetStaffNum(); ++r) {
                        for (int c = 0; c < block->m_nMeasNum; ++c) {
                            // Staff and measure are looked up anew for each cell, since a backup
                            // in an earlier cell may have put another object in their place.
                            CKvStaff* staff = block->m_pStaffArray->GetAt(r);
                            if (!staff) continue;
                            CKvMeas* meas = staff->GetMeas(static_cast<long>(block->m_nFirstMeas) + c);
                            if (!meas) continue;
                            bool hit = false;
                            switch (record->nType) {
                            case 1: {
                                CRect rc = meas->m_rcMeas;
                                rc.OffsetRect(block->m_rcBlock.left, block->m_rcBlock.top);
                                CRect meet;
                                // The selection rectangle is relative to the page, so only the
                                // block offset is added, unlike in SetInvalidRect. Example: a
                                // measure from 100 to 200 in a block at 40 spans 140 to 240, and a
                                // rectangle from 230 to 300 at the same height hits it.
                                hit = meet.IntersectRect(rc, CRect(record->rc)) != 0;
                                break;
                            }
                            case 2:
                                hit = record->pMeas == meas;
                                break;
                            case 3:
                                hit = record->pStaff == staff && record->pBlock == block.get();
                                break;
                            case 4:
                                // A whole staff is saved as one object, so hit stays false and the
                                // measure backup below is skipped for it.
                                if (record->pStaff == staff && staff->IsCurrentObj()) {
                                    staff->ObjectBackup(1, 1);
                                    SetInvalidRect(block.get(), meas);
                                }
                                break;
                            default:
                                break;
                            }
                            if (hit && meas->IsCurrentObj()) {
                                meas->ObjectBackup(1, 1);
                                // After the backup the live object may be a different one, so the
                                // redraw area is taken from the measure at the live end of the
                                // snapshot links.
                                SetInvalidRect(block.get(), meas->GetCurBackupObj());
                            }
                        }
                    }
                }
            }
        }
    }
    // A collected symbol whose measure no record reaches (a free rectangle over a measure that no block lays
    // out) joins the step too, so that the command never changes a measure outside it.
    if (IsReqBackup()) {
        for (CKvMsg*& msg : m_arrSelMsg) {
            if (!msg) continue;
            CKvMeas* meas = nullptr;
            // Climbs the parents until a measure turns up. A symbol that sits directly on a page
            // has none and is skipped.
            for (CKvObject* up = msg->m_pParent; up && !meas; up = up->m_pParent) meas = dynamic_cast<CKvMeas*>(up);
            if (!meas) continue;
            // A measure counts as held when it is no longer live or when an undo item already
            // names it as its after state; a second snapshot would be superfluous.
            bool held = !meas->IsCurrentObj();
            for (const auto& item : m_arrBackupItem)
                held = held || (item && item->pAfter == static_cast<CKvMultiBackup*>(meas));
            if (!held) meas->ObjectBackup(1, 1);
            // The slot in m_arrSelMsg is redirected to the symbol in the live measure, so the
            // command that follows edits the live score and not the saved state. With no
            // counterpart the slot keeps its pointer.
            if (CKvMsg* live = CKvMeas::GetNewPtr2(msg)) msg = live;
        }
    }
    return 1;
}

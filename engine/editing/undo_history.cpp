// The undo history of the engine document: recording, closing steps, undo, redo and discarding.
//
// Ownership across undo and redo:
// - Every object of the score tree is owned by the tree while it is live. A snapshot record (kinds 2 to
//   10) names two copies; exactly one of them is live. The other one is owned by the history: pBefore of
//   a done step, pAfter of an undone step. Dropping an undone step frees its pAfter objects, and a pBefore
//   object that undo could not put back (its live copy was removed later in the same step); a done step
//   falling off the old end frees its pBefore objects. Freeing a staff frees its measures, a page its
//   blocks; their symbols leave the message map with them.
// - Records of added or removed objects (kind + 256) never own by slot alone, since whether the object is
//   in the tree after an undo depends on the container snapshot that came with it. The object is freed
//   with the step that is discarded, in either direction, only when it is not live in the tree, was not
//   freed already inside a freed copy of the same step, and is not named (directly or inside a named
//   staff or page) by a record of another remaining step. An object therefore never outlives its last
//   step and is never freed twice or while live; undo and redo never exchange these records.
// - Ties and slurs that cross the edge of a copied measure or staff are not duplicated: the note outside
//   the copy is re-pointed to the copied tie (or the tie owned outside to the copied note) and a slur-link
//   record lets undo and redo move the pointer back and forth. Each tie is owned by its start note and so
//   freed with exactly one copy of that note.
#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "engine/editing/kv_doc.h"
#include "engine/editing/undo_history.h"
#include "engine/model/backup_ptr_array.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

namespace quorbel {
void applySlurRecords(CKvSystem* system, const std::vector<std::unique_ptr<SLUR_ITEM>>& records, const void* key,
                      bool undo);
}  // namespace quorbel

int GetMidiFileRead() { return quorbel::engineContext().midiFileRead ? 1 : 0; }

void SetMidiFileRead(int bRead) { quorbel::engineContext().midiFileRead = bRead != 0; }

namespace {

bool isSnapshotKind(short kind) {
    return kind == BackupKind::Measure || kind == BackupKind::Staff || kind == BackupKind::Block ||
           kind == BackupKind::Page || kind == BackupKind::FileInfo || kind == BackupKind::PtrArray;
}

bool isAddRemoveKind(short kind) { return kind > BackupKind::AddedOrRemoved; }

// Everything a freed object takes with it.
void addContents(short kind, CKvMultiBackup* object, std::unordered_set<const CKvMultiBackup*>& out) {
    const short base = isAddRemoveKind(kind) ? static_cast<short>(kind - BackupKind::AddedOrRemoved) : kind;
    if (base == BackupKind::Staff) {
        for (const auto& meas : static_cast<CKvStaff*>(object)->m_arrMeas) out.insert(meas.get());
    } else if (base == BackupKind::Page) {
        auto* page = static_cast<CKvPage*>(object);
        for (const auto& block : page->m_arrBlock) out.insert(block.get());
        for (const auto& block : page->m_arrOssiaBlock) out.insert(block.get());
    }
}

bool containsIn(short kind, CKvMultiBackup* holder, const CKvMultiBackup* object) {
    if (!holder) return false;
    std::unordered_set<const CKvMultiBackup*> contents;
    addContents(kind, holder, contents);
    return contents.count(object) != 0;
}

}  // namespace

// ---- recording ----------------------------------------------------------------------------------------

int CKvDoc::IsReqBackup() const { return m_bUndoOn && !quorbel::engineContext().midiFileRead ? 1 : 0; }

int CKvDoc::AddBackup(short nKind, CKvMultiBackup* pObj) {
    if (!IsReqBackup()) return 0;
    std::unique_ptr<BACKUP_ITEM> item(new (std::nothrow) BACKUP_ITEM);
    if (!item) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    item->nKind = nKind;
    item->nPage = platform::wrapU16(GetCurrentPageNum());
    item->nBlock = platform::wrapU16(m_nCurBlock);
    item->nStaff = platform::wrapU16(m_nCurStaff);
    item->nMeas = platform::wrapU16(m_nCurMeasNo);
    if (isSnapshotKind(nKind)) {
        CKvMultiBackup* object = pObj;
        item->pBefore = object;
        item->pAfter = object ? object->m_pCurBackup : nullptr;
    } else if (nKind == BackupKind::Document) {
        item->pBefore = item->pAfter = this;
    }
    try {
        m_arrBackupItem.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    BACKUP_ITEM& recorded = *m_arrBackupItem.back();
    if (isSnapshotKind(nKind) && recorded.pAfter && recorded.pAfter != recorded.pBefore) {
        auto* before = static_cast<CKvMultiBackup*>(recorded.pBefore);
        auto* after = static_cast<CKvMultiBackup*>(recorded.pAfter);
        after->m_pCurBackup = before;
        before->ObjectFeedback();
    } else if (nKind == BackupKind::Document) {
        ObjectFeedBack();
    }
    m_bStepOpen = 1;
    return 1;
}

namespace {
int keepRemovedForHistory(CKvDoc& doc, short kind, void* slot);
}  // namespace

// Decision: the records of added and removed objects carry the current block like every other record.
int CKvDoc::AddObj2BackupArray(short nKind, void* pObj, int bAdded) {
    if (!IsReqBackup()) return bAdded || !isAddRemoveKind(nKind) ? 0 : keepRemovedForHistory(*this, nKind, pObj);
    std::unique_ptr<BACKUP_ITEM> item(new (std::nothrow) BACKUP_ITEM);
    if (!item) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    item->nKind = nKind;
    (bAdded ? item->pAfter : item->pBefore) = pObj;
    item->nPage = platform::wrapU16(GetCurrentPageNum());
    item->nBlock = platform::wrapU16(m_nCurBlock);
    item->nStaff = platform::wrapU16(m_nCurStaff);
    item->nMeas = platform::wrapU16(m_nCurMeasNo);
    try {
        m_arrBackupItem.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    m_bStepOpen = 1;
    return 1;
}

// ---- closing and discarding steps ---------------------------------------------------------------------

namespace {

struct LiveTree {
    const CKvDoc& doc;

    bool has(short kind, const CKvMultiBackup* object) const {
        const short base = kind > BackupKind::AddedOrRemoved ? static_cast<short>(kind - BackupKind::AddedOrRemoved)
                                                             : kind;
        switch (base) {
        case BackupKind::Measure:
            for (const auto& system : doc.m_arrSystem)
                for (auto* list : {system->m_pStaffArray, system->m_pOssiaArray})
                    for (CKvStaff* staff : list->items())
                        for (const auto& meas : staff->m_arrMeas)
                            if (static_cast<const CKvMultiBackup*>(meas.get()) == object) return true;
            return false;
        case BackupKind::Staff:
            for (const auto& system : doc.m_arrSystem)
                for (auto* list : {system->m_pStaffArray, system->m_pOssiaArray})
                    for (CKvStaff* staff : list->items())
                        if (static_cast<const CKvMultiBackup*>(staff) == object) return true;
            return false;
        case BackupKind::Block:
            for (CKvPage* page : doc.m_pPageArray->items()) {
                for (const auto& block : page->m_arrBlock)
                    if (static_cast<const CKvMultiBackup*>(block.get()) == object) return true;
                for (const auto& block : page->m_arrOssiaBlock)
                    if (static_cast<const CKvMultiBackup*>(block.get()) == object) return true;
            }
            return false;
        case BackupKind::Page:
            for (CKvPage* page : doc.m_pPageArray->items())
                if (static_cast<const CKvMultiBackup*>(page) == object) return true;
            return false;
        case BackupKind::FileInfo:
            return static_cast<const CKvMultiBackup*>(doc.m_pFileInfo) == object;
        case BackupKind::PtrArray:
            return object->ownerHolds();
        default:
            return false;
        }
    }
};

// Turns a record's slot into the object pointer (for kind + 256 records the slot holds the derived
// pointer that the caller passed).
CKvMultiBackup* asBackup(short kind, void* slot) {
    if (!slot) return nullptr;
    if (!isAddRemoveKind(kind)) return static_cast<CKvMultiBackup*>(slot);
    switch (kind - BackupKind::AddedOrRemoved) {
    case BackupKind::Measure:
        return static_cast<CKvMultiBackup*>(static_cast<CKvMeas*>(slot));
    case BackupKind::Staff:
        return static_cast<CKvMultiBackup*>(static_cast<CKvStaff*>(slot));
    case BackupKind::Block:
        return static_cast<CKvMultiBackup*>(static_cast<CKvBlock*>(slot));
    case BackupKind::Page:
        return static_cast<CKvMultiBackup*>(static_cast<CKvPage*>(slot));
    default:
        return nullptr;
    }
}

// Lets a surviving copy stop naming a copy that is about to be freed.
void unlink(CKvMultiBackup* object) {
    CKvMultiBackup* other = object->m_pCurBackup;
    if (other && other != object && other->m_pCurBackup == object) other->m_pCurBackup = other;
}

}  // namespace

namespace {

// Whether a record of the history names `object` (of add/remove kind `kind`), holds something inside it, or
// lists it in a copied staff or page list.
bool recordReaches(const BACKUP_ITEM& item, short kind, CKvMultiBackup* object) {
    for (void* slot : {item.pBefore, item.pAfter}) {
        if (!slot || item.nKind == BackupKind::Document) continue;
        CKvMultiBackup* named = asBackup(item.nKind, slot);
        if (!named) continue;
        if (named == object || containsIn(kind, object, named)) return true;
        if (item.nKind != BackupKind::PtrArray) continue;
        if (auto* staves = dynamic_cast<CBackupPtrArray<CKvStaff>*>(named)) {
            for (CKvStaff* staff : staves->items())
                if (static_cast<CKvMultiBackup*>(staff) == object) return true;
        } else if (auto* pages = dynamic_cast<CBackupPtrArray<CKvPage>*>(named)) {
            for (CKvPage* page : pages->items())
                if (static_cast<CKvMultiBackup*>(page) == object) return true;
        }
    }
    return false;
}

// With recording off nothing records a removal, yet a step of the history may still name the removed
// object (or something inside it), and undoing, redoing or discarding that step reaches it. Such an object
// is given, as a removal record, to every step that reaches it, and is freed when the last of them goes
// (see discardStep). Returns 1 when the history keeps it, 0 when the caller frees it.
int keepRemovedForHistory(CKvDoc& doc, short kind, void* slot) {
    CKvMultiBackup* object = asBackup(kind, slot);
    if (!object) return 0;
    std::vector<std::vector<std::unique_ptr<BACKUP_ITEM>>*> holders;
    const auto reaches = [&](const std::vector<std::unique_ptr<BACKUP_ITEM>>& items) {
        return std::any_of(items.begin(), items.end(),
                           [&](const std::unique_ptr<BACKUP_ITEM>& item) { return recordReaches(*item, kind, object); });
    };
    for (UndoStep& step : doc.m_listUndo)
        if (reaches(step.items)) holders.push_back(&step.items);
    if (reaches(doc.m_arrBackupItem)) holders.push_back(&doc.m_arrBackupItem);
    int kept = 0;
    for (auto* items : holders) {
        try {
            auto item = std::make_unique<BACKUP_ITEM>();
            item->nKind = kind;
            item->pBefore = slot;
            items->push_back(std::move(item));
            kept = 1;
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
        }
    }
    return kept;
}

}  // namespace

namespace {

// Forgets owned handles of symbols that now stand elsewhere (a member moved out of a group that was then
// removed keeps its handle there), so that freeing the holder frees only what it still owns.
void dropStrayHandles(CKvSystem& system, CKvObject& holder, int depth) {
    if (depth > 16) return;
    for (std::size_t i = 0; i < holder.m_arrHandle.size();) {
        const tagKvHANDLE h = holder.m_arrHandle[i];
        CKvMsg* child = h.flag == 1 ? system.GetMsgFromMap(h.id) : nullptr;
        if (h.flag == 1 && (!child || child->m_pParent != &holder)) {
            holder.m_arrHandle.erase(holder.m_arrHandle.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (child) dropStrayHandles(system, *child, depth + 1);
        ++i;
    }
}

void collectOwned(CKvSystem& system, CKvMsg& msg, std::unordered_set<const CKvMsg*>& out, int depth) {
    if (depth > 16 || !out.insert(&msg).second) return;
    for (const tagKvHANDLE& h : msg.m_arrHandle)
        if (CKvMsg* child = h.flag == 1 ? system.GetMsgFromMap(h.id) : nullptr) collectOwned(system, *child, out, depth + 1);
}

}  // namespace

// The symbols taken out of the tree while the step was open, once the step leaves the history: a symbol
// that stands nowhere (no parent: it was not put back anywhere) and that no slur-link record of a step
// still in the history can re-point to is freed with what it owns. Ids are never reused, so a handle
// that still names one only stops resolving. The others wait for the document to close.
static void freeDeletedSymbols(CKvDoc& doc, CKvSystem& system, UndoStep& step, bool bClosedOld) {
    if (step.deleted.empty()) return;
    std::unordered_set<std::uint32_t> named;
    const auto nameAll = [&](const std::vector<std::unique_ptr<SLUR_ITEM>>& records) {
        for (const auto& r : records)
            for (std::uint32_t id : {r->nStartBefore, r->nEndBefore, r->nStartAfter, r->nEndAfter, r->nHandleBefore,
                                     r->nHandleAfter})
                if (id != 0) named.insert(id);
    };
    for (const UndoStep& other : doc.m_listUndo)
        if (&other != &step || !bClosedOld) nameAll(other.slurs);
    nameAll(doc.m_arrSlurItem);
    std::unordered_set<const CKvMsg*> going;
    std::vector<std::uint32_t> toFree;
    for (std::uint32_t id : step.deleted) {
        CKvMsg* msg = system.GetMsgFromMap(id);
        if (!msg) continue;
        if (msg->m_pParent || msg->m_pPage || named.count(id)) {
            doc.m_arrDeleteMsg.insert(doc.m_arrDeleteMsg.begin() +
                                          static_cast<std::ptrdiff_t>(std::min(doc.m_nOpenDeleteStart, doc.m_arrDeleteMsg.size())),
                                      id);
            ++doc.m_nOpenDeleteStart;
            continue;
        }
        dropStrayHandles(system, *msg, 0);
        collectOwned(system, *msg, going, 0);
        toFree.push_back(id);
    }
    step.deleted.clear();
    if (toFree.empty()) return;
    std::erase_if(doc.m_arrSelMsg, [&](const CKvMsg* m) { return going.count(m) != 0; });
    if (going.count(doc.m_pHitBeam)) doc.m_pHitBeam = nullptr;
    if (going.count(doc.m_pHitChord)) doc.m_pHitChord = nullptr;
    for (std::uint32_t id : toFree) system.RemoveMsgFromMap(id);
}

// Discards a step. bClosedOld: a done step leaving the old end (its pBefore objects are out of the tree);
// otherwise an undone step (its pAfter objects are out of the tree).
static void discardStep(CKvDoc& doc, UndoStep& step, bool bClosedOld) {
    const LiveTree live{doc};
    std::unordered_set<const CKvMultiBackup*> freed;
    std::vector<CKvMultiBackup*> toFree;
    std::vector<short> toFreeKinds;

    const auto take = [&](short kind, CKvMultiBackup* object) {
        if (!object || freed.count(object) || live.has(kind, object)) return;
        freed.insert(object);
        addContents(kind, object, freed);
        toFree.push_back(object);
        toFreeKinds.push_back(kind);
    };

    for (auto& item : step.items)
        if (isSnapshotKind(item->nKind))
            take(item->nKind, static_cast<CKvMultiBackup*>(bClosedOld ? item->pBefore : item->pAfter));

    const auto namedElsewhere = [&](const CKvMultiBackup* object) {
        const auto namesIt = [&](const BACKUP_ITEM& other) {
            for (void* slot : {other.pBefore, other.pAfter}) {
                if (!slot || other.nKind == BackupKind::Document) continue;
                CKvMultiBackup* named = asBackup(other.nKind, slot);
                if (named == object || containsIn(other.nKind, named, object)) return true;
            }
            return false;
        };
        for (const UndoStep& other : doc.m_listUndo) {
            if (&other == &step) continue;
            for (const auto& item : other.items)
                if (namesIt(*item)) return true;
        }
        for (const auto& item : doc.m_arrBackupItem)
            if (namesIt(*item)) return true;
        return false;
    };
    // An undone copy that could not go back into the tree (its live copy was removed later in the same
    // step, and a container's copy restored the tree) belongs to no other step.
    if (!bClosedOld) {
        for (auto& item : step.items) {
            auto* before = static_cast<CKvMultiBackup*>(item->pBefore);
            if (!isSnapshotKind(item->nKind) || !before || freed.count(before) || live.has(item->nKind, before) ||
                namedElsewhere(before))
                continue;
            take(item->nKind, before);
        }
    }
    for (auto& item : step.items) {
        if (!isAddRemoveKind(item->nKind)) continue;
        for (void* slot : {item->pBefore, item->pAfter}) {
            CKvMultiBackup* object = asBackup(item->nKind, slot);
            if (!object || freed.count(object) || live.has(item->nKind, object) || namedElsewhere(object)) continue;
            take(item->nKind, object);
        }
    }

    // Nothing of the document may keep pointing into what goes.
    const auto gone = [&](const CKvMultiBackup* p) { return p && freed.count(p) != 0; };
    if (gone(doc.m_pCurMeas)) doc.m_pCurMeas = nullptr;
    if (gone(doc.m_pCursorMeas)) doc.m_pCursorMeas = nullptr;
    if (gone(doc.m_pCurStaff)) doc.m_pCurStaff = nullptr;
    if (gone(doc.m_pCursorStaff)) doc.m_pCursorStaff = nullptr;
    if (gone(doc.m_pCurBlock)) doc.m_pCurBlock = nullptr;
    if (gone(doc.m_pCurPage)) doc.m_pCurPage = nullptr;
    auto& records = doc.m_pSelRectArray->items();
    for (std::size_t i = 0; i < records.size();) {
        tagSELRECT* record = records[i];
        if (record && (gone(record->pMeas) || gone(record->pStaff) || gone(record->pBlock) || gone(record->pPage))) {
            delete record;
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    // Symbols the document holds by pointer go with their measure, staff or page.
    const auto inFreed = [&](const CKvMsg* msg) {
        if (!msg) return false;
        if (msg->m_pPage && gone(msg->m_pPage)) return true;
        const CKvObject* parent = msg->m_pParent;
        for (int depth = 0; parent && depth < 8; ++depth, parent = parent->m_pParent)
            if (gone(dynamic_cast<const CKvMultiBackup*>(parent))) return true;
        return false;
    };
    std::erase_if(doc.m_arrSelMsg, inFreed);
    // A removed symbol waits in the map for an undo that puts it back; one that stood in a measure, staff or
    // page freed here can never come back, and its parent link would dangle.
    if (CKvSystem* system = doc.mainSystem()) {
        std::size_t kept = 0;
        const std::size_t openStart = std::min(doc.m_nOpenDeleteStart, doc.m_arrDeleteMsg.size());
        std::size_t newOpenStart = openStart;
        for (std::size_t i = 0; i < doc.m_arrDeleteMsg.size(); ++i) {
            const std::uint32_t id = doc.m_arrDeleteMsg[i];
            CKvMsg* msg = system->GetMsgFromMap(id);
            const bool drop = !msg || inFreed(msg);
            if (drop && msg) system->RemoveMsgFromMap(id);
            if (drop) {
                if (i < openStart) --newOpenStart;
                continue;
            }
            doc.m_arrDeleteMsg[kept++] = id;
        }
        doc.m_arrDeleteMsg.resize(kept);
        doc.m_nOpenDeleteStart = newOpenStart;
        freeDeletedSymbols(doc, *system, step, bClosedOld);
    }
    if (inFreed(doc.m_pHitBeam)) doc.m_pHitBeam = nullptr;
    if (inFreed(doc.m_pHitChord)) doc.m_pHitChord = nullptr;
    for (CKvMultiBackup* object : toFree) unlink(object);
    for (CKvMultiBackup* object : toFree) delete object;
    step.items.clear();
    step.slurs.clear();
}

void CKvDoc::StartNewUndoRedo() {
    m_nUndoCount = 1;
    {
        std::lock_guard<std::recursive_mutex> guard(*m_pLock);
        // The symbols deleted while the open step was open go with it.
        const std::size_t openStart = std::min(m_nOpenDeleteStart, m_arrDeleteMsg.size());
        std::vector<std::uint32_t> openDeleted(m_arrDeleteMsg.begin() + static_cast<std::ptrdiff_t>(openStart),
                                               m_arrDeleteMsg.end());
        m_arrDeleteMsg.resize(openStart);
        m_nOpenDeleteStart = openStart;
        while (m_nUndoneSteps > 0 && !m_listUndo.empty()) {
            discardStep(*this, m_listUndo.back(), false);
            m_listUndo.pop_back();
            --m_nUndoneSteps;
        }
        m_nUndoneSteps = 0;
        while (static_cast<int>(m_listUndo.size()) >= quorbel::kMaxUndoSteps) {
            discardStep(*this, m_listUndo.front(), true);
            m_listUndo.pop_front();
        }
        bool kept = false;
        if (!m_arrBackupItem.empty()) {
            try {
                UndoStep step;
                step.items = std::move(m_arrBackupItem);
                step.slurs = std::move(m_arrSlurItem);
                step.deleted = openDeleted;
                m_listUndo.push_back(std::move(step));
                kept = true;
            } catch (const std::bad_alloc&) {
                ReportEngineError(kEngineErrorOutOfMemory);
            }
            m_arrBackupItem.clear();
            m_bStepOpen = 0;
        }
        // Deleted outside any step: nothing can bring them back, but a command may still hold them; they
        // wait for the document to close.
        if (!kept) m_arrDeleteMsg.insert(m_arrDeleteMsg.end(), openDeleted.begin(), openDeleted.end());
        m_nOpenDeleteStart = m_arrDeleteMsg.size();
        m_arrSlurItem.clear();
    }
    m_nSelWord = 1;
}

void CKvDoc::ResetBackup() {
    m_nUndoCount = 0;
    m_nRedoCount = 0;
    quorbel::clearCopyMap();
    StartNewUndoRedo();
    m_pCursorMeas = nullptr;
    m_pCursorStaff = nullptr;
    m_nBackupWord = 1;
}

int CKvDoc::IsMultiEnableUndo() const {
    if (!IsReqBackup()) return 0;
    const int closed = static_cast<int>(m_listUndo.size());
    if (m_nUndoneSteps < closed) return 1;
    return closed == 0 && !m_arrBackupItem.empty() ? 1 : 0;
}

int CKvDoc::IsMultiEnableRedo() const { return m_nUndoneSteps > 0 ? 1 : 0; }

void CKvDoc::RemoveRedo() {
    for (CKvMsg* msg : m_arrSelMsg)
        if (msg) msg->m_bSelected = 0;
    m_arrSelMsg.clear();
    m_nUndoCount = 1;
    std::lock_guard<std::recursive_mutex> guard(*m_pLock);
    while (m_nUndoneSteps > 0 && !m_listUndo.empty()) {
        discardStep(*this, m_listUndo.back(), false);
        m_listUndo.pop_back();
        --m_nUndoneSteps;
    }
    m_nUndoneSteps = 0;
    while (static_cast<int>(m_listUndo.size()) >= quorbel::kMaxUndoSteps) {
        discardStep(*this, m_listUndo.front(), true);
        m_listUndo.pop_front();
    }
}

void CKvDoc::ResetMultiBackList() {
    if (!m_arrBackupItem.empty()) StartNewUndoRedo();
    std::lock_guard<std::recursive_mutex> guard(*m_pLock);
    while (m_nUndoneSteps > 0 && !m_listUndo.empty()) {
        discardStep(*this, m_listUndo.back(), false);
        m_listUndo.pop_back();
        --m_nUndoneSteps;
    }
    m_nUndoneSteps = 0;
    // Oldest first, as steps fall off the old end: a copy freed with a later step may still be named by
    // an earlier copy of the same object.
    while (!m_listUndo.empty()) {
        discardStep(*this, m_listUndo.front(), true);
        m_listUndo.pop_front();
    }
    m_arrSlurItem.clear();
}

// The open step's copies are not live yet only for records that were never swapped in; every recorded
// snapshot already is, so the open step is closed, undone and dropped instead of freeing pBefore objects
// that the tree may still reach.
void CKvDoc::ResetBackupData() {
    if (m_arrBackupItem.empty()) return;
    StartNewUndoRedo();
    MultiUndoStart();
    RemoveRedo();
}

// ---- replay ---------------------------------------------------------------------------------------------

namespace {

void exchangeCursor(CKvDoc& doc, BACKUP_ITEM& item, bool withBlock) {
    const std::uint16_t page = platform::wrapU16(doc.GetCurrentPageNum());
    const std::uint16_t block = platform::wrapU16(doc.m_nCurBlock);
    const std::uint16_t staff = platform::wrapU16(doc.m_nCurStaff);
    const std::uint16_t meas = platform::wrapU16(doc.m_nCurMeasNo);
    doc.m_nCurPage = static_cast<std::int16_t>(item.nPage);
    if (withBlock) doc.m_nCurBlock = static_cast<std::int16_t>(item.nBlock);
    doc.m_nCurStaff = static_cast<std::int16_t>(item.nStaff);
    doc.m_nCurMeasNo = item.nMeas;
    item.nPage = page;
    if (withBlock) item.nBlock = block;
    item.nStaff = staff;
    item.nMeas = meas;
}

// The page, block, staff and measure the exchanged cursor names, clamped to what exists.
void jumpToCursor(CKvDoc& doc) {
    const short pages = doc.GetPageNum();
    if (pages == 0) {
        doc.m_pCurPage = nullptr;
        doc.m_pCurBlock = nullptr;
        return;
    }
    doc.m_nCurPage = static_cast<std::int16_t>(std::clamp<int>(doc.m_nCurPage, 0, pages - 1));
    doc.m_pCurPage = doc.GetPage(doc.m_nCurPage);
    if (doc.m_pCurPage->IsNoStaffPage()) {
        doc.m_pCurBlock = nullptr;
        return;
    }
    const short blocks = doc.m_pCurPage->GetBlockNum();
    if (blocks > 0) {
        doc.m_nCurBlock = static_cast<std::int16_t>(std::clamp<int>(doc.m_nCurBlock, 0, blocks - 1));
        doc.m_pCurBlock = doc.m_pCurPage->GetBlock(doc.m_nCurBlock);
    }
    if (CKvSystem* system = doc.mainSystem()) {
        const short staves = system->GetStaffNum();
        if (staves > 0) {
            doc.m_nCurStaff = static_cast<std::int16_t>(std::clamp<int>(doc.m_nCurStaff, 0, staves - 1));
            doc.m_pCurStaff = system->GetStaff(doc.m_nCurStaff);
            const long count = doc.m_pCurStaff->GetMeasNum();
            if (count > 0) {
                const long index = std::clamp<long>(doc.m_nCurMeasNo, 0, count - 1);
                doc.m_pCurMeas = doc.m_pCurStaff->GetMeas(index);
            }
        }
    }
}

}  // namespace

void CKvDoc::MultiUndoStart() {
    if (m_bStepOpen) StartNewUndoRedo();
    if (!IsMultiEnableUndo()) return;
    std::lock_guard<std::recursive_mutex> guard(*m_pLock);
    m_pHitBeam = nullptr;
    m_pHitChord = nullptr;
    auto step = std::prev(m_listUndo.end(), m_nUndoneSteps + 1);
    const std::uint16_t oldHeight = m_nStaffHeight;
    const std::uint16_t oldSpace = m_nLineSpace;
    for (auto it = step->items.rbegin(); it != step->items.rend(); ++it) {
        BACKUP_ITEM& item = **it;
        exchangeCursor(*this, item, true);
        if (!isSnapshotKind(item.nKind)) continue;
        auto* before = static_cast<CKvMultiBackup*>(item.pBefore);
        auto* after = static_cast<CKvMultiBackup*>(item.pAfter);
        if (!after || after == before) continue;
        after->m_pCurBackup = before ? before : after;
        after->ObjectFeedback();
        if (item.nKind == BackupKind::Measure || item.nKind == BackupKind::Staff)
            quorbel::applySlurRecords(mainSystem(), step->slurs, before, true);
    }
    if (m_nStaffHeight != oldHeight) {
        const int height = m_nStaffHeight;
        m_nStaffHeight = oldHeight;
        m_nLineSpace = oldSpace;
        UpdatePosYA(height, 1);
    }
    ++m_nUndoneSteps;
    jumpToCursor(*this);
    m_nSelWord = 1;
}

void CKvDoc::MultiRedoStart() {
    if (m_bStepOpen) StartNewUndoRedo();
    if (!IsMultiEnableRedo() || m_nUndoneSteps > static_cast<int>(m_listUndo.size())) return;
    std::lock_guard<std::recursive_mutex> guard(*m_pLock);
    m_pHitBeam = nullptr;
    m_pHitChord = nullptr;
    auto step = std::prev(m_listUndo.end(), m_nUndoneSteps);
    const std::uint16_t oldHeight = m_nStaffHeight;
    const std::uint16_t oldSpace = m_nLineSpace;
    for (auto& owned : step->items) {
        BACKUP_ITEM& item = *owned;
        exchangeCursor(*this, item, false);
        if (!isSnapshotKind(item.nKind)) continue;
        auto* before = static_cast<CKvMultiBackup*>(item.pBefore);
        auto* after = static_cast<CKvMultiBackup*>(item.pAfter);
        if (!before || !after || after == before) continue;
        before->m_pCurBackup = after;
        before->ObjectFeedback();
        if (item.nKind == BackupKind::Measure || item.nKind == BackupKind::Staff)
            quorbel::applySlurRecords(mainSystem(), step->slurs, before, false);
    }
    if (m_nStaffHeight != oldHeight) {
        const int height = m_nStaffHeight;
        m_nStaffHeight = oldHeight;
        m_nLineSpace = oldSpace;
        UpdatePosYA(height, 1);
    }
    --m_nUndoneSteps;
    jumpToCursor(*this);
    m_nSelWord = 1;
}

int CKvSystem::Backup(short nKind, CKvMultiBackup* pObj) {
    if (!m_pDoc) return 0;
    m_pDoc->m_nUndoCount = 1;
    return m_pDoc->AddBackup(nKind, pObj);
}

int CKvSystem::AddObj2BackupArray(short nKind, void* pObj, int bAdded) {
    return m_pDoc ? m_pDoc->AddObj2BackupArray(nKind, pObj, bAdded) : 0;
}

// ---- what the model asks of the history ------------------------------------------------------------------

namespace quorbel {

bool docIsReqBackup(const CKvDoc* doc) { return doc && doc->IsReqBackup(); }

int docAddBackup(CKvDoc* doc, short kind, CKvMultiBackup* object) { return doc ? doc->AddBackup(kind, object) : 0; }

bool docBackupStaff(CKvDoc* doc, CKvStaff* staff, bool added) {
    return doc && staff && doc->AddObj2BackupArray(BackupKind::StaffAddRemove, staff, added ? 1 : 0) != 0;
}

// A removed measure the history does not keep is freed at once (it was leaked before).
void docAddDeleteMeas(CKvDoc* doc, CKvMeas* meas) {
    if (!meas) return;
    if (doc && doc->AddObj2BackupArray(BackupKind::MeasureAddRemove, meas, 0)) return;
    delete meas;
}

bool pageDocKeepRemovedBlock(CKvDoc* doc, CKvBlock* block) {
    return doc && block && doc->AddObj2BackupArray(BackupKind::BlockAddRemove, block, 0) != 0;
}

bool pageDocBackupPage(CKvDoc* doc, CKvPage* page, bool added) {
    return doc && page && doc->AddObj2BackupArray(BackupKind::PageAddRemove, page, added ? 1 : 0) != 0;
}

}  // namespace quorbel

// Snapshots of measures and staves: deep copies with new symbol ids, the swaps that undo and redo make,
// the re-linking of ties and slurs that cross the edge of a copy, and the lookups of live copies.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "engine/editing/kv_doc.h"
#include "engine/editing/undo_history.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

// A chain of snapshot links is never longer than the history; this bounds a walk of a broken chain.
constexpr int kMaxLinkWalk = 1 << 20;

// For these kinds m_dwLinkID holds the id of the start symbol and m_nStem that of the end symbol,
// so fixUp translates both after a copy. For other kinds it leaves the two fields as copied.
bool isTieLike(const CKvMsg& msg) {
    return msg.m_nKind == MsgKind::Tie || msg.m_nKind == MsgKind::Slur || msg.m_nKind == MsgKind::MeasTuplet;
}

// The state of one deep copy (a measure, or every measure of a staff).
struct CopyState {
    CKvSystem* system = nullptr;
    // An id missing here belongs to a symbol outside the copy; fixUp uses that to find the ties
    // that cross the edge.
    std::unordered_map<std::uint32_t, std::uint32_t> ids;  // old symbol id -> copy id
    std::unordered_map<const CKvMsg*, CKvMsg*> copies;      // old symbol -> copy
    std::vector<CKvObject*> containers;                     // every copied container (for the fix-ups)
    bool ok = true;
};

// The class of the copy must fit the source, because the assignment in copySymbol works on the
// CKvMsg part alone. A ChordSymbol kind stored in a plain CKvMsg stays plain. Null means out of
// memory.
CKvMsg* newSymbolLike(const CKvMsg& src) {
    if (src.m_nKind == MsgKind::ChordSymbol && dynamic_cast<const CChordSymbol*>(&src)) {
        return new (std::nothrow) CChordSymbol;
    }
    if (src.m_nKind == MsgKind::Bitmap) return new (std::nothrow) CBitmapMsg;
    return new (std::nothrow) CKvMsg;
}

// Copies the handles of src into dst: owned symbols are copied (new ids), references keep their ids
// until the fix-up translates the ones whose symbol was copied too.
void copyHandles(CKvObject& src, CKvObject& dst, CopyState& state);

// Copies one symbol and, through copyHandles, the symbols it owns. The copy enters the system's
// map and the translation tables before its children are visited. Null means out of memory, with
// state.ok already false.
CKvMsg* copySymbol(CKvMsg& src, CKvObject& parent, CopyState& state) {
    CKvMsg* copy = newSymbolLike(src);
    if (!copy) {
        ReportEngineError(kEngineErrorOutOfMemory);
        state.ok = false;
        return nullptr;
    }
    *copy = src;
    if (auto* chord = dynamic_cast<CChordSymbol*>(copy)) chord->CreateFrom(&src);
    if (auto* bitmap = dynamic_cast<CBitmapMsg*>(copy)) bitmap->CreateFrom(&src);
    // The assignment also brought the source's id, system, parent and handles. They are replaced
    // here: the handles would otherwise still name the source's children, and copyHandles would
    // append the copies behind them.
    copy->m_dwMsgID = 0;
    copy->m_pSystem = state.system;
    copy->m_pParent = &parent;
    copy->m_nParentType = parent.m_nObjType;
    copy->m_arrHandle.clear();
    copy->m_dwMsgID = state.system->AddMsgToMap(copy);
    state.ids[src.m_dwMsgID] = copy->m_dwMsgID;
    state.copies[&src] = copy;
    // The selection follows the copy, so that the list never names a symbol the history may free.
    if (src.m_bSelected && state.system->m_pDoc)
        for (CKvMsg*& selected : state.system->m_pDoc->m_arrSelMsg)
            if (selected == &src) selected = copy;
    // Leaf notes are listed too, because a note's own handle list holds its references to ties and
    // slurs.
    state.containers.push_back(copy);
    copyHandles(src, *copy, state);
    return copy;
}

void copyHandles(CKvObject& src, CKvObject& dst, CopyState& state) {
    for (short i = 0; i < src.GetMsgNum(); ++i) {
        const tagKvHANDLE handle = src.m_arrHandle[static_cast<std::size_t>(i)];
        CKvMsg* sub = src.GetMsg(i);
        // After a null the index steps back and the same slot is read again, so the loop relies on
        // GetMsg taking the dead handle out of the list; otherwise it would not end.
        if (!sub) {
            --i;
            continue;
        }
        // Flag 1 marks an owned symbol, which needs a copy of its own. Other handles are
        // references and go over unchanged, since their target may not have been copied yet.
        if (handle.flag == 1) {
            CKvMsg* copy = copySymbol(*sub, dst, state);
            if (!copy) return;
            dst.m_arrHandle.push_back(tagKvHANDLE{copy->m_dwMsgID, 1});
        } else {
            dst.m_arrHandle.push_back(handle);
        }
    }
}

// An id that was not copied comes back unchanged, so a caller can compare result and input to tell
// an outside symbol from a copied one.
std::uint32_t translate(const CopyState& state, std::uint32_t id) {
    const auto it = state.ids.find(id);
    return it == state.ids.end() ? id : it->second;
}

// After a copy: references, the ids inside copied ties and the id lists follow the copies; ties that
// cross the edge of the copy are re-pointed (only when the copy is to become live, with a record).
void fixUp(CopyState& state, std::vector<std::unique_ptr<SLUR_ITEM>>* records, void* key) {
    // Reverse map for the ties that were copied: copy id -> old id.
    std::unordered_map<std::uint32_t, std::uint32_t> original;
    for (const auto& [oldId, newId] : state.ids) original[newId] = oldId;

    for (CKvObject* container : state.containers) {
        for (tagKvHANDLE& handle : container->m_arrHandle) {
            if (handle.flag == 1) continue;
            const std::uint32_t oldRef = handle.id;
            handle.id = translate(state, oldRef);
            // Either the reference now names a copy and is done, or it points outside. An outside
            // tie is a live symbol, so without a record list it is left alone.
            if (handle.id != oldRef || !records) continue;
            // A reference to a tie owned outside the copy: the tie now ends (or starts) at the copied note.
            auto* note = dynamic_cast<CKvMsg*>(container);
            CKvMsg* tie = state.system->GetMsgFromMap(oldRef);
            if (!note || !tie || !isTieLike(*tie)) continue;
            const auto from = original.find(note->m_dwMsgID);
            if (from == original.end()) continue;
            // Side 1 records a change to the tie itself. Say note 10 was copied as 50 and the
            // outside tie 7 runs from 10 to 12: the tie becomes 50 to 12, and the record holds
            // start 10 before and 50 after, with end 12 in both.
            auto record = std::make_unique<SLUR_ITEM>();
            record->nSide = 1;
            record->nStartBefore = tie->m_dwLinkID;
            record->nEndBefore = static_cast<std::uint32_t>(tie->m_nStem);
            if (tie->m_dwLinkID == from->second) tie->m_dwLinkID = note->m_dwMsgID;
            if (static_cast<std::uint32_t>(tie->m_nStem) == from->second)
                tie->m_nStem = static_cast<std::int32_t>(note->m_dwMsgID);
            record->nStartAfter = tie->m_dwLinkID;
            record->nEndAfter = static_cast<std::uint32_t>(tie->m_nStem);
            record->nHandleBefore = record->nHandleAfter = tie->m_dwMsgID;
            record->pMeas = key;
            records->push_back(std::move(record));
        }
    }
    for (const auto& [source, copy] : state.copies) {
        if (isTieLike(*copy)) {
            const std::uint32_t start = copy->m_dwLinkID;
            const std::uint32_t end = static_cast<std::uint32_t>(copy->m_nStem);
            copy->m_dwLinkID = translate(state, start);
            copy->m_nStem = static_cast<std::int32_t>(translate(state, end));
            if (records && copy->m_nKind != MsgKind::MeasTuplet && state.ids.count(end) == 0) {
                // The end note stays outside: its reference moves from the old tie to the copy.
                if (CKvMsg* endNote = state.system->GetMsgFromMap(end)) {
                    // Say tie 7 was copied as 60 and ends at the outside note 12: the reference 7
                    // in note 12 becomes 60. The side 0 record keeps 7 and 60 as handles, so that
                    // undo can point the note back at the old tie.
                    for (tagKvHANDLE& handle : endNote->m_arrHandle)
                        if (handle.flag == 0 && handle.id == source->m_dwMsgID) handle.id = copy->m_dwMsgID;
                    auto record = std::make_unique<SLUR_ITEM>();
                    record->nSide = 0;
                    record->nStartBefore = start;
                    record->nEndBefore = end;
                    record->nStartAfter = copy->m_dwLinkID;
                    record->nEndAfter = end;
                    record->nHandleBefore = source->m_dwMsgID;
                    record->nHandleAfter = copy->m_dwMsgID;
                    record->pMeas = key;
                    records->push_back(std::move(record));
                }
            }
        }
        // Grace notes are held by id, the main note below by pointer, which is why the copy state
        // keeps two tables. Targets outside the copy stay as they are.
        for (std::uint32_t& grace : copy->m_arrGrace) grace = translate(state, grace);
        if (copy->m_pMainNote) {
            const auto it = state.copies.find(copy->m_pMainNote);
            if (it != state.copies.end()) copy->m_pMainNote = it->second;
        }
    }
}

// The object part of a copy: everything of CKvObject except the handles and the id. A copy made for
// another system (a part) stays in that system, whose map its symbols go to.
void copyObjectPart(CKvObject& dst, const CKvObject& src) {
    // The assignment below would replace the target's own handles and system, so both are put
    // aside and restored. A target without a system takes the source's.
    const std::vector<tagKvHANDLE> keep = std::move(dst.m_arrHandle);
    CKvSystem* system = dst.m_pSystem;
    dst.m_arrHandle.clear();
    dst.m_arrCtrlPoint.clear();
    dst.CKvObject::operator=(src);
    dst.m_arrHandle = keep;
    if (system) dst.m_pSystem = system;
}

// The measure copy of CreateFrom, sharing a copy state with the other measures of a staff copy.
bool copyMeasure(CKvMeas& dst, CKvMeas& src, CopyState& state) {
    // copyObjectPart overwrites the parent, so it is saved first. A target already placed under a
    // parent stays there; one without takes the source's.
    CKvObject* parent = dst.m_pParent;
    const std::uint8_t parentType = dst.m_nParentType;
    copyObjectPart(dst, src);
    dst.m_pParent = parent ? parent : src.m_pParent;
    dst.m_nParentType = parent ? parentType : src.m_nParentType;
    dst.m_dwMsgID = src.m_dwMsgID;  // the ending end offset of a measure
    dst.copyAllMeasureFields(src);
    dst.m_arrIter.clear();
    state.containers.push_back(&dst);
    copyHandles(src, dst, state);
    return state.ok;
}

// Run this after the whole copy is made: an id whose symbol is not copied yet would stay an old
// one.
void translateIdList(std::vector<std::uint32_t>& list, const CopyState& state) {
    for (std::uint32_t& id : list) id = translate(state, id);
}

CKvDoc* docOf(const CKvObject& object) { return object.m_pSystem ? object.m_pSystem->m_pDoc : nullptr; }

// The measure a symbol stands in: its parent when that is a measure, else its parent's parent.
CKvMeas* measureOf(CKvMsg& msg) {
    // Up to four ancestors are tried, so a note in a chord inside a beam group is found as well
    // (chord, beam, measure). Null when none of them is a measure.
    CKvObject* parent = msg.m_pParent;
    for (int depth = 0; parent && depth < 4; ++depth) {
        if (parent->m_nObjType == ObjType::Measure) return dynamic_cast<CKvMeas*>(parent);
        parent = parent->m_pParent;
    }
    return nullptr;
}

// Whether two symbols are at the same place with the same kind, voice and style.
bool samePlace(const CKvMsg& a, const CKvMsg& b) {
    // Copies have new ids, so findMatch recognises a symbol by these fields. The comparison is
    // exact: a symbol moved or restyled since the copy was made no longer matches.
    return a.m_nX == b.m_nX && a.m_nY == b.m_nY && a.m_nX2 == b.m_nX2 && a.m_nY2 == b.m_nY2 &&
           a.m_nKind == b.m_nKind && a.m_nVoice == b.m_nVoice && a.m_wStyle == b.m_wStyle;
}

// Searches depth first in handle order, so of two symbols alike in the compared fields the earlier
// one is returned.
CKvMsg* findMatch(CKvObject& container, const CKvMsg& old) {
    for (short i = 0; i < container.GetMsgNum(); ++i) {
        CKvMsg* msg = container.GetMsg(i);
        if (!msg) {
            --i;
            continue;
        }
        if (samePlace(*msg, old)) {
            // For a member of a chord or beam the parent must match too. When the old parent is
            // not a symbol, as for one standing directly in a measure, the parent test is skipped.
            const auto* oldParent = dynamic_cast<const CKvMsg*>(old.m_pParent);
            const auto* newParent = dynamic_cast<const CKvMsg*>(msg->m_pParent);
            if (!oldParent || (newParent && samePlace(*oldParent, *newParent))) return msg;
        }
        if (CKvMsg* found = findMatch(*msg, old)) return found;
    }
    return nullptr;
}

}  // namespace

// ---- measures ---------------------------------------------------------------------------------------------

int CKvMeas::CreateFrom(CKvMeas* pSource) {
    if (!pSource || !m_pSystem) return 0;
    CopyState state;
    state.system = m_pSystem;
    if (!copyMeasure(*this, *pSource, state)) return 0;
    // Without a record list, outside ties that cross the edge keep pointing at the source.
    fixUp(state, nullptr, nullptr);
    translateIdList(m_arrUpList, state);
    translateIdList(m_arrDownList, state);
    return 1;
}

namespace {

// Copies a measure for a snapshot; the copy is linked both ways. Null after the out-of-memory report.
CKvMeas* snapshotMeasure(CKvMeas& meas, bool record) {
    auto* copy = new (std::nothrow) CKvMeas;
    if (!copy) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    copy->Initialize(meas.m_pSystem, ObjType::Measure);
    copy->m_pParent = meas.m_pParent;
    copy->m_nParentType = meas.m_nParentType;
    CopyState state;
    state.system = meas.m_pSystem;
    CKvDoc* doc = docOf(meas);
    if (!copyMeasure(*copy, meas, state)) {
        delete copy;
        return nullptr;
    }
    // applySlurRecords compares the key as a raw address, so whoever replays the records must form
    // it from the same base, CKvMultiBackup.
    fixUp(state, record && doc ? &doc->m_arrSlurItem : nullptr, static_cast<CKvMultiBackup*>(&meas));
    translateIdList(copy->m_arrUpList, state);
    translateIdList(copy->m_arrDownList, state);
    meas.m_pCurBackup = copy;
    copy->m_pCurBackup = &meas;
    copy->m_bCurrent = 0;
    return copy;
}

}  // namespace

// Returns 1 when a snapshot was made. With bCrossStaff, one filled up or down list in the column
// makes the measures of all staves at this index be copied, so that both sides of a cross-staff
// link are kept.
int CKvMeas::ObjectBackup(int bRecord, int bCrossStaff) {
    CKvDoc* doc = docOf(*this);
    if (!doc || !doc->IsReqBackup()) {
        // Linked to itself, the measure has no partner, and ObjectFeedback does nothing.
        m_pCurBackup = this;
        return 0;
    }
    auto* staff = dynamic_cast<CKvStaff*>(m_pParent);
    if (bCrossStaff && staff && staff->m_nObjType == ObjType::Staff && m_pSystem) {
        const long index = indexInStaff();
        if (index < 0) return 0;
        bool crossing = false;
        for (CKvStaff* other : m_pSystem->m_pStaffArray->items()) {
            CKvMeas* column = other->GetMeas(index);
            if (column && (!column->m_arrUpList.empty() || !column->m_arrDownList.empty())) crossing = true;
        }
        if (crossing) {
            for (CKvStaff* other : m_pSystem->m_pStaffArray->items()) {
                CKvMeas* column = other->GetMeas(index);
                if (!column) continue;
                if (!snapshotMeasure(*column, bRecord != 0)) return 0;
                if (bRecord) doc->AddBackup(BackupKind::Measure, column);
            }
            return 1;
        }
    }
    if (!snapshotMeasure(*this, bRecord != 0)) return 0;
    if (bRecord) doc->AddBackup(BackupKind::Measure, this);
    return 1;
}

void CKvMeas::ObjectFeedback() {
    if (quorbel::engineContext().midiFileRead) return;
    auto* other = dynamic_cast<CKvMeas*>(m_pCurBackup);
    if (!other || other == this) return;
    auto* staff = dynamic_cast<CKvStaff*>(m_pParent);
    if (!staff) return;
    auto slot = std::find_if(staff->m_arrMeas.begin(), staff->m_arrMeas.end(),
                             [&](const std::unique_ptr<CKvMeas>& m) { return m.get() == this; });
    if (slot == staff->m_arrMeas.end()) return;
    // Released first, because reset on a slot that still owned this measure would delete it in the
    // middle of its own method.
    static_cast<void>(slot->release());  // now held by the undo step
    slot->reset(other);
    other->m_pParent = staff;
    other->m_nParentType = staff->m_nObjType;
    if (CKvDoc* doc = docOf(*this)) {
        if (doc->m_pCurMeas == this) doc->m_pCurMeas = other;
        if (doc->m_pCursorMeas == this) doc->m_pCursorMeas = other;
        for (tagSELRECT* record : doc->m_pSelRectArray->items())
            if (record && record->pMeas == this) record->pMeas = other;
        // The hit pointers name symbols, not measures, so the counterpart is searched by place in
        // the new measure. GetNewPtr hands back the old pointer when it finds none.
        for (CKvMsg** hit : {&doc->m_pHitBeam, &doc->m_pHitChord})
            if (*hit && measureOf(**hit) == this) *hit = other->GetNewPtr(*hit);
    }
    m_arrIter.clear();
    other->m_arrIter.clear();
    // This measure keeps its link to the partner, and the partner then links to itself, so
    // GetCurBackupObj leads from the old measure to the live one.
    SetCurrentFlag2BackupObj();
    other->m_pCurBackup = other;
}

// Follows the links until a current measure is met. A missing link, or one back to the same
// measure, ends the walk early, and the last measure reached is returned, current or not.
CKvMeas* CKvMeas::GetCurBackupObj() {
    CKvMeas* meas = this;
    for (int i = 0; i < kMaxLinkWalk && meas && !meas->IsCurrentObj(); ++i) {
        auto* next = dynamic_cast<CKvMeas*>(meas->m_pCurBackup);
        if (!next || next == meas) break;
        meas = next;
    }
    return meas;
}

// With no match the old pointer comes back instead of null, so the result does not prove that the
// symbol is in this measure.
CKvMsg* CKvMeas::GetNewPtr(CKvMsg* pOld) {
    if (!pOld) return nullptr;
    CKvMsg* found = findMatch(*this, *pOld);
    return found ? found : pOld;
}

// The old symbol is read to find its measure, so it must still exist. A symbol in a live measure,
// or in none, comes back as it is.
CKvMsg* CKvMeas::GetNewPtr2(CKvMsg* pOld) {
    if (!pOld) return nullptr;
    CKvMeas* meas = measureOf(*pOld);
    if (!meas || meas->IsCurrentObj()) return pOld;
    CKvMeas* live = meas->GetCurBackupObj();
    return live && live != meas ? live->GetNewPtr(pOld) : pOld;
}

// ---- staves -----------------------------------------------------------------------------------------------

int CKvStaff::CreateFrom(CKvStaff* pSource) {
    if (!pSource || !m_pSystem) return 0;
    CKvObject* parent = m_pParent;
    const std::uint8_t parentType = m_nParentType;
    copyObjectPart(*this, *pSource);
    m_pParent = parent ? parent : pSource->m_pParent;
    m_nParentType = parent ? parentType : pSource->m_nParentType;
    // copyObjectPart leaves out the staff's own fields, so a field added to CKvStaff that a copy
    // needs must be added to this list as well.
    m_byClef = pSource->m_byClef;
    m_byStaffType = pSource->m_byStaffType;
    m_byPlay = pSource->m_byPlay;
    std::memcpy(m_abyChannel, pSource->m_abyChannel, sizeof m_abyChannel);
    std::memcpy(m_abyVolume, pSource->m_abyVolume, sizeof m_abyVolume);
    std::memcpy(m_abyProgram, pSource->m_abyProgram, sizeof m_abyProgram);
    std::memcpy(m_abyPlayFlag, pSource->m_abyPlayFlag, sizeof m_abyPlayFlag);
    std::memcpy(m_abyPan, pSource->m_abyPan, sizeof m_abyPan);
    m_byLines = pSource->m_byLines;
    m_byJoinBegin = pSource->m_byJoinBegin;
    m_byJoinEnd = pSource->m_byJoinEnd;
    m_byJoinMember = pSource->m_byJoinMember;
    std::memcpy(m_szName, pSource->m_szName, sizeof m_szName);
    m_byVisible = pSource->m_byVisible;
    transposition_ = pSource->transposition_;

    // One copy state serves the staff and its measures, so a tie from one measure to the next
    // finds both notes among the copies.
    CopyState state;
    state.system = m_pSystem;
    state.containers.push_back(this);
    copyHandles(*pSource, *this, state);
    m_arrMeas.clear();
    for (const auto& source : pSource->m_arrMeas) {
        std::unique_ptr<CKvMeas> meas(new (std::nothrow) CKvMeas);
        if (!meas) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
        meas->Initialize(m_pSystem, ObjType::Measure);
        // Without this the measure would take its parent from the source and belong to the old
        // staff.
        meas->m_pParent = this;
        meas->m_nParentType = m_nObjType;
        if (!copyMeasure(*meas, *source, state)) return 0;
        m_arrMeas.push_back(std::move(meas));
    }
    CKvDoc* doc = docOf(*this);
    // For a recorded copy ObjectBackup links the source to this staff before the call. Without
    // that link, ties outside the staff are left alone.
    const bool relink = doc && pSource->m_pCurBackup == this;
    fixUp(state, relink ? &doc->m_arrSlurItem : nullptr, static_cast<CKvMultiBackup*>(pSource));
    for (auto& meas : m_arrMeas) {
        translateIdList(meas->m_arrUpList, state);
        translateIdList(meas->m_arrDownList, state);
    }
    return state.ok ? 1 : 0;
}

int CKvStaff::ObjectBackup(int bRecord, int bCrossStaff) {
    CKvDoc* doc = docOf(*this);
    if (!doc || !doc->IsReqBackup()) {
        m_pCurBackup = this;
        return 0;
    }
    auto* copy = new (std::nothrow) CKvStaff;
    if (!copy) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    copy->Initialize(m_pSystem, m_nObjType);
    copy->m_pParent = m_pParent;
    copy->m_nParentType = m_nParentType;
    m_pCurBackup = copy;  // tells CreateFrom that the copy is to become live (ties are re-linked)
    if (!bRecord) m_pCurBackup = nullptr;
    if (!copy->CreateFrom(this)) {
        // The link must not go on naming the copy that is about to be deleted.
        m_pCurBackup = this;
        delete copy;
        return 0;
    }
    m_pCurBackup = copy;
    copy->m_pCurBackup = this;
    copy->m_bCurrent = 0;
    for (std::size_t i = 0; i < m_arrMeas.size() && i < copy->m_arrMeas.size(); ++i) {
        m_arrMeas[i]->m_pCurBackup = copy->m_arrMeas[i].get();
        copy->m_arrMeas[i]->m_pCurBackup = m_arrMeas[i].get();
        copy->m_arrMeas[i]->m_bCurrent = 0;
    }
    if (bRecord) doc->AddBackup(BackupKind::Staff, this);
    if (bCrossStaff && m_pSystem && m_nObjType == ObjType::Staff) {
        CKvStaff* live = copy;
        const auto& list = m_pSystem->m_pStaffArray->items();
        // The copy is looked up, not this staff: it is in the list only once a swap has put it
        // there. If it is not, no neighbour is copied.
        const auto at = std::find(list.begin(), list.end(), live);
        if (at != list.end()) {
            const std::size_t index = static_cast<std::size_t>(at - list.begin());
            for (std::size_t i = 0; i < live->m_arrMeas.size(); ++i) {
                CKvMeas* neighbour = nullptr;
                // For measure 3 of staff 1, a filled up list picks measure 3 of staff 0; otherwise
                // a filled down list picks measure 3 of staff 2.
                if (!live->m_arrMeas[i]->m_arrUpList.empty() && index > 0)
                    neighbour = list[index - 1]->GetMeas(static_cast<long>(i));
                else if (!live->m_arrMeas[i]->m_arrDownList.empty() && index + 1 < list.size())
                    neighbour = list[index + 1]->GetMeas(static_cast<long>(i));
                // The second argument turns the cross-staff search off, so copying a neighbour
                // does not spread to further staves.
                if (neighbour) neighbour->ObjectBackup(1, 0);
            }
        }
    }
    return 1;
}

void CKvStaff::SetCurrentFlag2BackupObj() {
    CKvMultiBackup::SetCurrentFlag2BackupObj();
    auto* other = dynamic_cast<CKvStaff*>(m_pCurBackup);
    for (auto& meas : m_arrMeas) meas->m_bCurrent = 0;
    if (!other) return;
    for (auto& meas : other->m_arrMeas) {
        meas->m_bCurrent = 1;
        meas->m_pCurBackup = meas.get();
    }
    // An old measure leads to the live one at its index. When the other staff has fewer measures,
    // the surplus ones link to themselves.
    for (std::size_t i = 0; i < m_arrMeas.size(); ++i)
        m_arrMeas[i]->m_pCurBackup = i < other->m_arrMeas.size() ? static_cast<CKvMultiBackup*>(other->m_arrMeas[i].get())
                                                                   : m_arrMeas[i].get();
}

void CKvStaff::ObjectFeedback() {
    if (quorbel::engineContext().midiFileRead) return;
    auto* other = dynamic_cast<CKvStaff*>(m_pCurBackup);
    if (!other || other == this || !m_pSystem) return;
    const bool ossia = m_nObjType == ObjType::OssiaStaff;
    CBackupPtrArray<CKvStaff>* list = ossia ? m_pSystem->m_pOssiaArray : m_pSystem->m_pStaffArray;
    for (CKvStaff*& staff : list->items())
        if (staff == this) staff = other;
    CKvDoc* doc = docOf(*this);
    if (doc) {
        // Page blocks keep staff pointers of their own, in rows and in chord positions; one left
        // behind would still lead to the old staff.
        for (CKvPage* page : doc->m_pPageArray->items()) {
            for (auto* blocks : {&page->m_arrBlock, &page->m_arrOssiaBlock}) {
                for (auto& block : *blocks) {
                    for (CKvStaff*& row : block->m_pStaffArray->items())
                        if (row == this) row = other;
                    for (auto& chordPos : block->m_arrChordPos)
                        if (chordPos && chordPos->pStaff == this) chordPos->pStaff = other;
                }
            }
        }
        // Maps a measure of this staff to the one at the same index in the other staff. A measure
        // that is not from this staff gives null.
        const auto sameIndex = [&](CKvMeas* meas) -> CKvMeas* {
            for (std::size_t i = 0; i < m_arrMeas.size(); ++i)
                if (m_arrMeas[i].get() == meas) return other->GetMeas(static_cast<long>(i));
            return nullptr;
        };
        if (doc->m_pCurStaff == this) {
            doc->m_pCurStaff = other;
            if (doc->m_pCurMeas) doc->m_pCurMeas = sameIndex(doc->m_pCurMeas);
        }
        if (doc->m_pCursorStaff == this) {
            doc->m_pCursorStaff = nullptr;
            doc->m_pCursorMeas = nullptr;
        }
        auto& records = doc->m_pSelRectArray->items();
        // The index stays put after an erase, which brings the next record to the same place. A
        // record whose measure has no counterpart is deleted; one that names no measure stays with
        // the new staff.
        for (std::size_t i = 0; i < records.size();) {
            tagSELRECT* record = records[i];
            if (record && record->pStaff == this) {
                record->pStaff = other;
                if (record->pMeas) {
                    record->pMeas = sameIndex(record->pMeas);
                    if (!record->pMeas) {
                        delete record;
                        records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
                        continue;
                    }
                }
            }
            ++i;
        }
        doc->m_pHitChord = nullptr;
        doc->m_pHitBeam = nullptr;
    }
    SetCurrentFlag2BackupObj();
    other->m_pCurBackup = other;
}

// ---- slur-link records ------------------------------------------------------------------------------------

namespace quorbel {

// Replays the slur-link records that the snapshot of key made: undo from after to before, newest first;
// redo the other way.
void applySlurRecords(CKvSystem* system, const std::vector<std::unique_ptr<SLUR_ITEM>>& records, const void* key,
                      bool undo) {
    if (!system || engineContext().midiFileRead) return;
    const auto apply = [&](const SLUR_ITEM& record) {
        if (record.pMeas != key) return;
        if (record.nSide == 0) {
            CKvMsg* endNote = system->GetMsgFromMap(record.nEndBefore);
            if (!endNote) return;
            // Side 0: the outside end note swaps its reference between the old tie and the copy.
            // If tie 7 was copied as 60, undo turns 60 into 7 and redo 7 into 60.
            const std::uint32_t from = undo ? record.nHandleAfter : record.nHandleBefore;
            const std::uint32_t to = undo ? record.nHandleBefore : record.nHandleAfter;
            for (tagKvHANDLE& handle : endNote->m_arrHandle)
                if (handle.flag == 0 && handle.id == from) handle.id = to;
        } else {
            CKvMsg* tie = system->GetMsgFromMap(record.nHandleBefore);
            if (!tie) return;
            tie->m_dwLinkID = undo ? record.nStartBefore : record.nStartAfter;
            tie->m_nStem = static_cast<std::int32_t>(undo ? record.nEndBefore : record.nEndAfter);
        }
    };
    // Order matters when one tie has two records. If both notes of an outside tie were copied, the
    // first record goes from 10, 12 to 50, 12 and the second from 50, 12 to 50, 52. Undoing the
    // older one first would end at 50, 12; newest first ends at 10, 12.
    if (undo) {
        for (auto it = records.rbegin(); it != records.rend(); ++it) apply(**it);
    } else {
        for (const auto& record : records) apply(*record);
    }
}

}  // namespace quorbel

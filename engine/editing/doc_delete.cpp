// CKvDoc::DeleteMsg: one symbol out of the score with what hangs on it, and the chord or beam group it
// leaves empty or degenerate. The caller has taken its snapshots; nothing here opens an undo step.
#include <algorithm>
#include <vector>

#include "engine/editing/deletion.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"

using namespace quorbel;

namespace {

// Containers are passed as CKvObject and may be a measure as well as a chord or beam group. The
// type tag is checked before the cast, so a measure or null gives null.
CKvMsg* asSymbol(CKvObject* object) {
    return object && object->m_nObjType == ObjType::Symbol ? static_cast<CKvMsg*>(object) : nullptr;
}

void clearInBeam(CKvMsg& m) {
    // A chord's notes carry the flag as well as the chord, so both levels are cleared; otherwise
    // the notes would still claim a group they have left.
    m.m_wFlags = static_cast<std::uint16_t>(m.m_wFlags & ~MsgFlag::InBeam);
    if (m.m_nKind == MsgKind::Chord)
        for (CKvMsg* n : symbolsOf(m)) n->m_wFlags = static_cast<std::uint16_t>(n->m_wFlags & ~MsgFlag::InBeam);
}

// A member of group moves into the measure: the measure's handle first, then the group's freed.
void memberToMeasure(CKvMeas& meas, CKvMsg& group, CKvMsg& member) {
    const short i = handleIndexOf(group, member);
    if (i < 0) return;
    clearInBeam(member);
    if (!addToMeasure(meas, &member, 1)) return;  // the member stays where it is rather than be lost
    // The first lookup only proves that the group lists the member. The place to cut is looked up
    // again after the insertion, so a group whose handles moved meanwhile does not lose the wrong
    // one.
    const short j = handleIndexOf(group, member);
    if (j >= 0) group.RemoveAt(j);
}

// A page symbol: removed from the page that lists it and deleted at once.
bool deletePageSymbol(CKvDoc& doc, CKvMsg& msg) {
    const auto fromPage = [&](CKvPage* page) {
        if (!page) return false;
        for (short i = 0; i < page->GetMsgNum(); ++i)
            if (page->m_arrMsg[static_cast<std::size_t>(i)].get() == &msg) {
                // The pointers are dropped while the symbol still exists, since forgetSymbol reads
                // its handles. After RemoveMsg the symbol is gone, so the search must return at
                // once and not touch msg again.
                forgetSymbol(doc, msg);
                page->RemoveMsg(i);
                return true;
            }
        return false;
    };
    // The page the symbol names is tried first. The others are searched only when that one is null
    // or does not list it.
    if (fromPage(msg.m_pPage)) return true;
    for (short p = 0; p < doc.GetPageNum(); ++p)
        if (doc.GetPage(p) != msg.m_pPage && fromPage(doc.GetPage(p))) return true;
    return false;
}

// A tie or slur: out of both its notes, their tie flags cleared.
bool deleteTieSlur(CKvDoc& doc, CKvMsg& link) {
    CKvSystem* system = link.m_pSystem;
    if (!system) return false;
    // For a tie or slur, m_dwLinkID holds the id of the start note and m_nStem the id of the end
    // note. Either may be missing from the map, so each side is handled on its own below.
    CKvMsg* start = system->GetMsgFromMap(link.m_dwLinkID);
    CKvMsg* end = system->GetMsgFromMap(static_cast<std::uint32_t>(link.m_nStem));
    // Memory is checked before any handle or flag changes, so a refusal leaves both notes and the
    // link whole.
    if (!CheckFreeMemory(kDeleteFreeMemoryBytes)) return false;
    // The end note's measure joins the undo step when the caller's snapshot does not cover it, so that undo
    // gives the end note its handle back.
    if (CKvMeas* endMeas = end ? measureOfNote(*end) : nullptr; endMeas && start && endMeas != measureOfNote(*start)) {
        snapshotOnce(doc, *endMeas);
        // The snapshot replaces the measure and its notes, so the old pointer now belongs to the
        // undo step. The live end note has to be fetched again by its id.
        end = system->GetMsgFromMap(static_cast<std::uint32_t>(link.m_nStem));
    }
    if (start) start->m_wFlags = static_cast<std::uint16_t>(start->m_wFlags & ~MsgFlag::TieStart);
    if (end) end->m_wFlags = static_cast<std::uint16_t>(end->m_wFlags & ~MsgFlag::TieEnd);
    // The result turns true as soon as one handle is cut, at the end note, the start note or the
    // link's parent. A link that none of them lists answers false.
    bool went = false;
    if (end) {
        const short j = handleIndexOf(*end, link);
        if (j >= 0) {
            // The record needs the flag of the handle, so it is written before the handle is
            // removed.
            recordLinkCut(doc, link, end->m_arrHandle[static_cast<std::size_t>(j)].flag, end);
            end->RemoveAt(j);
            went = true;
        }
    }
    forgetSymbol(doc, link);
    // The owning handle last: it sends the symbol to the deleted-symbol list.
    if (start && removeFrom(*start, link, true)) went = true;
    else if (CKvObject* parent = link.m_pParent; parent && parent != start && removeFrom(*parent, link, true))
        went = true;
    if (end && end->m_byAccidental)
        if (CKvMeas* meas = measureOfNote(*end)) meas->UpdateNoteKeySignature(0, 0, 1, 0);
    return went;
}

// A measure tuplet mark: off every symbol of its note's measure, start times again, deleted.
bool deleteMeasTuplet(CKvDoc& doc, CKvMsg& mark) {
    CKvMsg* note = asSymbol(mark.m_pParent);
    CKvMeas* meas = note ? measureOfNote(*note) : nullptr;
    // The mark can hang on a note or directly on the measure. The cast is tried when the first way
    // gives no measure.
    if (!meas) meas = dynamic_cast<CKvMeas*>(mark.m_pParent);
    if (!meas) return false;
    // Beam groups are handed the mark along with notes, rests and chords, because the tuplet's
    // members may sit inside a group.
    for (CKvMsg* m : symbolsOf(*meas))
        if (m->isNoteRestChord() || m->m_nKind == MsgKind::Beam) m->RemoveTuplet(&mark);
    // Start times depend on the tuplet, so they are worked out only after the mark has left the
    // symbols. The mark itself is still needed until its removal from the map, which therefore
    // comes last.
    updateStartTime(*meas, 0, false);
    forgetSymbol(doc, mark);
    if (CKvSystem* system = mark.m_pSystem) system->RemoveMsgFromMap(mark.m_dwMsgID);
    return true;
}

// The chord left with one member dissolves: its handle in its container names the member instead.
void dissolveChord(CKvDoc& doc, CKvMsg& chord, CKvMsg* hitBeam) {
    CKvMsg* member = nullptr;
    // The loop keeps the last member it sees. The caller comes here with at most one member left,
    // so that is the only one, or null for an empty chord.
    for (CKvMsg* m : symbolsOf(chord)) member = m;
    CKvObject* container = hitBeam ? static_cast<CKvObject*>(hitBeam) : measureOfNote(chord);
    short at = container ? handleIndexOf(*container, chord) : -1;
    if (at < 0 && chord.m_pParent && chord.m_pParent != container) {
        // A chord not found where the hit context says is looked for in its own parent, so that its last
        // member is never left without a container.
        container = chord.m_pParent;
        at = handleIndexOf(*container, chord);
    }
    if (at < 0) {
        if (member) return;  // nowhere to put the member: the chord stays
        forgetSymbol(doc, chord);
        freeSymbol(&chord);
        return;
    }
    tagKvHANDLE& handle = container->m_arrHandle[static_cast<std::size_t>(at)];
    // The chord's handle is rewritten instead of removed and added again, so the remaining note
    // keeps the chord's place in the order. In a group listing A, chord, B, the result is A, note,
    // B.
    if (member) {
        handle.id = member->m_dwMsgID;
        member->m_pParent = container;
        member->m_nParentType = container->m_nObjType;
        member->m_wFlags = static_cast<std::uint16_t>(member->m_wFlags & ~MsgFlag::InChord);
        // The handles are cleared before the chord is forgotten and freed. Otherwise forgetSymbol
        // would follow them and drop the surviving note from the collected selection, and the
        // chord would still list a note it no longer owns.
        chord.m_arrHandle.clear();
    } else {
        // An empty chord has nothing to put in its place, so its handle goes before the chord is
        // freed and the container names no freed symbol.
        container->m_arrHandle.erase(container->m_arrHandle.begin() + at);
    }
    forgetSymbol(doc, chord);
    freeSymbol(&chord);
}

}  // namespace

// ---- shared pieces --------------------------------------------------------------------------------------

CKvMeas* quorbel::snapshotOnce(CKvDoc& doc, CKvMeas& meas) {
    // Without undo the measure passed in is already the live one. Callers have to go on with the
    // returned pointer, since with undo it can be another object.
    if (!doc.IsReqBackup()) return &meas;
    // The measure may be known to the step as its saved state or as its replacement. Either way it
    // is covered, and only the current copy is looked up instead of taking a second snapshot.
    for (const auto& item : doc.m_arrBackupItem)
        if (item && (item->pBefore == static_cast<CKvMultiBackup*>(&meas) ||
                     item->pAfter == static_cast<CKvMultiBackup*>(&meas)))
            return meas.GetCurBackupObj();
    return measObjectBackup(meas, 1, 1);
}

void quorbel::snapshotLinkedMeasures(CKvDoc& doc, CKvMsg& note) {
    if (!doc.IsReqBackup() || !note.m_pSystem) return;
    CKvSystem& system = *note.m_pSystem;
    std::vector<CKvMsg*> notes{&note};
    // A chord's ties and slurs hang on its notes, so the chord is replaced by its members here.
    if (note.m_nKind == MsgKind::Chord) notes = symbolsOf(note);
    // The measures are collected first and snapshotted after the walk, because a snapshot replaces
    // a measure while the handles are still being read. Each is listed once, however many links
    // lead to it.
    std::vector<CKvMeas*> others;
    for (CKvMsg* n : notes) {
        CKvMeas* own = measureOfNote(*n);
        for (const tagKvHANDLE& h : n->m_arrHandle) {
            CKvMsg* link = system.GetMsgFromMap(h.id);
            if (!link || (link->m_nKind != MsgKind::Tie && link->m_nKind != MsgKind::Slur)) continue;
            // A set flag means this note is the start of the link, so the other end is the end
            // note in m_nStem. A zero flag means this is the end note, and the other one is the
            // start note in m_dwLinkID.
            const std::uint32_t otherId = h.flag ? static_cast<std::uint32_t>(link->m_nStem) : link->m_dwLinkID;
            CKvMsg* other = system.GetMsgFromMap(otherId);
            CKvMeas* at = other ? measureOfNote(*other) : nullptr;
            // The note's own measure is left out, since the caller is expected to have snapshotted
            // it already.
            if (at && at != own && std::find(others.begin(), others.end(), at) == others.end()) others.push_back(at);
        }
    }
    for (CKvMeas* meas : others) snapshotOnce(doc, *meas);
}

void quorbel::snapshotCrossingNeighbours(CKvMeas& meas) {
    // A neighbour is snapshotted only when its list towards this measure has entries: the down
    // list of the one above, the up list of the one below. Without them none of its notes would
    // move.
    if (CKvMeas* above = meas.GetUpMeas(); above && !above->m_arrDownList.empty()) measObjectBackup(*above, 1, 0);
    if (CKvMeas* below = meas.GetDownMeas(); below && !below->m_arrUpList.empty()) measObjectBackup(*below, 1, 0);
}

void quorbel::cutLinksOfRemoved(CKvDoc* doc, CKvMsg& symbol) {
    if (!doc) return;
    doc->TupletMsgDelProc(&symbol);
    // The links have to be whole at this point, as they are the only way to the notes at the other
    // ends. After the cuts below, those measures could no longer be found.
    snapshotLinkedMeasures(*doc, symbol);
    if (symbol.m_nKind == MsgKind::Chord) {
        for (CKvMsg* member : symbolsOf(symbol))
            if ((member->m_nKind == MsgKind::Note || member->m_nKind == MsgKind::Rest) && hasTieOrSlur(*member))
                doc->TieSlurMsgDelProc(member);
    } else if (hasTieOrSlur(symbol)) {
        doc->TieSlurMsgDelProc(&symbol);
    }
}

bool quorbel::hasTieOrSlur(CKvMsg& note) {
    CKvSystem* system = note.m_pSystem;
    if (!system) return false;
    for (const tagKvHANDLE& h : note.m_arrHandle)
        if (const CKvMsg* m = system->GetMsgFromMap(h.id); m && (m->m_nKind == MsgKind::Tie || m->m_nKind == MsgKind::Slur))
            return true;
    return false;
}

void quorbel::snapshotPartnersOf(CKvDoc& doc, CKvMeas& meas) {
    if (!doc.IsReqBackup()) return;
    // Notes and chords stand either in the measure or one level down in a beam group, so the walk
    // opens groups and leaves the members of a chord to snapshotLinkedMeasures.
    for (CKvMsg* m : symbolsOf(meas)) {
        if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Chord) {
            snapshotLinkedMeasures(doc, *m);
        } else if (m->m_nKind == MsgKind::Beam) {
            for (CKvMsg* member : symbolsOf(*m))
                if (member->m_nKind == MsgKind::Note || member->m_nKind == MsgKind::Chord)
                    snapshotLinkedMeasures(doc, *member);
        }
    }
}

bool quorbel::removeFrom(CKvObject& container, const CKvMsg& msg, bool full) {
    const short i = handleIndexOf(container, msg);
    if (i < 0) return false;
    // The handle-only way leaves the symbol alive and without a container. The caller must then
    // give it a new one or free it, as deleteSymbol does with the texts of a chord's first member.
    if (full) container.RemoveMsgAt(i);
    else container.m_arrHandle.erase(container.m_arrHandle.begin() + i);
    return true;
}

// Has to run while the symbol and its handles are still whole, as it reaches the members through
// them.
void quorbel::forgetSymbol(CKvDoc& doc, const CKvMsg& msg) {
    std::vector<const CKvMsg*> pending{&msg};
    EngineContext& ctx = engineContext();
    // The list grows while it is walked, so it is read by index: push_back may move its storage.
    // The limit of 4096 ends the walk even if handles lead back to a symbol already listed.
    for (std::size_t k = 0; k < pending.size() && k < 4096; ++k) {
        const CKvMsg* m = pending[k];
        if (doc.m_pHitBeam == m) doc.m_pHitBeam = nullptr;
        if (doc.m_pHitChord == m) doc.m_pHitChord = nullptr;
        if (ctx.pInsertedChord == m) ctx.pInsertedChord = nullptr;
        std::erase(doc.m_arrSelMsg, m);
        CKvSystem* system = m->m_pSystem;
        if (!system) continue;
        // Only handles with flag 1 are followed, as those own their symbol. A tie held by its end
        // note with flag 0 stays known, since it does not go with that note.
        for (const tagKvHANDLE& h : m->m_arrHandle)
            if (h.flag == 1)
                if (CKvMsg* child = system->GetMsgFromMap(h.id)) pending.push_back(child);
    }
}

GroupFate quorbel::tidyBeamGroup(CKvMeas& meas, CKvMsg& group) {
    // The walk uses its own list and shortens it each time, whether or not the measure took the
    // rest, so both loops end. Rest, note, rest leaves one note and dissolves; note, rest, note is
    // kept, as inner rests stay; rests alone leave the group emptied.
    std::vector<CKvMsg*> members = symbolsOf(group);
    while (!members.empty() && members.back()->m_nKind == MsgKind::Rest) {
        memberToMeasure(meas, group, *members.back());
        members.pop_back();
    }
    while (!members.empty() && members.front()->m_nKind == MsgKind::Rest) {
        memberToMeasure(meas, group, *members.front());
        members.erase(members.begin());
    }
    if (members.size() == 1) {
        CKvMsg* last = members.front();
        const short i = handleIndexOf(group, *last);
        // The member leaves the group before the group leaves the measure; otherwise the group's
        // full removal could take the member along. From then on the caller must not use the
        // group.
        if (i >= 0) group.RemoveAt(i);
        clearInBeam(*last);
        removeFrom(meas, group, true);
        addToMeasure(meas, last, 1);
        return GroupFate::Dissolved;
    }
    return members.empty() ? GroupFate::Emptied : GroupFate::Kept;
}

// ---- the document's deletion ----------------------------------------------------------------------------

void CKvDoc::DeleteMsg(CKvMsg* pMsg, int bRespace) { deleteSymbol(*this, pMsg, bRespace); }

// Kinds with their own way of removal return from the switch. Notes, rests, chords and beam groups
// first cut their links and then reach the common part, where the hit context names the container.
// The caller must therefore set m_pHitChord and m_pHitBeam to fit msg. The function calls itself
// for a chord or group that the removal leaves empty.
bool quorbel::deleteSymbol(CKvDoc& doc, CKvMsg* msg, int respace) {
    doc.m_bChanged = 1;
    engineContext().globals.copiedIdMap.clear();
    if (!msg) return false;
    // Page symbols are sorted out before the switch, since it is their place that counts and not
    // their kind: they have no measure to update.
    if (msg->m_nParentType == ObjType::PageSymbolParent || msg->m_pPage) return deletePageSymbol(doc, *msg);

    switch (msg->m_nKind) {
    case MsgKind::Note:
    case MsgKind::Rest:
        doc.TupletMsgDelProc(msg);
        if (hasTieOrSlur(*msg)) {
            snapshotLinkedMeasures(doc, *msg);
            doc.TieSlurMsgDelProc(msg);
        }
        // While the hit chord holds two or more notes, others still sound at this position, so the
        // MIDI messages from here to the next note are kept.
        if (!doc.m_pHitChord || doc.m_pHitChord->GetMsgNum() <= 1)
            if (CKvMeas* meas = measureOfNote(*msg)) meas->RemoveMidiMsgFromXToNextNote(msg->m_nX);
        break;
    case MsgKind::Tie:
    case MsgKind::Slur:
        return deleteTieSlur(doc, *msg);
    case MsgKind::CodaSegno:
        // A mark listed by its measure is removed here without new start times or spacing. One
        // that is not listed falls through to the common part.
        if (auto* meas = dynamic_cast<CKvMeas*>(msg->m_pParent); meas && handleIndexOf(*meas, *msg) >= 0) {
            forgetSymbol(doc, *msg);
            return removeFrom(*meas, *msg, true);
        }
        break;
    case MsgKind::MeasTuplet:
        return deleteMeasTuplet(doc, *msg);
    case MsgKind::Beam:
        // The ties, slurs and tuplet links of every note of a deleted group go with it, so that no note
        // elsewhere keeps a tie whose start note left the score.
        for (CKvMsg* member : symbolsOf(*msg))
            if (member->isNoteRestChord()) cutLinksOfRemoved(&doc, *member);
        break;
    case MsgKind::Chord:
        cutLinksOfRemoved(&doc, *msg);
        break;
    case MsgKind::Clef:
        return docUpdateDelClefType(doc, *msg) != 0;
    case MsgKind::Tremolo: {
        CKvMeas* meas = measureOfNote(*msg);
        if (!meas) return false;
        // The voice and both positions are read from the mark, so this has to come before the mark
        // itself is deleted.
        meas->RemoveTremolo(msg->m_nVoice, msg->m_nX, msg->m_nX2);
        forgetSymbol(doc, *msg);
        meas->DeleteMsg(msg, 1);
        return true;
    }
    default: {
        CKvObject* parent = msg->m_pParent;
        // Membership is checked before anything is forgotten, so a symbol that its parent does not
        // list leaves the selection and hit context as they were.
        if (!parent || handleIndexOf(*parent, *msg) < 0) return false;
        forgetSymbol(doc, *msg);
        return removeFrom(*parent, *msg, true);
    }
    }

    // Generic removal from the hit chord, the hit beam group or the measure.
    CKvMeas* meas = measureOfNote(*msg);
    if (!meas) return false;
    // The voice and the neighbour are taken from the symbol now, because it must not be read after
    // its removal further down.
    const std::uint8_t voice = msg->m_nVoice;
    CKvMeas* neighbour = nullptr;
    if (msg->m_wFlags & MsgFlag::CrossUp) neighbour = meas->GetUpMeas();
    else if (msg->m_wFlags & MsgFlag::CrossDown) neighbour = meas->GetDownMeas();

    CKvMsg* const hitChord = doc.m_pHitChord;
    CKvMsg* const hitBeam = doc.m_pHitBeam;
    // The chord comes before the beam group: a chord can itself lie in a group, and then its note
    // is listed by the chord, not by the group.
    CKvObject& container = hitChord ? static_cast<CKvObject&>(*hitChord)
                           : hitBeam ? static_cast<CKvObject&>(*hitBeam)
                                     : static_cast<CKvObject&>(*meas);
    const short at = handleIndexOf(container, *msg);
    if (at < 0) {
        // Ties may already have been cut in the switch, so they are classified again even though
        // the symbol was not found. The partners' measures are snapshotted first, because
        // SwitchTieSlur sets flags on notes there.
        snapshotPartnersOf(doc, *meas);
        meas->SwitchTieSlur();
        return false;
    }
    // Decision: every text on a chord's first member moves on to the new first member, and all of them go
    // with a chord that is left empty; none is left without a container.
    std::vector<CKvMsg*> texts;
    // The texts are detached before the note goes, as they would otherwise leave the score with
    // it. Only the first member, at position 0, hands them on.
    if (hitChord && at == 0)
        for (CKvMsg* child : symbolsOf(*msg))
            if (child->m_nKind == MsgKind::Text && removeFrom(*msg, *child, false)) texts.push_back(child);

    forgetSymbol(doc, *msg);
    doc.m_pHitChord = hitChord;  // the removed symbol is never the hit context itself
    doc.m_pHitBeam = hitBeam;
    // From here on msg belongs to the deleted symbols; only voice, neighbour and the detached
    // texts are still used.
    container.RemoveMsgAt(at);

    if (CKvMsg* group = asSymbol(&container)) {
        if (group->GetMsgNum() == 0) {
            // Only the pointer to the emptied container is cleared. For an empty chord inside a
            // beam group m_pHitBeam stays, so the nested call finds the chord in that group and
            // tidies the group as well.
            if (doc.m_pHitChord == group) doc.m_pHitChord = nullptr;
            if (doc.m_pHitBeam == group) doc.m_pHitBeam = nullptr;
            deleteSymbol(doc, group, respace);
            // The nested call has dealt with the outer group, so both pointers are cleared to keep
            // the steps below from working on containers that may be gone.
            doc.m_pHitChord = nullptr;
            doc.m_pHitBeam = nullptr;
            for (CKvMsg* text : texts) freeSymbol(text);
            texts.clear();
        } else if (doc.m_pHitChord && !texts.empty()) {
            if (CKvMsg* first = group->GetMsg(0)) {
                for (CKvMsg* text : texts) {
                    text->m_pParent = first;
                    text->m_nParentType = first->m_nObjType;
                    // Flag 1 makes the new first member the owner of the text, so that a later
                    // deletion of that note finds it.
                    first->m_arrHandle.push_back(tagKvHANDLE{text->m_dwMsgID, 1});
                }
                texts.clear();
            }
        }
    }
    for (CKvMsg* text : texts) freeSymbol(text);

    if (CKvMsg* chord = doc.m_pHitChord) {
        // The pointer is cleared before the chord may be freed. The chord is handled before the
        // beam group, so that the group is judged with the single note already in the chord's
        // place.
        doc.m_pHitChord = nullptr;
        if (chord->GetMsgNum() <= 1) dissolveChord(doc, *chord, doc.m_pHitBeam);
    }
    if (CKvMsg* beam = doc.m_pHitBeam) {
        doc.m_pHitBeam = nullptr;
        // With both hit pointers now null, the nested call looks for the emptied group in the
        // measure itself.
        if (tidyBeamGroup(*meas, *beam) == GroupFate::Emptied) deleteSymbol(doc, beam, respace);
    }

    // The measure is brought up to date only after chord and group have settled: start times of
    // the voice first, then spacing if asked for, then the accidentals. For a note drawn on a
    // neighbouring staff, the accidentals are updated in that staff's measure.
    updateStartTime(*meas, voice, false);
    if (respace) meas->NoteSpaceOrder(voice, 1, 0, 1);
    (neighbour ? neighbour : meas)->UpdateNoteKeySignature(0, 0, 1, 0);
    // Classifying ties again sets flags in the partners' measures, so these join the undo step
    // first.
    snapshotPartnersOf(doc, *meas);
    meas->SwitchTieSlur();
    return true;
}

// ---- the deleting flag ------------------------------------------------------------------------------------

DeletingScope::DeletingScope() { engineContext().deleting = true; }
// The flag is a plain bool and not a counter. An inner scope that ends clears it for the outer one
// too, so scopes should not be nested.
DeletingScope::~DeletingScope() { engineContext().deleting = false; }

// Positions are left as they are, since respace is 0; a caller that removes several symbols can
// space the measure once at the end.
bool quorbel::docDeleteMsg(CKvDoc& doc, CKvMsg& msg) { return deleteSymbol(doc, &msg, 0); }

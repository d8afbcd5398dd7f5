// Removal from a measure (also from its chords and beam groups), the structure check of a container and
// the deletions at, before and after the caret.
#include <cstdlib>
#include <map>
#include <vector>

#include "engine/editing/deletion.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/meas_ops_links.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"

using namespace quorbel;

namespace {

bool isContainer(const CKvMsg& m) { return m.m_nKind == MsgKind::Beam || m.m_nKind == MsgKind::Chord; }

// Removes the handle at index i of container: the owned symbol to the deleted-symbol list when full.
void take(CKvObject& container, short i, bool full) {
    if (full) container.RemoveMsgAt(i);
    else container.m_arrHandle.erase(container.m_arrHandle.begin() + i);
}

// The symbols of the measure's iteration list (options 1, 1, 0, 0): chords whole, members of beam groups
// one by one, in playing order.
std::vector<CKvMsg*> playingOrder(CKvMeas& meas) {
    std::vector<CKvMsg*> out;
    const int n = meas.ResetGetNextMsg(1, 1, 0, 0);
    short index = 0;
    for (int k = 0; k < n; ++k)
        if (CKvMsg* m = meas.GetNextMsg(index)) out.push_back(m);
    return out;
}

}  // namespace

// ---- removal from a measure ---------------------------------------------------------------------------------

int CKvMeas::DeleteMsg(CKvMsg* pMsg, int bFull) {
    if (!pMsg) return 0;
    const bool full = bFull != 0;
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* m = GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m == pMsg) {
            if (isNoteOrRest(*m) || isContainer(*m)) {
                take(*this, i, full);
                return 1;
            }
            RemoveMsgAt(i);
            --i;
            continue;
        }
        if (!isContainer(*m)) continue;
        for (short k = 0; k < m->GetMsgNum(); ++k) {
            CKvMsg* member = m->GetMsg(k);
            if (!member) {
                --k;
                continue;
            }
            if (member == pMsg && (isNoteOrRest(*member) || member->m_nKind == MsgKind::Chord)) {
                take(*m, k, full);
                if (m->GetMsgNum() == 0) RemoveMsgAt(i);
                return 1;
            }
            if (member->m_nKind != MsgKind::Chord) continue;
            const short j = handleIndexOf(*member, *pMsg);
            if (j < 0) continue;
            take(*member, j, full);
            if (member->GetMsgNum() == 0) {
                m->RemoveMsgAt(k);
                if (m->GetMsgNum() == 0) RemoveMsgAt(i);
            }
            return 1;
        }
    }
    return 0;
}

void CKvMeas::DeleteMsg(short x) {
    for (CKvMsg* m : playingOrder(*this)) {
        if (isGrace(*m) || m->m_nX < x) continue;
        if (isNoteOrRest(*m) || isContainer(*m)) DeleteMsg(m, 1);
    }
}

// With voice 0 each voice is summed on its own; one sum over every voice would cut a second voice that fits
// the measure. A cut note's ties, slurs and tuplet links are cut too (in a document's measure), so that no
// note elsewhere keeps a tie whose start note left the score.
void CKvMeas::DeleteMsgByTime(unsigned char voice) {
    std::map<int, long> sums;
    CKvDoc* doc = m_pSystem ? m_pSystem->m_pDoc : nullptr;
    for (CKvMsg* m : playingOrder(*this)) {
        if (!m->isNoteRestChord() || isGrace(*m)) continue;
        if (voice != 0 && m->m_nVoice != voice) continue;
        long& sum = sums[m->m_nVoice];
        sum += m->GetPlayTime();
        if (sum <= m_nWholeCount) continue;
        cutLinksOfRemoved(doc, *m);
        DeleteMsg(m, 1);
    }
}

void CKvMsg::TestMsgStruct() {
    if (!isContainer(*this)) return;
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* m = GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->isNoteRestChord()) {
            if (m->m_nKind == MsgKind::Chord) m->TestMsgStruct();
            continue;
        }
        RemoveMsgAt(i);
        --i;
    }
}

void quorbel::measDeleteMsg(CKvMeas& meas, CKvMsg* msg, int free) {
    if (msg) meas.DeleteMsg(msg, free);
}

// ---- deletion at the caret ---------------------------------------------------------------------------------

namespace {

bool voiceMatches(const CKvMsg& m, int voice) { return voice == 0 || m.m_nVoice == voice; }

// Ties, tuplets and MIDI events of a symbol about to leave the measure.
void cutLinks(CKvDoc& doc, CKvMeas& meas, CKvMsg& target) {
    doc.TupletMsgDelProc(&target);
    meas.RemoveMidiMsgFromXToNextNote(target.m_nX);
    snapshotLinkedMeasures(doc, target);
    if (target.m_nKind == MsgKind::Chord) {
        for (CKvMsg* m : symbolsOf(target))
            if (isNoteOrRest(*m) && hasTieOrSlur(*m)) doc.TieSlurMsgDelProc(m);
    } else if (hasTieOrSlur(target)) {
        doc.TieSlurMsgDelProc(&target);
    }
}

}  // namespace

int CKvDoc::DeleteMsgOnCaret(short nVoice, int, int, int) {
    CKvMeas* caret = m_pCurMeas;
    if (!caret) return 0;
    engineContext().globals.copyTranslationMap.clear();
    DeletingScope deleting;
    m_pHitBeam = nullptr;
    m_pHitChord = nullptr;
    if (!CheckFreeMemory(kDeleteFreeMemoryBytes)) return -1;
    if (caret->GetMsgNum() > 0) ResetBackup();

    // Compat: the caret x (1/256 of the measure) is compared with half a staff space in logical units,
    // both as stored, so the reach depends on the score's size (pinned by
    // MeasDelete.CaretReachIsHalfTheLineSpaceAsANumber).
    const int reach = m_nLineSpace / 2;
    const auto near = [&](const CKvMsg& m) { return std::abs(m.m_nX - m_wCaretPos) <= reach; };
    CKvMsg* target = nullptr;
    CKvMsg* group = nullptr;
    short at = -1;      // index of the target, or of its group, in the measure
    short member = -1;  // index of the target in its group
    for (short i = 0; i < caret->GetMsgNum() && !target; ++i) {
        CKvMsg* m = caret->GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind == MsgKind::Beam) {
            if (m->GetMsgNum() == 0) {
                caret->RemoveMsgAt(i);
                --i;
                continue;
            }
            if (!voiceMatches(*m, nVoice)) continue;
            const std::vector<CKvMsg*> members = symbolsOf(*m);
            for (std::size_t k = 0; k < members.size(); ++k)
                if (members[k]->isNoteRestChord() && near(*members[k])) {
                    target = members[k];
                    group = m;
                    at = i;
                    member = static_cast<short>(k);
                    break;
                }
            continue;
        }
        if (m->isNoteRestChord() && voiceMatches(*m, nVoice) && near(*m)) {
            target = m;
            at = i;
        }
    }
    if (!target) return 0;

    // The snapshot replaces the measure by its copy: the target is found there at the same places.
    CKvMeas* live = measObjectBackup(*caret, 1, 1);
    if (live != caret) {
        m_pCurMeas = live;
        CKvMsg* top = live->GetMsg(at);
        group = group ? top : nullptr;
        target = group ? group->GetMsg(member) : top;
        if (!target) return 0;
    }
    const std::uint8_t voice = target->m_nVoice;
    cutLinks(*this, *live, *target);
    quorbel::forgetSymbol(*this, *target);
    if (group) {
        removeFrom(*group, *target, true);
        if (tidyBeamGroup(*live, *group) == GroupFate::Emptied) removeFrom(*live, *group, true);
    } else {
        removeFrom(*live, *target, true);
    }

    updateStartTime(*live, voice, false);
    for (CKvMsg* m : symbolsOf(*live))
        if (m->m_nVoice == voice) m->NoteSpaceOrder();
    CRect rc = live->GetRealMeasRect(0);
    if (CKvBlock* block = m_pCurBlock) rc.OffsetRect(block->m_rcBlock.left, block->m_rcBlock.top);
    if (CKvPage* page = m_pCurPage) {
        const CPoint origin = GetPageScreenPos(page).TopLeft();
        rc.OffsetRect(origin.x, origin.y);
    }
    rc.InflateRect(2 * m_nLineSpace, 4);
    m_rcRedraw = rc;
    m_bRedraw = 1;
    m_bChanged = 1;
    return 1;
}

namespace {

// The kinds the deletion before and after the caret removes.
bool removedBeside(const CKvMsg& m) {
    return m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Chord || m.m_nKind == MsgKind::ChordSymbol;
}

// The tuplet links, ties and slurs of what the deletion before or after the caret removes are cut first
// (their other ends are snapshotted), so that no note or rest keeps a link to a deleted one.
void cutTiesOf(CKvDoc& doc, CKvMsg& m) {
    if (m.m_nKind == MsgKind::Beam) {
        for (CKvMsg* member : symbolsOf(m)) cutTiesOf(doc, *member);
        return;
    }
    if (!m.isNoteRestChord()) return;
    doc.TupletMsgDelProc(&m);
    snapshotLinkedMeasures(doc, m);
    if (m.m_nKind == MsgKind::Chord) {
        for (CKvMsg* n : symbolsOf(m))
            if (isNoteOrRest(*n) && hasTieOrSlur(*n)) doc.TieSlurMsgDelProc(n);
    } else if (hasTieOrSlur(m)) {
        doc.TieSlurMsgDelProc(&m);
    }
}

// The voice's notes, chords and chord symbols of the measure on one side of x (before: x < caret x; else
// at or after it), members of beam groups included; a group left empty goes too.
void removeSide(CKvDoc& doc, CKvMeas& meas, int voice, bool before, short x, bool everything) {
    const auto onSide = [&](const CKvMsg& m) { return everything || (before ? m.m_nX < x : m.m_nX >= x); };
    for (std::uint32_t id : idsOf(meas)) {
        CKvMsg* m = childById(meas, id);
        if (!m || !voiceMatches(*m, voice)) continue;
        if (m->m_nKind == MsgKind::Beam) {
            for (CKvMsg* member : symbolsOf(*m))
                if (removedBeside(*member) && onSide(*member)) {
                    cutTiesOf(doc, *member);
                    forgetSymbol(doc, *member);
                    meas.DeleteMsg(member, 1);
                }
            if (childById(meas, id) && m->GetMsgNum() == 0) removeFrom(meas, *m, true);
            continue;
        }
        if (removedBeside(*m) && onSide(*m)) {
            cutTiesOf(doc, *m);
            forgetSymbol(doc, *m);
            meas.DeleteMsg(m, 1);
        }
    }
}

// The measures of the caret staff before (or after) the caret measure lose their notes, groups, chords and
// chord symbols in every voice.
void clearStaffSide(CKvDoc& doc, CKvMeas& caret, bool before) {
    CKvStaff* staff = caret.staff();
    const long at = caret.indexInStaff();
    if (!staff || at < 0) return;
    const long from = before ? 0 : at + 1;
    const long to = before ? at : staff->GetMeasNum();
    for (long i = from; i < to; ++i) {
        CKvMeas* meas = staff->GetMeas(i);
        if (!meas) continue;
        CKvMeas* live = snapshotOnce(doc, *meas);
        for (std::uint32_t id : idsOf(*live)) {
            CKvMsg* m = childById(*live, id);
            if (!m) continue;
            if (m->m_nKind == MsgKind::Beam || removedBeside(*m)) {
                cutTiesOf(doc, *m);
                forgetSymbol(doc, *m);
                removeFrom(*live, *m, true);
            }
        }
    }
}

int deleteBeside(CKvDoc& doc, short voice, int respace, bool before) {
    CKvMeas* caret = doc.m_pCurMeas;
    if (!caret) return 0;
    doc.ResetBackup();
    CKvMeas* live = snapshotOnce(doc, *caret);
    doc.m_pCurMeas = live;
    doc.m_pHitBeam = nullptr;
    doc.m_pHitChord = nullptr;
    removeSide(doc, *live, voice, before, doc.m_wCaretPos, false);
    if (respace) {
        live->NoteSpaceOrder(0, 1, 0, 1);
        const long index = live->indexInStaff();
        if (index >= 0) docSetNoteSpace(doc, index, index, 0, 0, 1);
    }
    clearStaffSide(doc, *doc.m_pCurMeas, before);
    doc.m_bChanged = 1;
    return 0;
}

}  // namespace

int CKvDoc::DeleteBeforeMsgOnCaret(short nVoice, int, int, int bRespace) {
    return deleteBeside(*this, nVoice, bRespace, true);
}

int CKvDoc::DeleteAfterMsgOnCaret(short nVoice, int, int, int bRespace) {
    return deleteBeside(*this, nVoice, bRespace, false);
}

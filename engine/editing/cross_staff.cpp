// Cross-staff notes: notes and rests of one staff drawn on the staff above or below while they stay in
// their own measure, voice, beam and time. A measure lists such symbols by id in its up and down lists;
// a listed symbol keeps its height on the other staff in y2 and its own-measure y as y2 shifted by the
// difference of the two measures' vertical positions (target minus own).
#include <algorithm>
#include <vector>

#include "engine/editing/deletion.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/meas_ops_links.h"
#include "engine/editing/pitch.h"
#include "engine/editing/tie_shape.h"
#include "engine/editing/undo_history.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

using namespace quorbel;

namespace {

constexpr std::uint16_t kCrossFlags = MsgFlag::CrossUp | MsgFlag::CrossDown;
constexpr int kVoiceDirection = 3;  // ChangeNoteDirection: the voice's stem-direction preference

bool listed(const std::vector<std::uint32_t>& list, std::uint32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

void clearCross(CKvMsg& m) { m.m_wFlags = static_cast<std::uint16_t>(m.m_wFlags & ~kCrossFlags); }

// The staff of a measure when the measure may hold cross-staff notes: a staff of the system's list that is
// not an ossia staff.
bool onSystemStaff(const CKvMeas& meas) {
    const CKvStaff* staff = meas.staff();
    return staff && staff->m_nObjType != ObjType::OssiaStaff && meas.GetStaffIndex() >= 0;
}

// Resolves the ids of a list, dropping those that no longer resolve.
std::vector<CKvMsg*> resolveList(CKvMeas& meas, std::vector<std::uint32_t>& list) {
    std::vector<CKvMsg*> out;
    if (!meas.m_pSystem) {
        list.clear();
        return out;
    }
    std::erase_if(list, [&](std::uint32_t id) {
        CKvMsg* m = meas.m_pSystem->GetMsgFromMap(id);
        if (m) out.push_back(m);
        return m == nullptr;
    });
    return out;
}

// Decision: the re-spelling flag that SetPosByUpDownStaff passes on is UpdateNoteKeySignature's first
// argument (simplify); the other re-spellings pass 0.
void respell(CKvMeas* meas, int simplify) {
    if (meas) meas->UpdateNoteKeySignature(simplify, 0, 1, 0);
}

}  // namespace

// ---- Symbol placement -------------------------------------------------------------------------------------

void CKvMsg::SetPosByUpDownStaff(int apply, int keepHeight) {
    if (!isNoteOrRest(*this)) return;
    CKvMeas* own = measureOfNote(*this);
    if (!own || !onSystemStaff(*own)) return;
    CKvMeas* target = own;
    if (m_wFlags & MsgFlag::CrossUp) target = own->GetUpMeas();
    else if (m_wFlags & MsgFlag::CrossDown) target = own->GetDownMeas();
    if (!target) return;
    const int shift = target->m_nTop - own->m_nTop;
    if (m_nKind == MsgKind::Rest) {
        if (target != own) {
            if (keepHeight) m_nY2 = m_nY;
            m_nY = platform::wrap16(m_nY2 + shift);
        } else {
            m_nY = m_nY2;
        }
        return;
    }
    // Decision: a note without a MIDI head has no key to place it by, and keeps its place.
    if (headSize() < kNoteHeadBytes) return;
    const int clef = clefAtX(*target, m_nX);
    CKvMsg scratch(target);
    scratch.m_nKind = MsgKind::Note;
    scratch.m_nX = m_nX;
    scratch.m_nY = m_nY;
    std::uint8_t accidental = accidentalCode(*this);
    if (accidental == Accidental::None) {
        short implied = 0;
        GetMidiKeyFromPosY(nullptr, &implied);
        accidental = static_cast<std::uint8_t>(implied);
    }
    setAccidentalCode(scratch, accidental);
    scratch.SetParamFromMidiKey(static_cast<short>(clef), GetMidiKey(), target->staff());
    if (!apply) return;
    if (target != own) {
        m_nX2 = m_nX;
        m_nY2 = scratch.m_nY;
        m_nY = platform::wrap16(m_nY2 + shift);
    } else {
        m_nY = scratch.m_nY;
    }
    setAccidentalCode(*this, accidentalCode(scratch));
    ChangeNoteDirection(kVoiceDirection, 0);
}

// ---- Measure lists ----------------------------------------------------------------------------------------

void CKvMeas::AddUpDownMsgArray(CKvMsg* pMsg) {
    if (!pMsg) return;
    if (pMsg->m_nKind == MsgKind::Beam || pMsg->m_nKind == MsgKind::Chord) {
        for (short i = 0; i < pMsg->GetMsgNum(); ++i) {
            CKvMsg* member = pMsg->GetMsg(i);
            if (!member) {
                --i;
                continue;
            }
            AddUpDownMsgArray(member);
        }
        return;
    }
    if (!isNoteOrRest(*pMsg)) return;
    const std::uint32_t id = pMsg->m_dwMsgID;
    if (listed(m_arrUpList, id) || listed(m_arrDownList, id)) return;
    if (pMsg->m_wFlags & MsgFlag::CrossUp) m_arrUpList.push_back(id);
    else if (pMsg->m_wFlags & MsgFlag::CrossDown) m_arrDownList.push_back(id);
}

void CKvMeas::DeleteUpDownMsgArray(CKvMsg* pMsg) {
    if (!pMsg) return;
    const std::uint32_t id = pMsg->m_dwMsgID;
    std::vector<std::uint32_t>* list = nullptr;
    CKvMeas* neighbour = nullptr;
    if (listed(m_arrUpList, id)) {
        list = &m_arrUpList;
        neighbour = GetUpMeas();
    } else if (listed(m_arrDownList, id)) {
        list = &m_arrDownList;
        neighbour = GetDownMeas();
    } else {
        return;
    }
    clearCross(*pMsg);
    std::erase(*list, id);
    pMsg->SetPosByUpDownStaff(1, 0);
    respell(this, 0);
    respell(neighbour, 0);
}

void CKvMeas::DeleteAllUpDownMsg(int up, int down) {
    const auto putBack = [&](std::vector<std::uint32_t>& list, CKvMeas* neighbour) {
        for (CKvMsg* m : resolveList(*this, list)) {
            clearCross(*m);
            m->SetPosByUpDownStaff(1, 0);
        }
        list.clear();
        respell(neighbour, 0);
        respell(this, 0);
    };
    if (up) putBack(m_arrUpList, GetUpMeas());
    if (down) putBack(m_arrDownList, GetDownMeas());
}

void CKvMeas::SetPosByUpDownStaff(int up, int down, int respellFlag) {
    const auto place = [&](std::vector<std::uint32_t>& list, CKvMeas* neighbour) {
        const std::vector<CKvMsg*> symbols = resolveList(*this, list);
        for (CKvMsg* m : symbols) m->SetPosByUpDownStaff(1, 0);
        if (!symbols.empty()) respell(neighbour, respellFlag);
    };
    if (up) place(m_arrUpList, GetUpMeas());
    if (down) place(m_arrDownList, GetDownMeas());
}

// ---- The commands -----------------------------------------------------------------------------------------

namespace {

bool isDrumStaff(const CKvMeas& meas) {
    const CKvStaff* staff = meas.staff();
    return staff && (staff->m_byStaffType == 2 || staff->m_byStaffType == 3);
}

// The live copy of a neighbour measure whose spelling the move changes, snapshotted in the open step first
// (the selection's snapshot copies a neighbour only when its column already held cross-staff notes). The
// column is not copied again: that would replace the measures whose symbols the move is walking.
CKvMeas* snapshotNeighbour(CKvDoc& doc, CKvMeas* meas) {
    if (!meas || !doc.IsReqBackup()) return meas;
    for (const auto& item : doc.m_arrBackupItem)
        if (item && (item->pBefore == static_cast<CKvMultiBackup*>(meas) ||
                     item->pAfter == static_cast<CKvMultiBackup*>(meas)))
            return meas->GetCurBackupObj();
    meas->ObjectBackup(1, 0);
    return meas->GetCurBackupObj();
}

// Moves the selected symbols of a voice (0: any) one staff up or down, or back to their own staff when
// they are drawn on the other side already.
void moveSelection(CKvDoc& doc, int voice, bool up) {
    doc.ResetBackup();
    if (!doc.SelMeasBackup(1)) return;
    CKvSystem* system = doc.mainSystem();
    if (!system) return;
    const std::uint16_t toward = up ? MsgFlag::CrossUp : MsgFlag::CrossDown;
    const std::uint16_t away = up ? MsgFlag::CrossDown : MsgFlag::CrossUp;
    const TieShape shape = tieShapeOf(doc.m_CtrlTool);
    std::vector<std::uint32_t> ids;
    for (CKvMsg* m : liveSelectedSymbols(doc)) ids.push_back(m->m_dwMsgID);
    std::vector<CKvMsg*> groups;
    CKvMeas* lastNeighbour = nullptr;
    for (std::uint32_t id : ids) {
        CKvMsg* m = system->GetMsgFromMap(id);
        if (!m || (voice != 0 && m->m_nVoice != voice)) continue;
        if (m->m_nKind == MsgKind::Beam || m->m_nKind == MsgKind::Chord) {
            groups.push_back(m);
            continue;
        }
        if (!isNoteOrRest(*m)) continue;
        const bool note = m->m_nKind == MsgKind::Note;
        CKvMeas* own = measureOfNote(*m);
        if (!own) continue;
        if (m->m_wFlags & away) {
            // Drawn on the other side: back to its own staff.
            snapshotNeighbour(doc, up ? own->GetDownMeas() : own->GetUpMeas());
            clearCross(*m);
            m->SetPosByUpDownStaff(1, 0);
            own->DeleteUpDownMsgArray(m);
            if (note) m->ChangeNoteDirection(kVoiceDirection, 0);
        } else if (!isDrumStaff(*own)) {
            CKvMeas* neighbour = snapshotNeighbour(doc, up ? own->GetUpMeas() : own->GetDownMeas());
            if (neighbour != lastNeighbour && lastNeighbour) respell(lastNeighbour, 0);
            if (!neighbour) continue;
            lastNeighbour = neighbour;
            if (!(m->m_wFlags & toward)) {
                m->m_wFlags = static_cast<std::uint16_t>(m->m_wFlags | toward);
                own->AddUpDownMsgArray(m);
                m->SetPosByUpDownStaff(1, note ? 0 : 1);
                if (note) m->ChangeNoteDirection(kVoiceDirection, 0);
            }
        }
        if (!note) continue;
        for (short i = 0; i < m->GetMsgNum(); ++i) {
            CKvMsg* child = m->GetMsg(i);
            if (!child) {
                --i;
                continue;
            }
            if (child->m_nKind == MsgKind::Slur)
                child->SlurPosOrder(shape.inset, shape.gap, shape.height, 1, 1, 1, 0, 0);
        }
    }
    for (CKvMsg* group : groups)
        if (system->GetMsgFromMap(group->m_dwMsgID) == group)
            group->ChangeNoteDirection(kVoiceDirection, 0);
    respell(lastNeighbour, 0);
    doc.m_bChanged = 1;
}

}  // namespace

void CKvDoc::SetMsgUpStaffView(int nVoice) { moveSelection(*this, nVoice, true); }
void CKvDoc::SetMsgDownStaffView(int nVoice) { moveSelection(*this, nVoice, false); }

// ---- What the model and the other rules ask ---------------------------------------------------------------

namespace quorbel {

void deleteAllUpDownMsg(CKvMeas& meas, int up, int down) { meas.DeleteAllUpDownMsg(up, down); }

void crossStaffPlace(CKvMsg& note) { note.SetPosByUpDownStaff(1, 0); }

void addUpDownMsgArray(CKvMeas& meas, CKvMsg& note, int up) {
    clearCross(note);
    note.m_wFlags = static_cast<std::uint16_t>(note.m_wFlags | (up ? MsgFlag::CrossUp : MsgFlag::CrossDown));
    meas.AddUpDownMsgArray(&note);
}

}  // namespace quorbel

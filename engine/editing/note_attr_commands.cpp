// Small commands that change one attribute of every selected note: its spelling, the side of its tie or
// slur, its marks, its size, the staff it is drawn on and its velocity. They find the notes through the
// selection's collection (GetSelMsgCount, GetSelNote) after the selected measures were snapshotted, so
// the collected symbols are the live copies.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/editing/deletion.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/editing/tie_shape.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

using namespace quorbel;

namespace {

constexpr int kMaxVelocity = 127;
constexpr int kSideAbove = 1;  // SlurPosOrder sides
constexpr int kSideBelow = 2;

// The collected symbols of the selection, in list order, each in a measure of the open step.
std::vector<CKvMsg*> collected(CKvDoc& doc) { return liveSelectedSymbols(doc); }

// A new undo step and a snapshot of the selected measures; false (nothing to change) when it fails.
bool openStep(CKvDoc& doc) {
    doc.ResetBackup();
    return doc.SelMeasBackup(1) != 0;
}

std::vector<CKvMsg*> childrenOf(CKvMsg& msg) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < msg.GetMsgNum(); ++i) {
        CKvMsg* child = msg.GetMsg(i);
        if (!child) {
            --i;
            continue;
        }
        out.push_back(child);
    }
    return out;
}

bool isTieOrSlur(const CKvMsg& m) { return m.m_nKind == MsgKind::Tie || m.m_nKind == MsgKind::Slur; }

// The tie or slur whose side a note's command changes: the first that starts at the note, else the child
// examined last when it is a tie or slur (for a note that ends a tie as its last child, that tie).
CKvMsg* tieOrSlurOf(CKvMsg& note) {
    const std::vector<CKvMsg*> children = childrenOf(note);
    for (CKvMsg* child : children)
        if (isTieOrSlur(*child) && child->m_dwLinkID == note.m_dwMsgID) return child;
    if (!children.empty() && isTieOrSlur(*children.back())) return children.back();
    return nullptr;
}

int signedWord(std::uint16_t w) { return platform::wrap16(w); }

}  // namespace

void CKvDoc::ChangeAccidental(int nVoice, short nMode) {
    if (!openStep(*this)) return;
    const std::vector<CKvMsg*> listed = collected(*this);
    for (CKvMsg* m : listed)
        if (m->m_nKind == MsgKind::Note && ofVoice(*m, nVoice)) m->ChangeOtherName(static_cast<unsigned char>(nMode));
    for (CKvMsg* m : listed)
        if (m->m_nKind == MsgKind::Chord && ofVoice(*m, nVoice)) m->ChordDotOrder();
    m_bChanged = 1;
}

void CKvDoc::SelNoteChangeTieSlurDir(short nVoice, int bAbove) {
    if (!openStep(*this)) return;
    const int gap = tieShapeOf(m_CtrlTool).gap;
    // A tie that ends at a selected note belongs to the measure of its start note, which joins the undo step
    // before the tie changes.
    std::vector<CKvMsg*> notes = collected(*this);
    bool linked = false;
    for (CKvMsg* m : notes)
        if (m->m_nKind == MsgKind::Note && hasTieOrSlur(*m)) linked = true;
    if (linked) {
        std::vector<std::uint32_t> ids;
        for (CKvMsg* m : notes) ids.push_back(m->m_dwMsgID);
        for (std::uint32_t id : ids)
            if (CKvMsg* m = mainSystem() ? mainSystem()->GetMsgFromMap(id) : nullptr; m && m->m_nKind == MsgKind::Note)
                snapshotLinkedMeasures(*this, *m);
        notes = collected(*this);
    }
    for (CKvMsg* m : notes) {
        if (m->m_nKind != MsgKind::Note || !ofVoice(*m, nVoice) || (m->m_wFlags & ~MsgFlag::TieStart) == 0) continue;
        CKvMsg* link = tieOrSlurOf(*m);
        if (!link) continue;
        const int height = std::abs(signedWord(link->m_wLayoutA));
        const int sign = bAbove ? -1 : 1;
        link->m_nY = link->m_nY2 = platform::wrap16(sign * gap);
        link->m_wLayoutA = link->m_wLayoutB = platform::wrapU16(sign * height);
    }
    m_bChanged = 1;
}

void CKvDoc::ChangeTieSlurDir(CKvMsg* pTieSlur) {
    if (!pTieSlur || !isTieOrSlur(*pTieSlur)) return;
    // Decision: the measure of the start note, which owns the tie, joins the open undo step (the Part opens
    // none) so that undo restores the shape.
    const auto* start = dynamic_cast<const CKvMsg*>(pTieSlur->m_pParent);
    if (CKvMeas* meas = start ? measureOfNote(*start) : nullptr) {
        CKvMeas* live = snapshotOnce(*this, *meas);
        if (live != meas) pTieSlur = live->GetNewPtr(pTieSlur);
        if (!pTieSlur) return;
    }
    // The shape sets the handle flag of the end note too, so its measure joins the step as well.
    CKvSystem* system = pTieSlur->m_pSystem;
    if (CKvMsg* end = system ? system->GetMsgFromMap(static_cast<std::uint32_t>(pTieSlur->m_nStem)) : nullptr)
        if (CKvMeas* meas = measureOfNote(*end)) snapshotOnce(*this, *meas);
    const TieShape shape = tieShapeOf(m_CtrlTool);
    const int side = signedWord(pTieSlur->m_wLayoutA) < 0 ? kSideBelow : kSideAbove;
    pTieSlur->SlurPosOrder(shape.inset, shape.gap, shape.height, 0, 1, 1, 0, side);
}

void CKvDoc::SelNoteDelNoteMark(short nVoice) {
    if (!openStep(*this)) return;
    const auto kept = [](std::uint8_t kind) {
        return kind == MsgKind::Tie || kind == MsgKind::Slur || kind == MsgKind::MeasTuplet || kind == MsgKind::Text ||
               kind == MsgKind::ChordSymbol;
    };
    for (CKvMsg* m : collected(*this)) {
        if ((m->m_nKind != MsgKind::Note && m->m_nKind != MsgKind::Rest) || !ofVoice(*m, nVoice)) continue;
        for (short i = 0; i < m->GetMsgNum(); ++i) {
            CKvMsg* child = m->GetMsg(i);
            if (!child) {
                --i;
                continue;
            }
            if (kept(child->m_nKind)) continue;
            m->RemoveMsgAt(i);
            --i;
        }
    }
    m_bChanged = 1;
}

void CKvDoc::SetNoteSize(short nVoice, short nSize) {
    if (!openStep(*this)) return;
    for (CKvMsg* m : collected(*this)) {
        if (m->m_nKind != MsgKind::Note || !ofVoice(*m, nVoice)) continue;
        m->m_wSize = static_cast<std::uint16_t>(nSize);
        m->MakeNoteCtrlPoint();
    }
    m_bChanged = 1;
}

// Only the flags change: the full move with its positions and lists is SetMsgUpStaffView.
void CKvDoc::ViewNoteByWhichStaff(short nVoice, int bUp) {
    if (!SelMeasBackup(1)) return;
    const std::uint16_t toward = bUp ? MsgFlag::CrossUp : MsgFlag::CrossDown;
    const std::uint16_t away = bUp ? MsgFlag::CrossDown : MsgFlag::CrossUp;
    for (CKvMsg* m : collected(*this)) {
        if (m->m_nKind != MsgKind::Note || !ofVoice(*m, nVoice)) continue;
        const bool back = (m->m_wFlags & away) != 0;
        m->m_wFlags = static_cast<std::uint16_t>(m->m_wFlags & ~(MsgFlag::CrossUp | MsgFlag::CrossDown));
        if (!back) m->m_wFlags = static_cast<std::uint16_t>(m->m_wFlags | toward);
    }
}

void CKvDoc::SetVelocitySelNote(int nVoice, short nA, short nB, short nMode) {
    if (!openStep(*this)) return;
    CKvSystem* system = mainSystem();
    const std::vector<CKvMsg*> listed = collected(*this);
    const auto limit = [](int v) { return std::clamp(v, 0, kMaxVelocity); };
    for (short s = 0; system && s < system->GetStaffNum(); ++s) {
        const CKvStaff* staff = system->GetStaff(s);
        std::vector<CKvMsg*> notes;
        for (CKvMsg* m : listed) {
            if (m->m_nKind != MsgKind::Note || !ofVoice(*m, nVoice)) continue;
            const CKvMeas* meas = measureOfNote(*m);
            if (meas && meas->staff() == staff) notes.push_back(m);
        }
        const int n = static_cast<int>(notes.size());
        for (int i = 0; i < n; ++i) {
            CKvMsg& note = *notes[static_cast<std::size_t>(i)];
            const int v = note.GetVelocity();
            int value = v;
            switch (nMode) {
            case 1: value = limit(nA); break;
            case 2: value = limit(nA) + (limit(nB) - limit(nA)) * i / n; break;
            case 3: value = limit(v * nA / 100); break;
            case 4: value = limit(v + nA); break;
            default: break;
            }
            if (value != v) note.SetVelocity(static_cast<unsigned char>(value));
        }
    }
    m_bChanged = 1;
}

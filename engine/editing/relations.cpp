// Relations between symbols that are recomputed on every query: a note's chord, a group's end notes and
// neighbours, rolled chords, and the repair of chords and beam groups after edits.
#include <cstdlib>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"

using namespace quorbel;

namespace {

constexpr std::size_t kLyricFlagByte = 12;  // a lyric head's byte that says the syllable is set

CKvMeas* parentMeasure(const CKvMsg& m) {
    return m.m_pParent && m.m_pParent->m_nObjType == ObjType::Measure ? static_cast<CKvMeas*>(m.m_pParent) : nullptr;
}

// The measure's iteration list with chords opened, resolved.
std::vector<CKvMsg*> iterated(CKvMeas& meas) {
    resetIteration(meas, 0, 1, 0, 0);
    std::vector<CKvMsg*> out;
    short index = 0;
    while (index < static_cast<short>(meas.m_arrIter.size()))
        if (CKvMsg* m = nextIterated(meas, index)) out.push_back(m);
    return out;
}

}  // namespace

CKvMsg* CKvMsg::GetChord() {
    if (m_nKind != MsgKind::Note && m_nKind != MsgKind::Rest) return nullptr;
    CKvMeas* meas = measureOfNote(*this);
    if (!meas) return nullptr;
    for (CKvMsg* m : symbolsOf(*meas)) {
        if (m->m_nKind == MsgKind::Chord && handleIndexOf(*m, *this) >= 0) return m;
        if (m->m_nKind == MsgKind::Beam)
            for (CKvMsg* member : symbolsOf(*m))
                if (member->m_nKind == MsgKind::Chord && handleIndexOf(*member, *this) >= 0) return member;
    }
    return nullptr;
}

int CKvMsg::IsNoneLyricChord(int verse) {
    if (m_nKind != MsgKind::Chord) return 1;
    for (CKvMsg* member : symbolsOf(*this)) {
        if (member->m_nKind != MsgKind::Note && member->m_nKind != MsgKind::Rest) continue;
        for (CKvMsg* child : symbolsOf(*member)) {
            if (child->m_nKind != MsgKind::Text || child->m_nY != verse) continue;
            const auto head = child->head();
            // A head too short to hold the flag byte is no syllable.
            if (head.size() > kLyricFlagByte && head[kLyricFlagByte] != 0) return 0;
        }
    }
    return 1;
}

void CKvMsg::UpdateChord() {
    if (m_nKind == MsgKind::Beam) {
        for (std::uint32_t id : idsOf(*this))
            if (CKvMsg* member = childById(*this, id); member && member->m_nKind == MsgKind::Chord) member->UpdateChord();
        CKvMeas* meas = parentMeasure(*this);
        // Leading rests leave the group; the list is read again after each removal.
        for (std::uint32_t id : idsOf(*this)) {
            CKvMsg* member = childById(*this, id);
            if (!member) continue;
            if (member->m_nKind != MsgKind::Rest) break;
            if (!meas) break;
            const short i = handleIndexOf(*this, *member);
            meas->AddMsg(member, 1);
            if (i >= 0) detachHandle(*this, i);
        }
        return;
    }
    if (m_nKind != MsgKind::Chord || m_arrHandle.empty()) return;
    CKvMsg* first = GetMsg(0);
    const std::uint16_t firstValue = first ? first->m_wType : m_wType;
    for (std::uint32_t id : idsOf(*this)) {
        CKvMsg* member = childById(*this, id);
        if (member && member->m_nKind == MsgKind::Rest) RemoveMsgAt(handleIndexOf(*this, *member));
    }
    if (GetMsgNum() > 0) return;
    m_nKind = MsgKind::Rest;
    m_wType = firstValue;
    m_nY = 0;
    UpdatePos(0);
    MakeMsgCtrlPoint();
}

void CKvMeas::UpdateChord() {
    for (std::uint32_t id : idsOf(*this))
        if (CKvMsg* m = childById(*this, id); m && (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam))
            m->UpdateChord();
}

int CKvMsg::ChordHasReverseNote() {
    if (m_nKind != MsgKind::Chord || GetMsgNum() < 2) return 0;
    const int half = lineSpaceOf(*this) / 2;
    const std::vector<CKvMsg*> members = symbolsOf(*this);
    for (std::size_t i = 1; i < members.size(); ++i)
        if (std::abs(members[i]->m_nY - members[i - 1]->m_nY) <= half) return 1;
    return 0;
}

CKvMsg* CKvMsg::GetLeftMsgOfBeam() {
    if (m_nKind != MsgKind::Beam) return nullptr;
    CKvMsg* best = nullptr;
    for (CKvMsg* m : symbolsOf(*this))
        if (m->m_nKind == MsgKind::Note && (!best || m->m_nX < best->m_nX)) best = m;
    return best;
}

CKvMsg* CKvMsg::GetRightMsgOfBeam() {
    if (m_nKind != MsgKind::Beam) return nullptr;
    CKvMsg* best = nullptr;
    for (CKvMsg* m : symbolsOf(*this))
        if (m->m_nKind == MsgKind::Note && m->m_nX > 0 && (!best || m->m_nX > best->m_nX)) best = m;
    return best;
}

CKvMsg* CKvMsg::GetLeftMsgInBeam() {
    CKvMeas* meas = parentMeasure(*this);
    CKvMsg* beam = meas ? meas->GetBeam(this) : nullptr;
    if (!beam) return nullptr;
    CKvMsg* found = nullptr;
    for (CKvMsg* m : symbolsOf(*beam))
        if ((m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Chord) && m->m_nX < m_nX) found = m;
    if (found && found->m_nKind == MsgKind::Chord) found = found->GetMsg(0);
    return found;
}

CKvMsg* CKvMsg::GetRightMsgInBeam() {
    CKvMeas* meas = parentMeasure(*this);
    CKvMsg* beam = meas ? meas->GetBeam(this) : nullptr;
    if (!beam) return nullptr;
    const std::vector<CKvMsg*> members = symbolsOf(*beam);
    CKvMsg* found = nullptr;
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        if (((*it)->m_nKind == MsgKind::Note || (*it)->m_nKind == MsgKind::Chord) && (*it)->m_nX > m_nX) found = *it;
    if (found && found->m_nKind == MsgKind::Chord) found = found->GetMsg(0);
    return found;
}

int CKvMsg::IsArpegiate() {
    if (m_nKind != MsgKind::Note) return 0;
    CKvMeas* meas = measureOfNote(*this);
    if (!meas) return 0;
    const CKvMsg* roll = nullptr;
    int column = -1;
    bool searching = false;
    bool arpeggiated = false;
    for (CKvMsg* m : iterated(*meas)) {
        if (m->m_nKind == MsgKind::RolledChord) {
            roll = m;
            searching = true;
            column = -1;
            continue;
        }
        if (m->m_nKind != MsgKind::Note || !roll) continue;
        if (searching && m->m_nX > roll->m_nX) {
            column = m->m_nX;
            searching = false;
        }
        if (m == this)
            arpeggiated = column == m_nX && m_nY > roll->m_nY && m_nY < roll->m_nY + roll->m_nY2;
    }
    return arpeggiated ? 1 : 0;
}

int CKvMsg::IsValidNote() {
    if (m_nKind != MsgKind::Note) return 1;
    CKvMeas* meas = measureOfNote(*this);
    if (!meas) return 0;
    for (CKvMsg* m : iterated(*meas))
        if (m == this) return 1;
    return 0;
}

// Relations between symbols that are recomputed on every query: a note's chord, a group's end notes and
// neighbours, rolled chords, and the repair of chords and beam groups after edits.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"

using namespace quorbel;

namespace {

// Answers questions about how symbols belong together by walking the measure, chord and beam lists
// anew on each call, so no stored result has to be kept in step with edits. The UpdateChord
// methods are the exception: they change the lists, taking rests out of chords and leading rests
// out of beams. For octave lines and hairpins, farEndMeasure finds where the line ends, the
// end-note getters pick a note from there, and Is8vaMsg and IsCrescendoMsg compare those notes
// with the one asking, for the lines of its block.
constexpr std::size_t kLyricFlagByte = 12;  // a lyric head's byte that says the syllable is set

CKvMeas* parentMeasure(const CKvMsg& m) {
    return m.m_pParent && m.m_pParent->m_nObjType == ObjType::Measure ? static_cast<CKvMeas*>(m.m_pParent) : nullptr;
}

// The measure's iteration list with chords opened, resolved.
std::vector<CKvMsg*> iterated(CKvMeas& meas) {
    // The walk runs on the measure's own m_arrIter, which callers share. Copying the pointers out
    // lets them loop over the result without depending on that list.
    resetIteration(meas, 0, 1, 0, 0);
    std::vector<CKvMsg*> out;
    short index = 0;
    while (index < static_cast<short>(meas.m_arrIter.size()))
        if (CKvMsg* m = nextIterated(meas, index)) out.push_back(m);
    return out;
}

}  // namespace

// Looks through chords listed directly in the measure and those one level down inside beams.
// Membership is decided by the chord's handles, not by the note's parent pointer.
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

// Returns 0 as soon as one note or rest of the chord has a set syllable for the verse. On these
// texts m_nY is compared with the verse number.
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
        // Chords are repaired first because one that held nothing but rests turns into a rest
        // itself, and the loop below can then move it out of the group.
        for (std::uint32_t id : idsOf(*this))
            if (CKvMsg* member = childById(*this, id); member && member->m_nKind == MsgKind::Chord) member->UpdateChord();
        CKvMeas* meas = parentMeasure(*this);
        // Leading rests leave the group; the list is read again after each removal.
        for (std::uint32_t id : idsOf(*this)) {
            CKvMsg* member = childById(*this, id);
            if (!member) continue;
            // The first member that is not a rest ends the loop: from rest, note, rest only the
            // first rest leaves.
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
    // The value is read before the removals, since the first member may be among the rests removed
    // and an emptied chord still needs it.
    const std::uint16_t firstValue = first ? first->m_wType : m_wType;
    for (std::uint32_t id : idsOf(*this)) {
        CKvMsg* member = childById(*this, id);
        // The index is looked up for each removal because the list shifts: in rest, note, rest,
        // taking out index 0 moves the last rest from 2 to 1.
        if (member && member->m_nKind == MsgKind::Rest) RemoveMsgAt(handleIndexOf(*this, *member));
    }
    if (GetMsgNum() > 0) return;
    // The emptied chord becomes a rest in place, so the object and the handles that refer to it
    // remain.
    m_nKind = MsgKind::Rest;
    m_wType = firstValue;
    m_nY = 0;
    UpdatePos(0);
    MakeMsgCtrlPoint();
}

void CKvMeas::UpdateChord() {
    // Goes by id because a beam's update can add its leading rests to this same measure during the
    // loop.
    for (std::uint32_t id : idsOf(*this))
        if (CKvMsg* m = childById(*this, id); m && (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam))
            m->UpdateChord();
}

int CKvMsg::ChordHasReverseNote() {
    if (m_nKind != MsgKind::Chord || GetMsgNum() < 2) return 0;
    const int half = lineSpaceOf(*this) / 2;
    const std::vector<CKvMsg*> members = symbolsOf(*this);
    // Compares neighbours in list order, so a close pair with another member listed between them
    // is not found. With a line space of 10 the limit is 5: heights 20 and 25 count, 20 and 30 do
    // not.
    for (std::size_t i = 1; i < members.size(); ++i)
        if (std::abs(members[i]->m_nY - members[i - 1]->m_nY) <= half) return 1;
    return 0;
}

// Chords in the group are passed over, so a beam made up of chords alone gives null.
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
    // Later matches replace earlier ones, so the last listed member left of this symbol wins. With
    // members at 10, 40 and 70, asking from 70 gives 40. A chord is answered by its first member.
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
    // The reverse walk leaves the earliest listed member to the right as the result: asking from
    // 10 among 10, 40 and 70 finds 70, then 40.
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
        // The first note right of the rolled chord fixes the column; later notes belong to the
        // roll only if they share that x. A further rolled chord starts the search again.
        if (searching && m->m_nX > roll->m_nX) {
            column = m->m_nX;
            searching = false;
        }
        // Both limits are exclusive, and m_nY2 acts as a height here: a roll at 10 with m_nY2 40
        // takes in a note at 30 but not one at 50.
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

// ---- lines acting on notes ---------------------------------------------------------------------------------

namespace {

enum class FarEnd { OctaveLine, Hairpin };

// The measure a line's far end lies in and the end's x there; the line's own measure with its own end when
// the document does not know. An octave line keeps its length in m_nX2 (unsigned), a hairpin in its signed
// value word; both in block units.
CKvMeas* farEndMeasure(CKvMsg& line, FarEnd kind, short& endX) {
    CKvMeas* own = parentMeasure(line);
    if (!own) return nullptr;
    CKvDoc* doc = line.m_pSystem ? line.m_pSystem->m_pDoc : nullptr;
    long index = -1;
    if (doc) index = kind == FarEnd::OctaveLine ? docMeasActedBy8va(*doc, line, endX) : docMeasActedByCrescendo(*doc, line, endX);
    if (index >= 0)
        if (CKvStaff* staff = own->staff())
            if (CKvMeas* meas = staff->GetMeas(index)) return meas;
    // The signed reading lets a hairpin run leftwards: a value word of 0xFFEC is -20, which puts
    // the far end 20 units left of its start.
    const int length = kind == FarEnd::Hairpin ? static_cast<std::int16_t>(line.m_wValue)
                                               : static_cast<std::uint16_t>(line.m_nX2);
    // The length is in block units, so it is added to the absolute x and the sum is converted back
    // to the measure's own x.
    endX = own->AbsXToMeasX(static_cast<short>(own->MeasXToAbsX(line.m_nX, line.m_nKind) + length), 0);
    return own;
}

// The notes of a measure in walk order.
std::vector<CKvMsg*> notesOf(CKvMeas& meas) {
    std::vector<CKvMsg*> out;
    for (CKvMsg* m : iterated(meas))
        if (m->m_nKind == MsgKind::Note) out.push_back(m);
    return out;
}

CKvMsg* firstNoteFrom(CKvMeas& meas, int x) {
    for (CKvMsg* n : notesOf(meas))
        if (n->m_nX >= x) return n;
    return nullptr;
}

// The last note not beyond endX; the walk stops at the first symbol beyond it once a note was seen. The line
// asking is not a boundary of its own span.
CKvMsg* lastNoteUpTo(CKvMeas& meas, int endX, const CKvMsg& line) {
    CKvMsg* last = nullptr;
    for (CKvMsg* m : iterated(meas)) {
        if (m == &line) continue;
        // With endX 50 and symbols note 40, rest 60, note 45, the walk stops at the rest and the
        // answer is the note at 40.
        if (m->m_nX > endX && last) break;
        if (m->m_nKind == MsgKind::Note && m->m_nX <= endX) last = m;
    }
    return last;
}

}  // namespace

CKvMsg* CKvMsg::GetLeftMsgOf8va() {
    CKvMeas* meas = m_nKind == MsgKind::OctaveLine ? parentMeasure(*this) : nullptr;
    return meas ? firstNoteFrom(*meas, m_nX) : nullptr;
}

CKvMsg* CKvMsg::GetRightMsgOf8va() {
    if (m_nKind != MsgKind::OctaveLine || !parentMeasure(*this) || !parentMeasure(*this)->staff()) return nullptr;
    short endX = 0;
    CKvMeas* meas = farEndMeasure(*this, FarEnd::OctaveLine, endX);
    return meas ? lastNoteUpTo(*meas, endX, *this) : nullptr;
}

CKvMsg* CKvMsg::GetLeftMsgOfCrescendo() {
    if (m_nKind != MsgKind::Hairpin) return nullptr;
    CKvMeas* own = parentMeasure(*this);
    if (!own) return nullptr;
    // A positive length means the hairpin's own x is its left end. Otherwise the far end is the
    // left one; a length of zero takes that path here and in GetRightMsgOfCrescendo as well.
    if (static_cast<std::int16_t>(m_wValue) >= 1) return firstNoteFrom(*own, m_nX);
    short endX = 0;
    CKvMeas* meas = farEndMeasure(*this, FarEnd::Hairpin, endX);
    if (!meas) return nullptr;
    CKvMsg* last = nullptr;
    for (CKvMsg* m : iterated(*meas)) {
        if (m == this) continue;  // a decrescendo lies beyond its own left end
        if (m->m_nX > endX) return last;
        if (m->m_nKind == MsgKind::Note) last = m;
    }
    return nullptr;  // nothing lies beyond the end: a hairpin after the last note starts at none
}

CKvMsg* CKvMsg::GetRightMsgOfCrescendo() {
    if (m_nKind != MsgKind::Hairpin) return nullptr;
    CKvMeas* own = parentMeasure(*this);
    if (!own) return nullptr;
    if (static_cast<std::int16_t>(m_wValue) >= 0) {
        short endX = 0;
        CKvMeas* meas = farEndMeasure(*this, FarEnd::Hairpin, endX);
        return meas ? lastNoteUpTo(*meas, endX, *this) : nullptr;
    }
    CKvMsg* before = nullptr;
    for (CKvMsg* n : notesOf(*own)) {
        // With the hairpin at 50, notes at 20, 40 and 70 give 40. If the first note is already at
        // or beyond 50, that note is returned instead.
        if (n->m_nX < m_nX) before = n;
        else if (!before) return n;
        else break;
    }
    return before;
}

namespace {

// The kind-k symbols of the measures of a note's block on its staff, in order; false without a block.
bool blockLines(CKvMsg& note, std::uint8_t kind, std::vector<CKvMsg*>& out) {
    CKvMeas* meas = measureOfNote(note);
    CKvStaff* staff = meas ? meas->staff() : nullptr;
    CKvDoc* doc = note.m_pSystem ? note.m_pSystem->m_pDoc : nullptr;
    if (!staff || !doc) return false;
    CKvBlock* block = doc->GetBlockByMeas(meas);
    if (!block) return false;
    // A block with first measure 4 and three measures covers 4, 5 and 6. Lines held by measures of
    // an earlier block are not collected, even if they reach into this one.
    for (int i = 0; i < block->m_nMeasNum; ++i)
        if (CKvMeas* m = staff->GetMeas(block->m_nFirstMeas + i))
            for (CKvMsg* s : symbolsOf(*m))
                if (s->m_nKind == kind) out.push_back(s);
    return true;
}

}  // namespace

// The flags are written only once the block's lines could be read, and a line pointer only
// together with its flag, so callers must not read them after an early 0. If several lines match,
// the last one stays.
int CKvMsg::Is8vaMsg(int& isType1, int& isStart, int& isEnd, CKvMsg*& startLine, CKvMsg*& endLine) {
    if (m_nKind != MsgKind::Note) return 0;
    std::vector<CKvMsg*> lines;
    if (!blockLines(*this, MsgKind::OctaveLine, lines)) return 0;
    isType1 = isStart = isEnd = 0;
    for (CKvMsg* line : lines) {
        isType1 = line->m_wType == 1 ? 1 : 0;
        if (line->GetLeftMsgOf8va() == this && line->m_wStyle == 0) {
            isStart = 1;
            startLine = line;
        }
        if (line->GetRightMsgOf8va() == this) {
            isEnd = 1;
            endLine = line;
        }
    }
    return isStart || isEnd ? 1 : 0;
}

int CKvMsg::IsCrescendoMsg(int& isCresc, int& isStart, int& isEnd, CKvMsg*& startHairpin, CKvMsg*& endHairpin) {
    if (m_nKind != MsgKind::Note) return 0;
    std::vector<CKvMsg*> hairpins;
    if (!blockLines(*this, MsgKind::Hairpin, hairpins)) return 0;
    isCresc = isStart = isEnd = 0;
    for (CKvMsg* h : hairpins) {
        isCresc = static_cast<std::int16_t>(h->m_wValue) > 0 ? 1 : 0;
        if (h->GetLeftMsgOfCrescendo() == this) {
            isStart = 1;
            startHairpin = h;
        }
        if (h->GetRightMsgOfCrescendo() == this) {
            isEnd = 1;
            endHairpin = h;
        }
    }
    return isStart || isEnd ? 1 : 0;
}

short CKvMsg::GetAlpegioInfo() {
    if (m_nKind != MsgKind::RolledChord) return 0;
    CKvMeas* meas = parentMeasure(*this);
    CKvStaff* staff = meas ? meas->staff() : nullptr;
    CKvDoc* doc = m_pSystem ? m_pSystem->m_pDoc : nullptr;
    if (!staff || !doc) return 0;
    CKvBlock* block = doc->GetBlockByMeas(meas);
    if (!block) return 0;
    if (block->GetStaffNum() == 0) return 1;
    const long index = meas->indexInStaff();
    // With the measure top at 100, m_nY 10 and m_nY2 150, the bottom is 250. At a line space of 10
    // a staff with its top at 200 is reached (190), one at 300 is not (290), so the count is 2.
    const int bottom = meas->m_nTop + std::max(m_nY, m_nY2);
    const int sp = lineSpaceOf(*this);
    short count = 0;
    for (short r = 0; r < block->GetStaffNum(); ++r) {
        CKvStaff* row = block->GetStaff(r);
        // Rows before the symbol's own staff are skipped, and if that staff is not among the rows
        // the result stays 0.
        if (count == 0) {
            if (row == staff) count = 1;
            continue;
        }
        CKvMeas* below = row ? row->GetMeas(index) : nullptr;
        if (!below || below->m_nTop - sp > bottom) break;
        ++count;
    }
    return count;
}

// Tremolos: a kind-35 symbol of a measure joins the two notes of a voice whose x are its x and x2; the
// notes carry flag 0x1000 (first) and 0x2000 (second). The symbol's y and y2 are the ends of its bar.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/editing/measure_rules.h"
#include "engine/editing/meas_ops_links.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"

using namespace quorbel;

namespace {

// Mask of both end marks; a note carrying either bit counts as a tremolo note.
constexpr std::uint16_t kTremoloFlags = MsgFlag::TremoloStart | MsgFlag::TremoloEnd;

void clearTremoloFlags(CKvMsg& n) { n.m_wFlags = static_cast<std::uint16_t>(n.m_wFlags & ~kTremoloFlags); }

// The voice's notes of a measure in x order, chord and beam members included.
std::vector<CKvMsg*> voiceNotes(CKvMeas& meas, std::uint8_t voice) {
    std::vector<CKvMsg*> out;
    auto add = [&](CKvMsg& n) {
        // The voice is tested on the note itself, not on the chord or beam around it; rests are
        // left out.
        if (n.m_nKind == MsgKind::Note && n.m_nVoice == voice) out.push_back(&n);
    };
    for (CKvMsg* m : symbolsOf(meas)) {
        if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam) {
            for (CKvMsg* member : symbolsOf(*m)) {
                if (member->m_nKind == MsgKind::Chord)
                    for (CKvMsg* n : symbolsOf(*member)) add(*n);
                else
                    add(*member);
            }
        } else {
            add(*m);
        }
    }
    // Stable, so chord notes sharing one x keep their order. SetTremolo relies on the sorting to
    // stop early.
    std::stable_sort(out.begin(), out.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
    return out;
}

}  // namespace

int CKvMsg::IsTremoloNote() const { return m_nKind == MsgKind::Note && (m_wFlags & kTremoloFlags) ? 1 : 0; }

// No id links note and symbol: the match is by voice and exact x, the start note against m_nX and
// the end note against m_nX2. A note moved without its symbol is therefore no longer found.
CKvMsg* CKvMsg::GetTremolo() {
    if (m_nKind != MsgKind::Note || !(m_wFlags & kTremoloFlags)) return nullptr;
    CKvMeas* meas = measureOfNote(*this);
    if (!meas) return nullptr;
    const bool first = (m_wFlags & MsgFlag::TremoloStart) != 0;
    for (CKvMsg* m : symbolsOf(*meas))
        if (m->m_nKind == MsgKind::Tremolo && m->m_nVoice == m_nVoice && (first ? m->m_nX : m->m_nX2) == m_nX)
            return m;
    return nullptr;
}

// Joins this note to the next symbol of its voice. The note's m_wType must be below type + 3: with
// type 1, a note of 4 or more is left alone.
void CKvMsg::BindByTremolo(int type) {
    if (m_nKind != MsgKind::Note || m_wType >= type + 3) return;
    CKvMeas* meas = measureOfNote(*this);
    if (!meas) return;
    // The search starts one unit to the right, past this note and the chord members that share its
    // x.
    CKvMsg* partner = meas->GetNearestRightOfX(m_nVoice, static_cast<short>(m_nX + 1), 0, 1);
    if (partner && partner->m_nKind == MsgKind::Chord) {
        // A chord answers with its highest note (the smallest y).
        CKvMsg* top = nullptr;
        for (CKvMsg* n : symbolsOf(*partner))
            if (n->m_nKind == MsgKind::Note && (!top || n->m_nY < top->m_nY)) top = n;
        partner = top;
    }
    // Both ends need the same m_wType, and a rest cannot be an end. Nothing has been changed up to
    // this point.
    if (!partner || partner->m_nKind == MsgKind::Rest || partner->m_wType != m_wType) return;
    setFlagToNotes(*meas, m_nX, m_nVoice, MsgFlag::TremoloStart);
    setFlagToNotes(*meas, partner->m_nX, m_nVoice, MsgFlag::TremoloEnd);
    CKvMsg* tremolo = nullptr;
    try {
        tremolo = new CKvMsg();
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return;
    }
    tremolo->m_nKind = MsgKind::Tremolo;
    tremolo->m_wStyle = static_cast<std::uint16_t>(type);
    tremolo->m_nX = m_nX;
    tremolo->m_nX2 = partner->m_nX;
    tremolo->m_nVoice = m_nVoice;
    // Until AddMsg returns 1 the symbol still belongs to this method, which must free it.
    if (meas->AddMsg(tremolo, 1) != 1) {
        freeSymbol(tremolo);
        return;
    }
    tremolo->SetTremoloPosY2Default(this, partner);
    meas->SetTremolo(m_nVoice, m_nX, partner->m_nX);
}

void CKvMsg::SetTremoloPosY2Default(CKvMsg* left, CKvMsg* right) {
    if (!left || !right) return;
    // Opposite stem signs give a negative product; the 64-bit factor keeps it from overflowing.
    // The left note's direction then wins for both.
    if (static_cast<std::int64_t>(left->m_nStem) * right->m_nStem < 0) {
        const bool down = left->m_nStem >= 0;
        if (CKvMeas* ml = measureOfNote(*left)) ml->SetNoteDir(left->m_nVoice, left->m_nX, down ? 0 : 1);
        if (CKvMeas* mr = measureOfNote(*right)) mr->SetNoteDir(right->m_nVoice, right->m_nX, down ? 0 : 1);
    }
    // The stems are read only now, since SetNoteDir above may have changed them.
    int s1 = left->m_nStem, s2 = right->m_nStem;
    // For m_wType 2 or less the stems count as zero and the bar is placed from the note heads.
    if (std::max(static_cast<int>(static_cast<std::int16_t>(left->m_wType)) - 1, 0) < 2) s1 = s2 = 0;
    const int y1 = left->m_nY, y2 = right->m_nY;
    // The bar follows the slope between the notes, but by one line space at most.
    const int d = std::min(std::abs(y1 - y2), lineSpaceOf(*left));
    const int e1 = y1 + s1, e2 = y2 + s2;
    int a = 0, b = 0;
    // With stems up, the bar hangs from the stem end of the higher note, the one with the smaller
    // y. For y 20 and 50, both stems -30 and a line space of 10, the ends are -10 and 0.
    if (s1 < 0) {
        if (y1 <= y2) a = e1, b = e1 + d;
        else a = e2 + d, b = e2;
    } else {
        // With stems down, or none, the lower note anchors it: y 20 and 50 with stems of 30 give
        // 70 and 80.
        if (y1 < y2) a = e2 - d, b = e2;
        else a = e1, b = e1 - d;
    }
    m_nY = static_cast<std::int16_t>(a);
    m_nY2 = static_cast<std::int16_t>(b);
}

void CKvMsg::RemoveTremolo() {
    if (!IsTremoloNote()) return;
    CKvMeas* meas = measureOfNote(*this);
    CKvMsg* tremolo = GetTremolo();
    // Marks whose symbol cannot be found are cleared from this note alone.
    if (!meas || !tremolo) {
        clearTremoloFlags(*this);
        return;
    }
    // The symbol's voice and x range are needed to clear the notes, so it is deleted last.
    meas->RemoveTremolo(tremolo->m_nVoice, tremolo->m_nX, tremolo->m_nX2);
    measDeleteMsg(*meas, tremolo, 1);
}

void CKvMeas::SetTremolo(unsigned char voice, int x1, int x2) {
    for (CKvMsg* n : voiceNotes(*this, voice)) {
        if (n->m_nX > x2) break;
        if (n->m_nX < x1) continue;
        // Setting one mark clears the other, so a note that ended an earlier tremolo can start
        // this one.
        if (n->m_nX == x1) n->m_wFlags = static_cast<std::uint16_t>((n->m_wFlags | MsgFlag::TremoloStart) & ~MsgFlag::TremoloEnd);
        if (n->m_nX == x2) n->m_wFlags = static_cast<std::uint16_t>((n->m_wFlags | MsgFlag::TremoloEnd) & ~MsgFlag::TremoloStart);
    }
}

// The ends may come in either order, and notes between them are cleared as well.
void CKvMeas::RemoveTremolo(unsigned char voice, int a, int b) {
    const int lo = std::min(a, b), hi = std::max(a, b);
    for (CKvMsg* n : voiceNotes(*this, voice))
        if (n->m_nX >= lo && n->m_nX <= hi) clearTremoloFlags(*n);
}

// Checks both ways: a symbol without its marked notes is deleted, and a marked note without a
// symbol loses its marks.
void CKvMeas::UpdateTremolo() {
    // By id, and each child looked up again: a removal changes the list under the walk.
    for (std::uint32_t id : idsOf(*this)) {
        CKvMsg* m = childById(*this, id);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Tremolo) {
            // Both searches start just past the symbol's start: the left one should meet the start
            // note, the right one the end note.
            CKvMsg* first = GetNearestLeftOfX(m->m_nVoice, static_cast<short>(m->m_nX + 1), 1, 1);
            CKvMsg* second = GetNearestRightOfX(m->m_nVoice, static_cast<short>(m->m_nX + 1), 1, 1);
            const bool holds = m->m_nX < m->m_nX2 && first && (first->m_wFlags & MsgFlag::TremoloStart) && second &&
                               (second->m_wFlags & MsgFlag::TremoloEnd);
            if (!holds) {
                RemoveTremolo(m->m_nVoice, m->m_nX, m->m_nX2);
                measDeleteMsg(*this, m, 1);
            }
            continue;
        }
        std::vector<CKvMsg*> notes;
        if (m->m_nKind == MsgKind::Note) notes.push_back(m);
        else if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam)
            for (CKvMsg* member : symbolsOf(*m)) {
                if (member->m_nKind == MsgKind::Chord)
                    for (CKvMsg* n : symbolsOf(*member)) notes.push_back(n);
                else
                    notes.push_back(member);
            }
        for (CKvMsg* n : notes)
            if (n->IsTremoloNote() && !n->GetTremolo()) clearTremoloFlags(*n);
    }
}

namespace quorbel {

// Either note of the pair may be passed, as GetTremolo finds the symbol from both ends; without a
// symbol nothing happens.
void setTremoloPosY2Default(CKvMsg& note, CKvMsg* left, CKvMsg* right) {
    if (CKvMsg* tremolo = note.GetTremolo()) tremolo->SetTremoloPosY2Default(left, right);
}

}  // namespace quorbel

// Stem lengths and directions, beam slopes, sub-beam marks, chord member order and the direction
// operations over a measure.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/meas_ops_links.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "platform/core/rounding.h"

namespace quorbel {

// Returns a copy of the member list, so callers can loop over it while directions or order change.
// When GetMsg gives null the same index is tried again, so that a symbol moving into the slot is
// not skipped. The loop therefore relies on GetMsg shrinking the list in that case; otherwise it
// would not advance.
std::vector<CKvMsg*> symbolsOf(CKvObject& container) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < container.GetMsgNum(); ++i) {
        CKvMsg* m = container.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        out.push_back(m);
    }
    return out;
}

// Ids can be looked up again through childById after an edit, where a kept pointer might name a
// symbol that is gone.
std::vector<std::uint32_t> idsOf(CKvObject& container) {
    std::vector<std::uint32_t> out;
    for (CKvMsg* m : symbolsOf(container)) out.push_back(m->m_dwMsgID);
    return out;
}

// The system's map covers more than one container, so the id must first be found among this
// container's own handles. An id of 0 counts as no symbol.
CKvMsg* childById(CKvObject& container, std::uint32_t id) {
    if (id == 0 || !container.m_pSystem) return nullptr;
    for (const tagKvHANDLE& h : container.m_arrHandle)
        if (h.id == id) return container.m_pSystem->GetMsgFromMap(id);
    return nullptr;
}

// Without a staff the type is 1, which ChangeNoteDirection treats as an ordinary staff; only types
// 3 and 4 have their own rules there.
int staffTypeOf(const CKvMeas& meas) {
    const CKvStaff* staff = meas.staff();
    return staff ? staff->m_byStaffType : 1;
}

int staffTypeOf(const CKvMsg& msg) {
    const CKvMeas* meas = measureOfNote(msg);
    return meas ? staffTypeOf(*meas) : 1;
}

// Gives -1 when the symbol is not a member. Id 0 never matches, so a symbol without an id is not
// confused with an empty handle.
short handleIndexOf(CKvObject& container, const CKvMsg& msg) {
    for (std::size_t i = 0; i < container.m_arrHandle.size(); ++i)
        if (msg.m_dwMsgID != 0 && container.m_arrHandle[i].id == msg.m_dwMsgID) return static_cast<short>(i);
    return -1;
}

// A symbol that the map holds under its own id leaves through the map, and any other is deleted
// here. Comparing the pointer as well as the id keeps an unregistered symbol from removing the
// entry of another one with the same id.
void freeSymbol(CKvMsg* msg) {
    if (!msg) return;
    if (CKvSystem* system = msg->m_pSystem; system && msg->m_dwMsgID != 0 && system->GetMsgFromMap(msg->m_dwMsgID) == msg)
        system->RemoveMsgFromMap(msg->m_dwMsgID);
    else
        delete msg;
}

// Only the low four bits count, and values above 2 fall back to 0 (automatic). An option of 3 thus
// becomes 0, so mode 3 of ChangeNoteDirection always resolves to one of its three real modes.
int voiceStemOption(int voice) {
    const int option = voiceDirection(voice) & 15;
    return option <= 2 ? option : 0;
}

// 240 stands in when there is no system. The floor of 1 keeps a zero time base from reaching the
// tick arithmetic.
int ticksPerQuarter(const CKvObject& object) {
    const CKvSystem* system = object.m_pSystem;
    const int tpq = system ? static_cast<int>(system->m_nTimeBase) : 240;
    return std::max(tpq, 1);
}

namespace {

int halfSpace(const CKvObject& o) { return lineSpaceOf(o) >> 1; }

// Notes of a chord (members that are notes), in member order.
std::vector<CKvMsg*> chordNotes(CKvMsg& chord) {
    std::vector<CKvMsg*> out = symbolsOf(chord);
    std::erase_if(out, [](const CKvMsg* m) { return m->m_nKind != MsgKind::Note; });
    return out;
}

// The distance of a y from the middle line as the beam rule measures it.
int middleDistance(int y, int h) { return platform::wrap16(y >= 0 ? y + 4 * h : std::abs(y) - 4 * h); }

// The three break marks exclude each other: MakeSubBeam clears the whole set before it sets one.
constexpr std::uint16_t kSubBeamBreaks = 0x0100 | 0x0800 | 0x8000;

}  // namespace

}  // namespace quorbel

using namespace quorbel;

// Negative stems point up and positive ones down. Mode 0 chooses the sign itself; modes 1 and 2
// mainly settle the length, and ChangeNoteDirection sets the sign afterwards. Any other mode
// leaves the stem as it was.
void CKvMsg::CalcNoteHeight(short mode) {
    if (m_nKind != MsgKind::Note) return;
    const int sp = lineSpaceOf(*this);
    const int h = sp >> 1;
    const int L = defaultStemLength(*this);
    const bool cross = (m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown)) != 0;
    const int y = cross ? m_nY2 : m_nY;
    // A note far from the staff gets a stem long enough to reach the middle line at y = -2 * sp.
    // With sp = 8 and a default length of 28, a note at y = 16 gets 32, and 16 - 32 = -16 is the
    // middle line. Nearer notes keep the default length.
    const int n = y >= 0 ? std::max(std::abs(L), y + 2 * sp) : std::max(std::abs(L), std::abs(y) - 2 * sp);
    switch (mode) {
    case 0: m_nStem = y > -4 * h ? -n : n; break;
    case 1: m_nStem = y > 0 ? n : L; break;
    case 2: m_nStem = y < 0 ? std::abs(n) : L; break;
    default: break;
    }
}

// Mode 0 is automatic, 1 is up, 2 is down and 3 takes the voice's option. A beam passes the work
// to BeamDirection, and a chord passes it to its notes and then sets its own stem. Grace symbols
// change only when force is set.
void CKvMsg::ChangeNoteDirection(int mode, int force) {
    if (m_nKind != MsgKind::Note && m_nKind != MsgKind::Chord && m_nKind != MsgKind::Beam) return;
    if (mode == 3) mode = voiceStemOption(m_nVoice);
    if (isGrace(*this) && force == 0) return;
    const int h = halfSpace(*this);
    const int type = staffTypeOf(*this);
    if (m_nKind == MsgKind::Note) {
        const std::int32_t oldStem = m_nStem;
        if (mode == 1) {
            CalcNoteHeight(1);
            m_nStem = -std::abs(m_nStem);
        } else if (mode == 2) {
            CalcNoteHeight(2);
            m_nStem = std::abs(m_nStem);
        } else if (mode == 0) {
            // Type 3 turns the ordinary rule round: a note below the middle line gets its stem
            // down, the others up. Type 4 always gets stems up. Both call back with an explicit
            // mode, so the nested call does the flip and tremolo work and this one must return.
            if (type == 3) {
                ChangeNoteDirection(m_nY > -4 * h ? 2 : 1, force);
                return;
            }
            if (type == 4) {
                ChangeNoteDirection(1, force);
                return;
            }
            CalcNoteHeight(0);
        }
        // Only a real change of side moves the marks. m_wLayoutA keeps its magnitude and takes the
        // sign of the new stem, and this must happen before the mark positions are updated.
        if ((oldStem < 0 && m_nStem > 0) || (oldStem > 0 && m_nStem < 0)) {
            const int magnitude = std::abs(static_cast<std::int16_t>(m_wLayoutA));
            m_wLayoutA = platform::wrapU16(m_nStem < 0 ? -magnitude : magnitude);
            UpdateNoteMarkPos();
        }
        // The stem may have changed length without changing side, so tremolo placement is renewed
        // outside the flip test. The + 1 lets the search to the left include a symbol at the
        // note's own x.
        if (m_wFlags & (MsgFlag::TremoloStart | MsgFlag::TremoloEnd)) {
            if (CKvMeas* meas = measureOfNote(*this)) {
                CKvMsg* left = meas->GetNearestLeftOfX(m_nVoice, static_cast<short>(m_nX + 1), 0, 1);
                CKvMsg* right = meas->GetNearestRightOfX(m_nVoice, m_nX2, 0, 1);
                setTremoloPosY2Default(*this, left, right);
            }
        }
        return;
    }
    if (m_nKind == MsgKind::Beam) {
        std::vector<CKvMsg*> members = symbolsOf(*this);
        if (mode == 1) {
            BeamDirection(0, 1, 0, 0);
        } else if (mode == 2) {
            BeamDirection(0, 1, 0, 1);
        } else if (mode == 0) {
            if (type == 3)
                BeamDirection(0, 1, 0, !members.empty() && members.front()->m_nY > -4 * h ? 1 : 0);
            else if (type == 4)
                BeamDirection(0, 1, 0, 0);
            else
                BeamDirection(0, 1, 1, 1);
        }
        return;
    }
    // Chord.
    std::vector<CKvMsg*> notes = chordNotes(*this);
    const int L = defaultStemLength(*this);
    if (mode == 1) {
        // The notes are forced because the grace test was already made for the chord as a whole.
        for (CKvMsg* n : notes) n->ChangeNoteDirection(1, 1);
        m_nStem = -std::abs(m_nStem);
    } else if (mode == 2) {
        for (CKvMsg* n : notes) n->ChangeNoteDirection(2, 1);
        m_nStem = std::abs(m_nStem);
    } else if (mode == 0 && (type == 3 || type == 4)) {
        // The nested call with an explicit mode also runs the key and dot ordering, hence the
        // return before the end of the method.
        ChangeNoteDirection(type == 4 || m_nY <= -4 * h ? 1 : 2, force);
        return;
    } else if (mode == 0 && !notes.empty()) {
        CKvMsg* first = notes.front();
        CKvMsg* last = notes.back();
        // In ChordSort's order the first note is the lowest and the last the highest. The one
        // farther from the middle line decides, and a tie gives stems down. With h = 4, notes at
        // -8 and -32 lie 8 and 16 away, so the stems go down and the chord takes y = -32.
        if (std::abs(first->m_nY + 4 * h) <= std::abs(last->m_nY + 4 * h)) {
            // First and last at the same height, as in a chord of one note, leave nothing to
            // weigh, so the single note rule decides and the chord copies its stem.
            if (first->m_nY == last->m_nY) {
                first->ChangeNoteDirection(0, 1);
                m_nStem = first->m_nStem;
                m_nY = last->m_nY;
            } else {
                m_nStem = L;
                m_nY = last->m_nY;
                for (CKvMsg* n : notes) n->ChangeNoteDirection(2, 1);
            }
        } else {
            m_nStem = -L;
            m_nY = first->m_nY;
            for (CKvMsg* n : notes) n->ChangeNoteDirection(1, 1);
        }
    }
    ChordKeyOrder();
    ChordDotOrder();
}

namespace {

// Finds the outermost stem end on the side asked for, whatever the stem's present sign. Returns 0
// when the symbol has no such point, and pt is then left as the caller set it.
int stemPoint(CKvMsg& m, POINT& pt, bool up) {
    if (m.m_nKind == MsgKind::Note) {
        const int sp = lineSpaceOf(m);
        int stem = m.m_nStem;
        if (m.m_wFlags & MsgFlag::Grace) stem /= 2;
        // The least length grows with the note type: with sp = 8 and type 8 it is 32, so a stem of
        // -28 counts as -32. A stem of 0 matches neither test and stays 0.
        const int minimum = (sp / 2) * static_cast<int>(m.m_wType);
        if (stem < 0 && -stem <= minimum) stem = -minimum;
        if (stem > 0 && stem <= minimum) stem = minimum;
        pt.x = m.m_nX;
        pt.y = up ? m.m_nY - std::abs(stem) : m.m_nY + std::abs(stem);
        return 1;
    }
    if (m.m_nKind == MsgKind::Rest) {
        pt.x = m.m_nX;
        pt.y = m.m_nY;
        return 1;
    }
    if (m.m_nKind == MsgKind::Beam || m.m_nKind == MsgKind::Tremolo || m.m_nKind == MsgKind::Chord) {
        int found = 0;
        // Recursion covers chords inside a beam. The first point found is taken as it is, because
        // pt holds nothing comparable before that.
        for (CKvMsg* member : symbolsOf(m)) {
            POINT p{};
            if (!stemPoint(*member, p, up)) continue;
            if (!found || (up ? p.y < pt.y : p.y > pt.y)) pt = p;
            found = 1;
        }
        return found;
    }
    return 0;
}

}  // namespace

int CKvMsg::GetNoteSteamUpMaxPoint(POINT& pt) { return stemPoint(*this, pt, true); }
int CKvMsg::GetNoteSteamDownMaxPoint(POINT& pt) { return stemPoint(*this, pt, false); }

// Chooses one side for the whole group, turns the members to it and then places the beam from
// their stem ends. With automatic set, forced is overruled. With place off, only the member stems
// and the beam's x range change; its height and own stem stay.
void CKvMsg::BeamDirection(int respace, int place, int automatic, int forced) {
    if (m_nKind != MsgKind::Beam) return;
    std::vector<CKvMsg*> members = symbolsOf(*this);
    if (members.empty()) return;
    if (respace) NoteSpaceOrder();
    const int h = halfSpace(*this);
    const int sp = lineSpaceOf(*this);
    bool down = forced != 0;
    if (automatic) {
        CKvMsg* farthest = nullptr;
        int farthestDistance = -1;
        for (CKvMsg* m : members) {
            // Each member first takes its own natural direction, since the winner's stem sign is
            // read below to decide for the group.
            m->ChangeNoteDirection(0, 1);
            int d = 0;
            if (m->m_nKind == MsgKind::Chord) {
                std::vector<CKvMsg*> notes = chordNotes(*m);
                if (notes.empty()) continue;
                const int a = middleDistance(notes.front()->m_nY, h);
                const int b = middleDistance(notes.back()->m_nY, h);
                d = std::abs(a) > std::abs(b) ? a : b;
            } else {
                d = middleDistance(m->m_nY, h);
            }
            // With >= the later of two equally distant members wins. Starting from -1 lets a
            // member exactly on the middle line count as well.
            if (std::abs(d) >= farthestDistance) {
                farthestDistance = std::abs(d);
                farthest = m;
            }
        }
        down = farthest && farthest->m_nStem > 0;
    }
    // A chord is represented by its note nearest the beam: the lowest when the beam lies below,
    // the highest when it lies above. This relies on the order ChordSort leaves.
    auto endNote = [&](CKvMsg* m, bool firstEnd) -> CKvMsg* {
        if (m->m_nKind != MsgKind::Chord) return m;
        std::vector<CKvMsg*> notes = chordNotes(*m);
        if (notes.empty()) return m;
        if (firstEnd) return down ? notes.front() : notes.back();
        return down ? notes.front() : notes.back();
    };
    const CKvMsg* a = endNote(members.front(), true);
    const CKvMsg* b = endNote(members.back(), false);
    int slope = 1;
    // 1 is level, 2 shifts the right end and 3 the left end. For stems down with end notes at -8
    // and -24 the line rises, giving 2, and the right end is raised. For stems up the same notes
    // give 3, and the left end is lowered, so the beam rises again.
    if (a->m_nY != b->m_nY) slope = (a->m_nY < b->m_nY) == down ? 3 : 2;
    m_nX = a->m_nX;
    m_nX2 = b->m_nX;
    bool shortGroup = false, shortest = false;
    for (CKvMsg* m : members) {
        // The stems must be turned before the extreme point is measured, because their lengths
        // depend on the direction.
        m->ChangeNoteDirection(down ? 2 : 1, 1);
        if (m->m_wType >= 6 && m->m_wType <= 8) shortGroup = true;
        if (m->m_wType == 8) shortest = true;
    }
    if (!place) return;
    POINT pt{};
    if (down) {
        GetNoteSteamDownMaxPoint(pt);
        m_nStem = 21;
    } else {
        GetNoteSteamUpMaxPoint(pt);
        m_nStem = -21;
    }
    int y = pt.y;
    // Types 6 to 8 push the beam one space further from the notes, and type 8 a second one. With
    // sp = 8 a group containing type 8 moves by 16.
    if (shortGroup) y += down ? sp : -sp;
    if (shortest) y += down ? sp : -sp;
    int y2 = y;
    // The shifted end moves half a space back towards the notes, so the other end keeps the full
    // clearance.
    if (slope == 2) y2 += down ? -h : h;
    if (slope == 3) y += down ? -h : h;
    m_nY = platform::wrap16(y);
    m_nY2 = platform::wrap16(y2);
}

// Sets the tail for members of types 5 to 8 from their timing. For a chord the first member's
// times decide, and the tail is set on the chord itself.
void CKvMsg::SetSubBeamDirAsDefault() {
    if (m_nKind != MsgKind::Beam) return;
    const int tpq = ticksPerQuarter(*this);
    bool first = true;
    for (CKvMsg* m : symbolsOf(*this)) {
        CKvMsg* note = m;
        if (m->m_nKind == MsgKind::Chord) {
            std::vector<CKvMsg*> members = symbolsOf(*m);
            // An empty chord is passed over before the first place is used up, so the next member
            // still counts as first.
            if (members.empty()) continue;
            note = members.front();
        }
        const bool isFirst = first;
        first = false;
        if (note->m_nKind != MsgKind::Note || isGrace(*note) || note->m_wType <= 4 || note->m_wType > 8) continue;
        const int unit = std::max(1, tpq >> (note->m_wType - 4));
        const int start = note->m_wStartTime;
        const int end = start + note->GetPlayTime();
        // The tail is on when a note starts off the grid of its own unit but ends on it. With 240
        // ticks a type 6 note has unit 60: starting at 150 and lasting 90 it ends at 240, so the
        // tail is on. The first member never gets one.
        const bool on = !isFirst && start % unit != 0 && end % unit == 0;
        m->SetTail(on ? 1 : 0);
    }
}

// At most one break mark remains afterwards, chosen by kind. InBeam is set even when set is 0, so
// clearing a break does not take the symbol out of its beam.
void CKvMsg::MakeSubBeam(int set, short kind) {
    if (m_nKind != MsgKind::Note && m_nKind != MsgKind::Chord && m_nKind != MsgKind::Beam &&
        m_nKind != MsgKind::Rest)
        return;
    m_wFlags = static_cast<std::uint16_t>(m_wFlags & ~kSubBeamBreaks);
    if (set) m_wFlags |= kind == 1 ? 0x0800 : kind == 2 ? 0x8000 : 0x0100;
    m_wFlags |= MsgFlag::InBeam;
    // Chord members repeat the chord's marks, so code that looks at a single note sees the same
    // state.
    if (m_nKind == MsgKind::Chord)
        for (CKvMsg* member : symbolsOf(*this)) member->MakeSubBeam(set, kind);
}

// Orders a chord's notes from lowest to highest on the page, which the direction code relies on
// when it takes the first and last note as the extremes.
void CKvMsg::ChordSort() {
    CKvSystem* system = m_pSystem;
    if (!system) return;
    // Dead handles have to go first, because the steps below use each lookup result without a
    // test.
    std::erase_if(m_arrHandle, [&](const tagKvHANDLE& h) { return system->GetMsgFromMap(h.id) == nullptr; });
    // Notes are ordered among the slots notes hold; other members keep theirs.
    std::vector<std::size_t> slots;
    std::vector<tagKvHANDLE> notes;
    for (std::size_t i = 0; i < m_arrHandle.size(); ++i)
        if (system->GetMsgFromMap(m_arrHandle[i].id)->m_nKind == MsgKind::Note) {
            slots.push_back(i);
            notes.push_back(m_arrHandle[i]);
        }
    // Larger y comes first, so -8, -24, -16 becomes -8, -16, -24. The stable sort keeps notes of
    // equal height in their former order.
    std::stable_sort(notes.begin(), notes.end(), [&](const tagKvHANDLE& a, const tagKvHANDLE& b) {
        return system->GetMsgFromMap(a.id)->m_nY > system->GetMsgFromMap(b.id)->m_nY;
    });
    for (std::size_t i = 0; i < slots.size(); ++i) m_arrHandle[slots[i]] = notes[i];
}

// ---- Measure-wide directions -------------------------------------------------------------------------

void CKvMeas::ChangeNoteDir(unsigned char voice, short mode, short fromX) {
    for (CKvMsg* m : symbolsOf(*this)) {
        if (voice != 0 && m->m_nVoice != voice) continue;
        if (m->isNoteRestChord()) {
            if (m->m_nX >= fromX) m->ChangeNoteDirection(mode, 0);
        } else if (m->m_nKind == MsgKind::Beam) {
            if (m->m_nX >= fromX || m->m_nX2 >= fromX) m->ChangeNoteDirection(mode, 0);
        }
    }
}

// Flips only the sign of the stems of notes exactly at x, keeping their lengths. Here voice must
// match exactly; 0 has no special meaning.
void CKvMeas::SetNoteDir(unsigned char voice, int x, int up) {
    auto apply = [&](CKvMsg& n) { n.m_nStem = up ? -std::abs(n.m_nStem) : std::abs(n.m_nStem); };
    for (CKvMsg* m : symbolsOf(*this)) {
        if (m->m_nVoice != voice) continue;
        // The scan may stop early only because the symbols are expected in order of x. A beam does
        // not end it, and its members are tested by their own x.
        if (m->m_nX > x && m->m_nKind != MsgKind::Beam) return;
        std::vector<CKvMsg*> inner;
        if (m->m_nKind == MsgKind::Note) inner.push_back(m);
        // Reaches notes directly in a beam or chord, and those of chords inside a beam.
        for (CKvMsg* a : m->m_nKind == MsgKind::Note ? std::vector<CKvMsg*>{} : symbolsOf(*m)) {
            if (a->m_nKind == MsgKind::Chord)
                for (CKvMsg* b : symbolsOf(*a)) inner.push_back(b);
            else
                inner.push_back(a);
        }
        for (CKvMsg* n : inner)
            if (n->m_nKind == MsgKind::Note && n->m_nX == x) apply(*n);
    }
}

// Gathers symbols that share a stretch of x and turns them alternately up and down, the leftmost
// and then the highest first. Two notes at the same x with y = -32 and y = -8 thus end as up and
// down.
void CKvMeas::AutoUpDownNoteDir() {
    struct Entry {
        CKvMsg* msg;
        int x, x2, y;
    };
    std::vector<Entry> list;
    for (CKvMsg* m : symbolsOf(*this)) {
        if (m->m_nKind == MsgKind::Note) {
            list.push_back({m, m->m_nX, m->m_nX, m->m_nY});
        } else if (m->m_nKind == MsgKind::Beam || m->m_nKind == MsgKind::Chord) {
            std::vector<CKvMsg*> members = symbolsOf(*m);
            if (members.empty()) continue;
            const int x2 = m->m_nKind == MsgKind::Beam ? m->m_nX2 : members.front()->m_nX;
            list.push_back({m, members.front()->m_nX, x2, members.front()->m_nY});
        }
    }
    if (list.size() < 2) return;
    // Smaller y is higher on the page, so at equal x the upper symbol comes first and is turned
    // up. The voice number settles equal heights.
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.msg->m_nVoice < b.msg->m_nVoice;
    });
    auto close = [](const std::vector<CKvMsg*>& group) {
        // A symbol standing alone keeps its direction.
        if (group.size() < 2) return;
        for (std::size_t i = 0; i < group.size(); ++i) group[i]->ChangeNoteDirection(i % 2 == 0 ? 1 : 2, 0);
    };
    std::vector<CKvMsg*> group;
    int lo = 0, hi = 0;
    for (const Entry& e : list) {
        // The range is that of the group's first entry and does not grow. After a beam from 100 to
        // 200, a note at 150 joins, while one at 210 opens a new group.
        if (!group.empty() && e.x >= lo && e.x <= hi && e.x2 >= lo && e.x2 <= hi) {
            group.push_back(e.msg);
            continue;
        }
        close(group);
        group = {e.msg};
        lo = e.x;
        hi = e.msg->m_nKind == MsgKind::Beam ? e.x2 : e.x;
    }
    // The last group has no successor to close it inside the loop.
    close(group);
}

// ---- Document-wide preferences -----------------------------------------------------------------------

void CKvDoc::UpdateNoteDirection(int voice, const unsigned char* prefs) {
    // prefs is indexed by voice - 1, so it must hold an entry for the given voice; only the
    // entry's low four bits are used as mode.
    if (voice < 1 || voice > 8 || !prefs) return;
    CKvSystem* system = mainSystem();
    if (!system) return;
    const int mode = prefs[voice - 1] & 15;
    auto walk = [&](CKvMeas& meas) {
        for (CKvMsg* m : symbolsOf(meas))
            if (m->m_nVoice == voice && (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Beam ||
                                         m->m_nKind == MsgKind::Chord))
                m->ChangeNoteDirection(mode, 0);
        // A second pass, so that tuplet positions are worked out once all directions of the voice
        // in this measure are settled.
        for (CKvMsg* m : symbolsOf(meas))
            if (m->m_nVoice == voice && (m->isNoteRestChord() || m->m_nKind == MsgKind::Beam))
                m->TupletPosOrderOfNote();
    };
    auto walkStaff = [&](CKvStaff* staff) {
        if (!staff) return;
        for (long i = 0; i < staff->GetMeasNum(); ++i)
            if (CKvMeas* meas = staff->GetMeas(i)) walk(*meas);
    };
    for (short s = 0; s < system->GetStaffNum(); ++s) walkStaff(system->GetStaff(s));
    for (short s = 0; s < system->GetOssiaStaffNum(); ++s) walkStaff(system->GetOssiaStaff(s));
    m_bChanged = 1;
}

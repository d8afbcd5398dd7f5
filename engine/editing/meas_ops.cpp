// Measure operations on notes: voice positions moved around a note, start times from x, cross-staff
// moves, transposition of notes and chord names and the notes' side of a key-signature change.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/meas_ops_links.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "platform/core/rounding.h"

using namespace quorbel;

namespace {

// Highest index of the tonic tables; keyIndex clamps to it, so a stored count of 9 reads entry 7
// and a negative one reads entry 0.
constexpr int kMaxKeyCount = 7;

// Tonic tables by the number of accidentals 0..7.
constexpr std::array<int, 8> kSharpTonicStep{0, 4, 1, 5, 2, 6, 3, 7};
// Staff steps of the major tonic above C: three flats give 2, which is E flat. The semitone tables
// below run in parallel, with 3 for the same key.
constexpr std::array<int, 8> kFlatTonicStep{0, 3, 6, 2, 5, 1, 4, 7};
constexpr std::array<int, 8> kSharpTonicSemitone{0, 7, 2, 9, 4, 11, 6, 13};
constexpr std::array<int, 8> kFlatTonicSemitone{0, 5, 10, 3, 8, 1, 6, 11};
// Used when a key change keeps the notes. Some tonics lie an octave lower than in the tables
// above: five sharps give -1 here and 11 there.
constexpr std::array<int, 8> kSharpNumberedTonic{0, 7, 2, 9, 4, -1, 6, 1};
constexpr std::array<int, 8> kFlatNumberedTonic{0, 5, -2, 3, 8, 1, 6, -1};

// Chord-symbol roots: semitone of root index 0..21, and the sharp spelling of each semitone.
constexpr std::array<int, 22> kRootSemitone{0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 8, 9, 10, 10, 11, 11, 0, 5, 11, 4};
constexpr std::array<int, 12> kSemitoneRoot{0, 1, 3, 4, 6, 7, 8, 10, 11, 13, 14, 16};

// Semitones of an interval by staff steps (0..7) and quality (1 diminished .. 4 augmented).
constexpr int kIntervalSemitones[8][4] = {
    {0, 0, 0, 1}, {0, 1, 2, 3}, {2, 3, 4, 5}, {4, 0, 5, 6}, {6, 0, 7, 8}, {7, 8, 9, 10}, {9, 10, 11, 12}, {11, 0, 12, 0},
};
// Semitones above C for the steps C to B, used to measure a diatonic move.
constexpr std::array<int, 7> kWhiteKeySemitone{0, 2, 4, 5, 7, 9, 11};

// A count read from a stored measure, bounded to the tables.
std::size_t keyIndex(int count) { return static_cast<std::size_t>(std::clamp(count, 0, kMaxKeyCount)); }

bool isCross(const CKvMsg& m) { return (m.m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown)) != 0; }

// Every note of a measure, beam and chord members included.
std::vector<CKvMsg*> allNotes(CKvMeas& meas, bool withRests = false) {
    // Gathers pointers into a separate list, so a caller may take notes out of the measure while
    // it walks the result. Chords and beams are entered recursively and are not listed themselves,
    // which also reaches chords inside beams.
    std::vector<CKvMsg*> out;
    std::function<void(CKvMsg&)> add = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note || (withRests && m.m_nKind == MsgKind::Rest)) out.push_back(&m);
        else if (m.m_nKind == MsgKind::Chord || m.m_nKind == MsgKind::Beam)
            for (CKvMsg* member : symbolsOf(m)) add(*member);
    };
    for (CKvMsg* m : symbolsOf(meas)) add(*m);
    return out;
}

// Moves a note y by dy; a cross-staff note moves its other-staff position with it.
void shiftNote(CKvMsg& note, int dy) {
    note.m_nY = platform::wrap16(note.m_nY + dy);
    if (isCross(note)) note.m_nY2 = platform::wrap16(note.m_nY2 + dy);
}

// Moves root and bass through semitones and back to a root index. Index 4 is semitone 3; up 2
// gives 5, which is index 7. The result always takes the spelling in kSemitoneRoot, and an index
// outside the table is left alone.
void transposeRoot(CChordSymbol& chord, int up, int semitones) {
    auto shift = [&](int index) {
        if (index < 0 || index >= static_cast<int>(kRootSemitone.size())) return index;
        int semi = kRootSemitone[static_cast<std::size_t>(index)] + (up ? semitones : -semitones);
        // The second modulo brings negative values back into range: semitone 0 down 1 is -1 and
        // becomes 11.
        semi = ((semi % 12) + 12) % 12;
        return kSemitoneRoot[static_cast<std::size_t>(semi)];
    };
    chord.m_nRootNo = static_cast<std::int16_t>(shift(chord.m_nRootNo));
    // The bass is stored one higher than its index, with 0 for no bass, hence the -1 and +1 around
    // the shift.
    if (chord.m_nBassNo != 0) chord.m_nBassNo = static_cast<std::int16_t>(shift(chord.m_nBassNo - 1) + 1);
    // The link ID repeats both numbers, bass in the high 16 bits and root in the low, so it has to
    // be rebuilt whenever either changes.
    chord.m_dwLinkID = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(chord.m_nBassNo)) << 16) |
                       static_cast<std::uint16_t>(chord.m_nRootNo);
}

}  // namespace

// ---- Positions and times --------------------------------------------------------------------------------

void CKvMeas::SetPakPosByNote(short mode, short oldX, short newX, int sortFlag) {
    // Stretches positions around a note that moved from oldX to newX. Mode 1 scales both sides, 2
    // only the left, 3 only the right; other modes move just the symbols at oldX. In a measure of
    // 256 units with oldX 128 and newX 64, x 64 becomes 32 and x 192 becomes 160. The tests on
    // oldX keep the divisors from being zero.
    auto map = [&](int x) {
        if (x == oldX) return static_cast<int>(newX);
        if (x < oldX && (mode == 1 || mode == 2) && oldX != 0) return MulDiv(x, newX, oldX);
        if (x > oldX && (mode == 1 || mode == 3) && oldX != kMeasXUnits)
            return std::min(kMeasXUnits, MulDiv(x - oldX, kMeasXUnits - newX, kMeasXUnits - oldX) + newX);
        return x;
    };
    // Beam members are listed singly, but a chord stands for its own members, which copy its x
    // below; mapping them separately could part them from the chord.
    std::vector<CKvMsg*> symbols;
    for (CKvMsg* m : symbolsOf(*this)) {
        if (m->m_nKind == MsgKind::Beam) {
            for (CKvMsg* member : symbolsOf(*m))
                if (member->isNoteRestChord()) symbols.push_back(member);
        } else if (m->isNoteRestChord()) {
            symbols.push_back(m);
        }
    }
    for (CKvMsg* m : symbols) {
        if (m->m_nVoice < 1 || m->m_nVoice > kVoiceCount) continue;
        m->m_nX = platform::wrap16(map(m->m_nX));
        if (m->m_nKind == MsgKind::Chord)
            for (CKvMsg* member : symbolsOf(*m)) member->m_nX = m->m_nX;
    }
    // Beams are sorted only now, when all their members have their new x.
    for (CKvMsg* m : symbolsOf(*this))
        if (m->m_nKind == MsgKind::Beam) beamXsort(*m, sortFlag);
}

// Retimes only the voices that overflow. A voice's notes, rests and chords are gathered from
// inside beams too, and its latest end is compared with the measure's length: in a measure of 256,
// a note starting at 192 and lasting 128 ends at 320, so the entire voice is timed again from x. A
// voice that fits keeps its times.
void CKvMeas::SetStartTimeByXPos() {
    std::array<std::vector<CKvMsg*>, kVoiceCount + 1> byVoice;
    std::function<void(CKvMsg&)> add = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Rest || m.m_nKind == MsgKind::Chord) {
            if (m.m_nVoice <= kVoiceCount) byVoice[m.m_nVoice].push_back(&m);
        } else if (m.m_nKind == MsgKind::Beam) {
            for (CKvMsg* member : symbolsOf(m)) add(*member);
        }
    };
    for (CKvMsg* m : symbolsOf(*this)) add(*m);
    for (const auto& list : byVoice) {
        int latest = 0;
        for (CKvMsg* m : list) latest = std::max(latest, m->m_wStartTime + m->GetPlayTime());
        if (latest <= m_nWholeCount) continue;
        for (CKvMsg* m : list) setStartTimeByX(*m);
    }
}

// Splits the ties of each chord into two directions: the first half of the listed members gets a
// positive offset, the rest a negative one. Voice 0 takes the chords of every voice. With four
// listed members that each start a tie, the first two turn to dy and the last two to -dy. Ties
// already on the right side are untouched, and chords with fewer than two listed members are
// skipped.
void CKvMeas::TieDirUpdate(unsigned char voice, short dy) {
    for (CKvMsg* chord : symbolsOf(*this)) {
        if (chord->m_nKind != MsgKind::Chord || (voice != 0 && chord->m_nVoice != voice)) continue;
        std::vector<CKvMsg*> listed;
        for (CKvMsg* m : symbolsOf(*chord))
            if (m->m_wFlags & ~std::uint16_t{1}) listed.push_back(m);
        const std::size_t count = listed.size();
        if (count < 2) continue;
        std::size_t k = 0;
        for (CKvMsg* member : listed) {
            CKvMsg* tie = nullptr;
            // The link ID must name this member, which picks the tie that starts here and passes
            // over others in its list.
            for (CKvMsg* child : symbolsOf(*member))
                if (child->m_nKind == MsgKind::Tie && child->m_dwLinkID == member->m_dwMsgID) tie = child;
            if (!tie) continue;
            const int a = static_cast<std::int16_t>(tie->m_wLayoutA);
            if (k < count / 2) {
                if (a < 0) {
                    tie->m_nY = dy;
                    tie->m_wLayoutA = tie->m_wLayoutB = platform::wrapU16(std::abs(a));
                }
            } else if (a > 0) {
                tie->m_nY = platform::wrap16(-dy);
                tie->m_wLayoutA = platform::wrapU16(-std::abs(a));
                tie->m_wLayoutB = platform::wrapU16(std::abs(a));
            }
            ++k;
        }
    }
}

// ---- Cross-staff beams ----------------------------------------------------------------------------------

void CKvMeas::NoteBelongToUpDownStaffForCrossBeam(int up, unsigned char voice, short x1, short x2, CKvMeas* other) {
    if (!other) return;
    std::vector<CKvMsg*> moving;
    // The notes are collected first because the loop below takes them out of this measure. Both x
    // limits are inclusive.
    for (CKvMsg* n : allNotes(*this))
        if (n->m_nVoice == voice && n->m_nX >= x1 && n->m_nX <= x2) moving.push_back(n);
    for (CKvMsg* note : moving) {
        try {
            // The other measure's entry is added before the note is detached, so running out of
            // memory leaves this note in place; notes handled earlier have already moved.
            other->m_arrHandle.push_back(tagKvHANDLE{note->m_dwMsgID, 1});
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return;
        }
        // Passing 0 detaches the note without deleting it, since it lives on in the other measure.
        measDeleteMsg(*this, note, 0);
        note->m_nY2 = note->m_nY;
        // Converts y to the other measure's origin so the note stays at the same height: with tops
        // 300 and 200, y 10 becomes 110. The line before keeps the old value in m_nY2.
        note->m_nY = platform::wrap16(note->m_nY + m_nTop - other->m_nTop);
        note->m_wFlags |= up ? MsgFlag::CrossUp : MsgFlag::CrossDown;
        // The note has left its chord and beam, so those flags are cleared before MakeChord may
        // group it with what stands at its x in the other measure.
        note->m_wFlags = static_cast<std::uint16_t>(note->m_wFlags & ~(MsgFlag::InChord | MsgFlag::InBeam));
        note->m_pParent = other;
        note->m_nParentType = other->m_nObjType;
        other->MakeChord(voice, note->m_nX, note->m_nX);
        addUpDownMsgArray(*other, *note, up);
    }
}

// ---- Transposition --------------------------------------------------------------------------------------

short CKvMsg::Transpose(int up, short quality, short steps, short octaves, int apply) {
    // Returns the signed semitone change, negative downwards, and 0 for anything but a note. With
    // apply 0 the interval is only measured, and the note ends up where it was.
    if (m_nKind != MsgKind::Note) return 0;
    // One staff step is half a line space, so with a space of 8, two steps up change y by -8.
    const int h = lineSpaceOf(*this) >> 1;
    const int dir = up ? -1 : 1;  // y grows downwards
    int semitones = 0;
    if (quality >= 1 && quality <= 4) {
        // Quality counts from 1 and the table's columns from 0: four steps with quality 3 read
        // column 2, giving 7 semitones, a perfect fifth.
        if (steps >= 0 && steps <= 7) semitones = kIntervalSemitones[steps][quality - 1];
        if (apply) shiftNote(*this, dir * steps * h);
    } else if (quality == 0 && steps != 0) {
        // Quality 0 stays on the white keys, so the size depends on where the note stands. The
        // note is really moved to read the step before and after, and moved back below when apply
        // is 0.
        short before = 0, after = 0;
        GetMidiKeyFromPosY(&before, nullptr);
        shiftNote(*this, dir * steps * h);
        GetMidiKeyFromPosY(&after, nullptr);
        const auto white = [](short step) { return kWhiteKeySemitone[static_cast<std::size_t>(std::clamp<int>(step, 0, 6))]; };
        if (up) {
            semitones = white(after) - white(before);
            // Steps restart at C, so a wrapped move needs an octave added: B up to C is 0 - 11 +
            // 12 = 1. An equal step means a full octave, giving 12.
            if (after < before || after == before) semitones += 12;
        } else {
            semitones = white(before) - white(after);
            if (after > before || after == before) semitones += 12;
        }
        if (!apply) shiftNote(*this, -dir * steps * h);
    }
    if (octaves > 0) {
        semitones += 12 * octaves;
        // An octave is seven staff steps; it adds to the interval already applied above.
        if (apply) shiftNote(*this, dir * 7 * h * octaves);
    }
    if (apply) SetMidiKey(static_cast<unsigned char>(clampKey(GetMidiKey() + (up ? semitones : -semitones))));
    return static_cast<short>(up ? semitones : -semitones);
}

// Moves every note by the given steps on the staff and the given semitones in pitch; the caller
// must pass a matching pair, as nothing here derives one from the other.
void CKvMeas::TransposeInDiatonicScale(int up, short steps, short semitones) {
    const int h = lineSpaceOf(*this) >> 1;
    const int dy = (up ? -1 : 1) * steps * h;
    for (CKvMsg* note : allNotes(*this)) {
        shiftNote(*note, dy);
        for (CKvMsg* child : symbolsOf(*note))
            if (child->m_nKind == MsgKind::ChordSymbol) child->m_nY = platform::wrap16(child->m_nY - dy);
        note->SetMidiKey(static_cast<unsigned char>(clampKey(note->GetMidiKey() + (up ? semitones : -semitones))));
    }
    UpdateNoteKeySignature(0, 0, 1, 0);
}

void CKvMeas::TransposeChordName(int up, short semitones) {
    // Any interval works: the semitones count modulo the octave.
    const int semis = ((semitones % 12) + 12) % 12;
    // Chord names stand either directly in the measure or under a note, so both places are
    // gathered.
    std::vector<CKvMsg*> symbols = symbolsOf(*this);
    for (CKvMsg* n : allNotes(*this))
        for (CKvMsg* child : symbolsOf(*n)) symbols.push_back(child);
    for (CKvMsg* m : symbols)
        if (m->m_nKind == MsgKind::ChordSymbol)
            if (auto* chord = dynamic_cast<CChordSymbol*>(m)) transposeRoot(*chord, up, semis);
}

namespace quorbel {

// Steps 4 and 5 of a key-signature change: the notes transposed (flags 0x01) or re-spelled.
// Decision: the tonic tables stand as they are, so C major to 7 sharps moves up 7 steps and 13 semitones and
// down 0 steps and -1 semitone (pinned by MeasureOps.KeyChangeTransposesOrKeepsTheNotes). Counts above 7 (a
// damaged file) read the last table entry.
void changeKeyOfNotes(CKvMeas& meas, int oldType, int oldCount, unsigned long flags, int chordNames) {
    constexpr unsigned long kTranspose = 0x01;
    constexpr unsigned long kUp = 0x20;
    // The new key is read from the measure, so it must already be stored there when this runs; the
    // old one comes in as arguments.
    const int newType = meas.m_byKeyType;
    const int newCount = meas.m_byKeyCount;
    if (flags & kTranspose) {
        if (newType == oldType && newCount == oldCount) return;
        const auto& stepOld = oldType == 2 ? kFlatTonicStep : kSharpTonicStep;
        const auto& stepNew = newType == 2 ? kFlatTonicStep : kSharpTonicStep;
        const auto& semiOld = oldType == 2 ? kFlatTonicSemitone : kSharpTonicSemitone;
        const auto& semiNew = newType == 2 ? kFlatTonicSemitone : kSharpTonicSemitone;
        const int s0 = stepOld[keyIndex(oldCount)], s1 = stepNew[keyIndex(newCount)];
        const int t0 = semiOld[keyIndex(oldCount)], t1 = semiNew[keyIndex(newCount)];
        const int up = (flags & kUp) ? 1 : 0;
        int steps = 0, semis = 0;
        if (up) {
            // The octave is added when the new tonic's step isn't above the old one, and the
            // semitones follow the same test so that both describe one interval. C up to D is 1
            // step and 2 semitones; D up to C is 0 - 1 + 7 = 6 steps and 0 - 2 + 12 = 10
            // semitones.
            steps = s1 - s0 + (s0 >= s1 ? 7 : 0);
            semis = t1 - t0 + (s0 >= s1 ? 12 : 0);
        } else {
            // Mirrors the upward case: D down to C is 1 step and 2 semitones, and C down to D is 6
            // and 10.
            steps = s0 - s1 + (s0 <= s1 ? 7 : 0);
            semis = t0 - t1 + (s0 <= s1 ? 12 : 0);
        }
        meas.TransposeInDiatonicScale(up, static_cast<short>(steps), static_cast<short>(semis));
        if (chordNames) meas.TransposeChordName(up, static_cast<short>(semis));
        return;
    }
    const auto numbered = [](int type, int count) {
        if (type == 0) return 0;
        return (type == 2 ? kFlatNumberedTonic : kSharpNumberedTonic)[keyIndex(count)];
    };
    const bool transposing = meas.m_byClef == Clef::Transposing;
    const int tonicNew = numbered(newType, newCount);
    const int tonicOld = numbered(oldType, oldCount);
    for (CKvMsg* note : allNotes(meas)) {
        // Outside the transposing clef only the spelling changes: 2 is passed for a flat key, 1
        // for the others.
        if (!transposing) {
            note->ChangeOtherName(newType == 2 ? 2 : 1);
            continue;
        }
        int key = note->GetMidiKey() + tonicNew - tonicOld;
        // The note's own accidental is taken off the key so that the plain pitch decides its
        // place: a sharp subtracts 1, a double flat adds 2.
        switch (note->m_byAccidental & Accidental::CodeMask) {
        case Accidental::Sharp: key -= 1; break;
        case Accidental::Flat: key += 1; break;
        case Accidental::DoubleSharp: key -= 2; break;
        case Accidental::DoubleFlat: key += 2; break;
        default: break;
        }
        // Leaves the pitch relative to the old tonic: 67 without accidental, going from one sharp
        // (7) to two (2), is 62 above and 60 here.
        key -= tonicNew;
        // Kept aside and put back after SetParamFromMidiKey, so the note shows its former
        // accidental whatever that call sets.
        const std::uint8_t accidental = note->m_byAccidental;
        note->SetParamFromMidiKey(Clef::Transposing, static_cast<unsigned char>(clampKey(key)), meas.staff());
        note->m_byAccidental = accidental;
    }
    meas.UpdateNoteKeySignature(0, 0, 1, 0);
}

}  // namespace quorbel

// ---- Document -------------------------------------------------------------------------------------------

void CKvDoc::UpdateNoteMarkPos(int accidentalQuarters, int dotQuarters) {
    auto& context = engineContext();
    // Offsets count in quarters of a line space, rounded down: a space of 10 gives 2, so three
    // quarters are 6. They go into the shared context first and stay set even when the document
    // has no system.
    const int q = m_nLineSpace >> 2;
    context.defaultAccidentalOffset = platform::wrap16(accidentalQuarters * q);
    context.defaultDotOffset = platform::wrap16(dotQuarters * q);
    context.markOffsetsSet = true;
    CKvSystem* system = mainSystem();
    if (!system) return;
    // Chords wait for a second pass, because their members must have the new offsets before the
    // dots and accidentals are ordered, and the map may list a chord ahead of its notes.
    std::vector<CKvMsg*> chords;
    for (std::uint32_t i = 1; i < system->GetMapSize(); ++i) {
        CKvMsg* m = system->GetMsgFromMap(i);
        if (!m || !m->IsValidMsg(system)) continue;
        if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest) {
            m->m_wLayoutD = platform::wrapU16(context.defaultAccidentalOffset);
            m->m_wLayoutC = platform::wrapU16(context.defaultDotOffset);
            m->MakeNoteMarkCtrl();
        } else if (m->m_nKind == MsgKind::Chord) {
            chords.push_back(m);
        }
    }
    for (CKvMsg* chord : chords) {
        chord->ChordDotOrder();
        chord->ChordKeyOrder();
        chord->MakeNoteMarkCtrl();
    }
    m_bChanged = 1;
}

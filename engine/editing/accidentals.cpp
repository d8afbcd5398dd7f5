// Which accidental sign each note shows: re-spelling a note so that position, sign and stored key agree,
// dropping signs the context implies, the conventional spelling of entered notes and enharmonic respelling.
#include <array>

#include "engine/editing/chords.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/pitch.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "platform/core/rounding.h"

namespace quorbel {
namespace {

using namespace Accidental;

// Sets of steps are held as bits, C in bit 0 up to B in bit 6, so one byte can name several steps.
// The shift is valid just for 0..6, which apply and onSteps check before they test a position's
// step.
constexpr std::uint8_t stepBit(int step) { return static_cast<std::uint8_t>(1u << step); }
constexpr std::uint8_t kC = stepBit(0), kD = stepBit(1), kE = stepBit(2), kF = stepBit(3), kG = stepBit(4),
                       kA = stepBit(5), kB = stepBit(6);
// The steps whose upper neighbour is one semitone away (E to F, B to C). Moving up from them gains
// 1 instead of 2, so the tables need a different sign or a longer move there.
constexpr std::uint8_t kEB = kE | kB;
// The mirror case for moving down: C to B and F to E lose one semitone, the other steps two.
constexpr std::uint8_t kCF = kC | kF;

// One re-spelling action: move the head `up` steps (negative: down) and set `acc`. When the note's step
// before the move is in `variantSteps`, the variant move and sign apply instead. Actions marked mayMove
// happen only when moving is allowed; `stillAcc`, when set, is what such an action does without moving.
struct Action {
    // A default-made Action does nothing, since apply returns at once when this is false; the
    // helpers below set it.
    bool valid = false;
    int up = 0;
    std::uint8_t acc = None;
    bool mayMove = false;
    std::uint8_t variantSteps = 0;
    int variantUp = 0;
    std::uint8_t variantAcc = None;
    bool hasStill = false;
    std::uint8_t stillAcc = None;
};

constexpr Action set(std::uint8_t acc) { return Action{true, 0, acc, false, 0, 0, None, false, None}; }
// Moves the head even when the caller passed mayMove as 0. In the tables it serves the rows where
// the sign is inherited, not the note's own. With steps left at 0 there is no variant.
constexpr Action mv(int up, std::uint8_t acc, std::uint8_t steps = 0, int vUp = 0, std::uint8_t vAcc = None) {
    return Action{true, up, acc, false, steps, vUp, vAcc, false, None};
}
// Same fields as mv, but the action is dropped without mayMove, and the note then keeps its old
// position and sign.
constexpr Action mm(int up, std::uint8_t acc, std::uint8_t steps = 0, int vUp = 0, std::uint8_t vAcc = None) {
    return Action{true, up, acc, true, steps, vUp, vAcc, false, None};
}

// Rows: 0 own none with none or natural in force, 1..4 own none with sharp, flat, double sharp, double
// flat in force, 5..9 own sharp, flat, natural, double sharp, double flat. Columns: raise, lower.
using Table = std::array<std::array<Action, 2>, 10>;

// Corrections of one semitone. With a double sharp in force, D sounds 64 and must reach 65: one
// step up with a sharp gives E sharp, 65. From E, sounding 66, the target 67 is two steps up as G
// natural, which is the kEB variant.
constexpr Table kDiff1 = {{
    {set(Sharp), set(Flat)},
    {set(DoubleSharp), set(Natural)},
    {set(Natural), set(DoubleFlat)},
    {mv(1, Sharp, kEB, 2, Natural), set(Sharp)},
    {set(Flat), mv(-1, Flat, kCF, -2, Natural)},
    {set(DoubleSharp), set(Natural)},
    {set(Natural), set(DoubleFlat)},
    {set(Sharp), set(Flat)},
    {mm(1, Sharp, kEB, 1, DoubleSharp), set(Sharp)},
    {set(Flat), mm(-1, Flat, kCF, -1, DoubleFlat)},
}};

// Corrections of two semitones. An inherited sharp on C (61) raised to 63 becomes D sharp, one
// step up. On E (65) the target 67 is G natural, two steps up.
constexpr Table kDiff2 = {{
    {set(DoubleSharp), set(DoubleFlat)},
    {mv(1, Sharp, kEB, 2, Natural), set(Flat)},
    {set(Sharp), mv(-1, Flat, kCF, -2, Natural)},
    {mv(1, DoubleSharp, kEB, 2, Sharp), set(Natural)},
    {set(Natural), mv(-1, DoubleFlat, kCF, -2, Flat)},
    {mm(1, Sharp), set(Flat)},
    {set(Sharp), mm(-1, Flat, kCF, -1, DoubleFlat)},
    {set(DoubleSharp), set(DoubleFlat)},
    {mm(1, DoubleSharp, kEB, 2, Sharp), set(Natural)},
    {set(Natural), mm(-1, DoubleFlat, kCF, -2, Flat)},
}};

// Rows by the accidental (own, else in force): none or natural, sharp, flat, double sharp, double flat.
constexpr std::array<std::array<Action, 2>, 5> kDiff3 = {{
    {mm(1, Sharp, kEB, 2, Natural), mm(-1, Flat, kCF, -2, Natural)},
    {mm(1, DoubleSharp, kEB, 2, Sharp), mm(-1, Natural, kCF, -1, Flat)},
    {mm(1, Natural, kEB, 1, Sharp), mm(-2, Natural, kCF, -2, Flat)},
    {mm(2, Sharp, kEB, 2, DoubleSharp), mm(-1, Sharp, kCF, -1, Natural)},
    {set(Sharp), mm(-2, DoubleFlat)},
}};

// The one action that has a fallback without moving. D double sharp (64) lowered by 4 becomes C
// natural (60) when the head may move; otherwise the head stays on D and a double flat gives the
// same 60. From C or F the moved head takes a flat instead.
constexpr Action kDiff4DoubleSharpLower = {true, -1, Natural, true, kCF, -1, Flat, true, DoubleFlat};

// Corrections of four semitones, nearly all needing a move. An own natural on C (60) raised to 64
// becomes D double sharp; on E (64) raised to 68 it becomes G sharp.
constexpr Table kDiff4 = {{
    {mm(2, Natural, kEB, 2, Sharp), mm(-2, Natural, kCF, -2, Flat)},
    {mm(2, Sharp, kEB, 3, Natural), mm(-1, Flat, kCF, -2, Natural)},
    {mm(1, Sharp, kEB, 2, Natural), mm(-3, Natural)},
    {mm(2, DoubleSharp, kEB, 3, Sharp), kDiff4DoubleSharpLower},
    {mm(1, Natural, kEB, 1, Sharp), mm(-3, Natural, kE | kG, -3, Flat)},
    {mm(2, Sharp, kD | kE | kA | kB, 2, DoubleSharp), mm(-2, Natural, kE | kA | kB, -2, Sharp)},
    {mm(1, Sharp, kEB, 1, DoubleSharp), mm(-2, Flat, kC | kD | kF | kG, -2, DoubleFlat)},
    {mm(1, DoubleSharp, kEB, 2, Sharp), mm(-2, Natural, kCF, -2, Flat)},
    {mm(2, DoubleSharp, kEB, 3, Sharp), mm(-1, Natural, kCF, -1, Flat)},
    {mm(1, Natural, kEB, 1, Sharp), mm(-3, Natural, kE | kG, -3, Flat)},
}};

// The note's own sign wins over what is in force, which is looked at just when the note has none.
// The last case takes whatever is left as a double flat, so the caller must first rule out codes
// above DoubleFlat.
int rowOf(std::uint8_t own, int inForce) {
    if (own == None) {
        switch (inForce) {
        case Sharp: return 1;
        case Flat: return 2;
        case DoubleSharp: return 3;
        case DoubleFlat: return 4;
        default: return 0;
        }
    }
    switch (own) {
    case Sharp: return 5;
    case Flat: return 6;
    case Natural: return 7;
    case DoubleSharp: return 8;
    default: return 9;
    }
}

// Folds the ten rows into five, because a three-semitone correction treats an own sign and an
// inherited one alike: rows 1 and 5 both become the sharp row, and 7 (own natural) joins 0.
int diff3Row(int row) {
    static constexpr std::array<int, 10> kMap = {0, 1, 2, 3, 4, 1, 2, 0, 3, 4};
    return kMap[static_cast<std::size_t>(row)];
}

// Moves a note `up` steps (negative: down); a cross-staff note's alternate position moves along.
void moveSteps(CKvMsg& note, int up) {
    // Vertical positions grow downwards, so moving up subtracts. One step is the height h of the
    // note's own line spacing, and the result is kept within 16 bits.
    if (up == 0) return;
    const int h = geometryOf(lineSpaceOf(note)).h;
    note.m_nY = platform::wrap16(note.m_nY - up * h);
    if (note.m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown)) note.m_nY2 = platform::wrap16(note.m_nY2 - up * h);
}

void apply(CKvMsg& note, const Action& action, int step, bool mayMove) {
    if (!action.valid) return;
    // Without permission to move, an action with no fallback leaves the note untouched, even
    // though the written key still differs from the stored one.
    if (action.mayMove && !mayMove) {
        if (action.hasStill) setAccidentalCode(note, action.stillAcc);
        return;
    }
    // The step must be the one read before the move, since the variant depends on where the head
    // starts. A step outside 0..6 takes the plain move.
    const bool variant = step >= 0 && step < 7 && (action.variantSteps & stepBit(step));
    moveSteps(note, variant ? action.variantUp : action.up);
    setAccidentalCode(note, variant ? action.variantAcc : action.acc);
}

bool onSteps(int step, std::uint8_t steps) { return step >= 0 && step < 7 && (steps & stepBit(step)); }

// The step of a note at its present position under the clef in force.
int currentStep(CKvMsg& note) {
    short step = 0;
    note.GetMidiKeyFromPosY(&step, nullptr);
    return step;
}

// Rewrites a sign as a simpler spelling of the same pitch. Single signs change only where a
// natural neighbour has that pitch: E sharp becomes F, C flat becomes B. Double signs always go: C
// double sharp becomes D natural, while E double sharp still needs a sharp and becomes F sharp.
void simplifySign(CKvMsg& note) {
    const int step = currentStep(note);
    switch (accidentalCode(note)) {
    case Sharp:
        if (onSteps(step, kEB)) {
            moveSteps(note, 1);
            setAccidentalCode(note, None);
        }
        break;
    case Flat:
        if (onSteps(step, kCF)) {
            moveSteps(note, -1);
            setAccidentalCode(note, None);
        }
        break;
    case DoubleSharp:
        moveSteps(note, 1);
        // The test uses the step from before the move: E and B lie a semitone below their
        // neighbour, so one semitone of the double sharp remains to be written.
        setAccidentalCode(note, onSteps(step, kEB) ? Sharp : Natural);
        break;
    case DoubleFlat:
        moveSteps(note, -1);
        setAccidentalCode(note, onSteps(step, kCF) ? Flat : Natural);
        break;
    default:
        break;
    }
}

// The walk of the measure passes: notes in play order with the clef in force (all voices, grace notes,
// chord members one by one); the measure's iteration list is left as it was.
template <typename Fn>
void forEachInPlayOrder(CKvMeas& meas, Fn fn) {
    if (!meas.m_pSystem) return;
    // The iteration list is copied and put back before the first callback, so callbacks may run
    // their own iteration over the measure without disturbing this walk.
    std::vector<std::uint32_t> saved = meas.m_arrIter;
    resetIteration(meas, 0, 1, 1, 0);
    const std::vector<std::uint32_t> list = meas.m_arrIter;
    meas.m_arrIter = std::move(saved);
    int clef = meas.m_byClef;
    for (std::uint32_t id : list) {
        // An id that the system no longer resolves is skipped. Clefs are consumed here and change
        // the clef handed to the notes after them, so callbacks don't receive them.
        CKvMsg* m = meas.m_pSystem->GetMsgFromMap(id);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Clef) {
            clef = m->m_wType;
            continue;
        }
        fn(*m, clef);
    }
}

// Re-sorts the chords of the measure: those inside beam groups always, the others with reorder.
void reorderChords(CKvMeas& meas, bool direct) {
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind == MsgKind::Chord && direct) m->ChordKeyOrder();
        if (m->m_nKind != MsgKind::Beam) continue;
        for (short k = 0; k < m->GetMsgNum(); ++k) {
            CKvMsg* member = m->GetMsg(k);
            if (!member) {
                --k;
                continue;
            }
            if (member->m_nKind == MsgKind::Chord) member->ChordKeyOrder();
        }
    }
}

}  // namespace

// Walks the measure's notes once: each is first re-spelled to match its stored key, then its sign
// is compared with the signature and with earlier signs in the measure, and dropped if it repeats
// them. Staves of types 2 and 3 are left alone.
void measUpdateNoteKeySignature(CKvMeas& meas, int simplify, int mayMove, int reorderChordsFlag, short /*unused*/) {
    const CKvStaff* staff = meas.staff();
    if (staff && (staff->m_byStaffType == 2 || staff->m_byStaffType == 3)) return;
    // Under the transposing clef no step counts as altered by the signature, so signs there are
    // not dropped for repeating it.
    const auto sig = meas.m_byClef == Clef::Transposing ? std::array<std::uint8_t, 7>{}
                                                        : signatureSteps(meas.m_byKeyType, meas.m_byKeyCount);
    // The sign last in force per natural key, not per step, so a sharp on one C has no effect on
    // the C an octave away.
    std::array<std::uint8_t, 128> seen{};
    forEachInPlayOrder(meas, [&](CKvMsg& note, int clef) {
        // The end of a tie is passed over entirely: it keeps its sign and does not alter what is
        // in force for later notes.
        if (note.m_nKind != MsgKind::Note || (note.m_wFlags & MsgFlag::TieEnd)) return;
        const bool changed = note.UpdateNoteKeySignature(simplify, mayMove) != 0;
        // Position and step are read after the re-spelling, which may have moved the head to
        // another line or space.
        const int natural = clampKey(note.GetDoReMiFromPosY(static_cast<short>(clef), 0, 0));
        const int step = note.GetDoReMiFromPosY(static_cast<short>(clef), 1, 0);
        std::uint8_t& e = seen[static_cast<std::size_t>(natural)];
        const std::uint8_t g = step >= 0 && step < 7 ? sig[static_cast<std::size_t>(step)] : None;
        const std::uint8_t o = accidentalCode(note);
        const bool forced = (note.m_wFlags & MsgFlag::AccidentalForced) != 0;
        // Drops a repeated sign unless the note's sign is forced. The flag also protects it under
        // the transposing clef; it is passed for single sharps and flats but not for naturals and
        // double signs. The entry in seen stays, so the next note is compared with the same sign.
        const auto redundant = [&](bool notUnderClef10) {
            if (forced || (notUnderClef10 && clef == Clef::Transposing)) return;
            setAccidentalCode(note, None);
        };
        if (e == None) {
            if (g == None) {
                e = o;
            } else if (o == None && changed) {
                // A re-spelled note with no sign would be read with the signature's alteration.
                // With F sharp in the signature, an E (64) stored as 65 becomes E sharp,
                // simplifying moves it to a bare F, and this natural keeps it at 65.
                setAccidentalCode(note, Natural);
                e = Natural;
            } else if (o == g) {
                redundant(true);
            } else {
                e = o;
            }
        } else if (e == Sharp || e == Flat) {
            // The same need arises from an earlier sign: a re-spelled note without one would
            // inherit that sharp or flat. A note that was not re-spelled inherits it as intended.
            if (o == None && changed) {
                setAccidentalCode(note, Natural);
                e = Natural;
            } else if (o == e) {
                redundant(true);
            } else if (o != None) {
                e = o;
            }
        } else if (e == Natural) {
            if (o == Natural) redundant(false);
            else if (o != None) e = o;
        } else {
            if (o == None && changed) {
                setAccidentalCode(note, Natural);
                e = Natural;
            } else if (o == e) {
                redundant(false);
            } else if (o != None) {
                e = o;
            }
        }
        note.MakeNoteMarkCtrl();
    });
    // Done after the walk, because re-spelling can move heads and so change the order within a
    // chord.
    reorderChords(meas, reorderChordsFlag != 0);
}

// Decision: a key-signature symbol inside the measure enters its accidental code at the step of its own
// position.
short measSetParamFromMidiKey(CKvMeas& meas) {
    CKvStaff* staff = meas.staff();
    if (staff && (staff->m_byStaffType == 2 || staff->m_byStaffType == 3)) {
        setParamFromDrumTable(meas, 0);
        return 1;
    }
    auto sig = signatureSteps(meas.m_byKeyType, meas.m_byKeyCount);
    // The last sign shown on each step in any octave, starting from the signature, whereas seen is
    // kept per octave. It decides whether a natural is still worth showing.
    auto cur = sig;
    std::array<std::uint8_t, 128> seen{};
    forEachInPlayOrder(meas, [&](CKvMsg& m, int clef) {
        if (m.m_nKind == MsgKind::KeySignature) {
            // A temporary note at the symbol's height turns that height into a step under the
            // current clef. The changed signature then applies to the notes after the symbol.
            CKvMsg probe(&meas);
            probe.m_nKind = MsgKind::Note;
            probe.m_nY = m.m_nY;
            const int step = probe.GetDoReMiFromPosY(static_cast<short>(clef), 1, 0);
            if (step >= 0 && step < 7) sig[static_cast<std::size_t>(step)] = accidentalCode(m);
            return;
        }
        if (m.m_nKind != MsgKind::Note) return;
        bool changed = false;
        if (m.GetMidiKeyFromPosY(nullptr, nullptr) != m.GetMidiKey()) {
            // Cross-staff notes have a second position to keep in line, so they are placed by
            // their own routine.
            if (m.m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown)) crossStaffPlace(m);
            else m.SetParamFromMidiKey(static_cast<short>(clef), m.GetMidiKey(), nullptr);
            changed = true;
        }
        const int natural = clampKey(m.GetDoReMiFromPosY(static_cast<short>(clef), 0, 0));
        const int stepValue = m.GetDoReMiFromPosY(static_cast<short>(clef), 1, 0);
        const std::size_t step = static_cast<std::size_t>(stepValue >= 0 && stepValue < 7 ? stepValue : 0);
        const std::uint8_t k = sig[step];
        std::uint8_t& e = seen[static_cast<std::size_t>(natural)];
        const std::uint8_t o = accidentalCode(m);
        const auto remove = [&] { setAccidentalCode(m, None); };
        if (e == None && k == None) {
            // A natural is dropped only if no octave of this step showed another sign. In C major,
            // after C sharp at 73 a natural on 60 stays, because cur holds the sharp though seen
            // has nothing for 60; without that sharp it goes.
            if (o == Natural && (cur[step] == None || cur[step] == Natural)) remove();
            // Read again rather than taken from o, since the natural may just have been removed.
            e = accidentalCode(m);
        } else if (e == None) {
            if (o == None && changed) {
                setAccidentalCode(m, Natural);
                e = Natural;
            } else if (o == k) {
                remove();
            } else {
                e = o;
            }
        } else if (e == Natural) {
            if (o == Natural) remove();
            else e = o;
        } else {
            if (o == None && changed) {
                setAccidentalCode(m, Natural);
                e = Natural;
            } else if (o == e) {
                remove();
            } else {
                e = o;
            }
        }
        if (accidentalCode(m) != None) cur[step] = accidentalCode(m);
        m.MakeNoteMarkCtrl();
    });
    return 1;
}

void regulAccidants(CKvMeas& meas) {
    forEachInPlayOrder(meas, [](CKvMsg& note, int) {
        if (note.m_nKind != MsgKind::Note) return;
        // If position alone gives the stored key, no sign is needed. Otherwise a bare note gets a
        // natural, while a sign already there is kept without checking that it yields the key.
        if (note.GetMidiKeyFromOnlyPosY() == note.GetMidiKey()) setAccidentalCode(note, None);
        else if (accidentalCode(note) == None) setAccidentalCode(note, Natural);
        note.MakeNoteMarkCtrl();
    });
}

}  // namespace quorbel

using namespace quorbel;

// The stored key of a clef-10 note is lowered by the tonic with the result kept in 0..127 (the 8-bit
// arithmetic would wrap a low key to a high one).
int CKvMsg::UpdateNoteKeySignature(int simplify, int mayMove) {
    // Compares the key as written with the stored key and picks a correction by size, direction
    // and present sign. Written 60 against stored 61 gives d = -1: column 0, row 0 of kDiff1, a
    // sharp. The result tells whether the keys differed, not whether a correction was found or
    // applied.
    if (m_nKind != MsgKind::Note) return 0;
    int stored = GetMidiKey();
    const CKvMeas* meas = measureOfNote(*this);
    if (meas && meas->m_byClef == Clef::Transposing && (meas->m_byKeyType == 1 || meas->m_byKeyType == 2))
        stored = clampKey(stored - tonicOffset(meas->m_byKeyType, meas->m_byKeyCount));
    short step = 0;
    short inForce = 0;
    const int written = GetMidiKeyFromPosY(&step, &inForce);
    const std::uint8_t own = accidentalCode(*this);
    const int d = written - stored;
    int result = 0;
    if (d != 0) {
        result = 1;
        const int column = d < 0 ? 0 : 1;
        const int size = d < 0 ? -d : d;
        // Differences above four semitones and signs beyond the five the tables know are left as
        // they are.
        if (size >= 1 && size <= 4 && own <= DoubleFlat) {
            const int row = rowOf(own, inForce);
            Action action;
            switch (size) {
            case 1: action = kDiff1[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]; break;
            case 2: action = kDiff2[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]; break;
            case 3: action = kDiff3[static_cast<std::size_t>(diff3Row(row))][static_cast<std::size_t>(column)]; break;
            default: action = kDiff4[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]; break;
            }
            apply(*this, action, step, mayMove != 0);
        }
        MakeNoteMarkCtrl();
    }
    // Runs even when the keys agreed, and does not affect the returned value.
    if (simplify) {
        simplifySign(*this);
        MakeNoteMarkCtrl();
    }
    return result;
}

void CKvMsg::CorrectKeySign() {
    if (m_nKind != MsgKind::Note) return;
    const CKvMeas* meas = measureInForce(*this, nullptr);
    if (!meas || meas->m_byClef == Clef::Percussion) return;
    const int key = GetMidiKey();
    const int pc = key % 12;
    // Prefers flats for D sharp and A sharp in any key, and for every sharp under key type 2: D
    // sharp (pitch class 3) becomes E flat with the same key.
    if (accidentalCode(*this) == Sharp && (meas->m_byKeyType == 2 || pc == 3 || pc == 10)) {
        moveSteps(*this, 1);
        setAccidentalCode(*this, Flat);
    }
    // Read again because the step above may have turned the sharp into a flat. Then a bare head
    // one step towards the sounding pitch is tried, such as F for E sharp.
    const std::uint8_t code = accidentalCode(*this);
    if (code != Sharp && code != Flat) return;
    const std::int16_t y = m_nY;
    const std::int16_t y2 = m_nY2;
    moveSteps(*this, code == Sharp ? 1 : -1);
    setAccidentalCode(*this, None);
    // The trial stands only if the bare head yields the stored key in context. E flat tried as D
    // fails and is put back; both positions are restored because moveSteps may have shifted both.
    if (GetMidiKeyFromPosY(nullptr, nullptr) != key) {
        m_nY = y;
        m_nY2 = y2;
        setAccidentalCode(*this, code);
    }
}

// Respells the note without touching its stored key. Mode 1 turns flats into sharps (D flat to C
// sharp), mode 2 sharps into flats, and mode 3 swaps whatever the note has for a neighbouring
// spelling. It returns 1 for any note, even if the mode did not apply.
int CKvMsg::ChangeOtherName(unsigned char mode) {
    if (m_nKind != MsgKind::Note) return 0;
    short step = 0;
    const short a = WhatIsAccidental(&step);
    const auto to = [&](int up, std::uint8_t code) {
        moveSteps(*this, up);
        setAccidentalCode(*this, code);
    };
    const bool eb = onSteps(step, kEB);
    const bool cf = onSteps(step, kCF);
    if (mode == 1) {
        if (a == Flat) to(-1, cf ? Natural : Sharp);
    } else if (mode == 2) {
        if (a == Sharp) to(1, eb ? Natural : Flat);
    } else if (mode == 3) {
        switch (a) {
        case None:
            // A bare note gets the neighbour's name: E becomes F flat, C becomes B sharp, and D,
            // with a whole tone below it, becomes C double sharp.
            if (eb) to(1, Flat);
            else if (cf) to(-1, Sharp);
            else to(-1, DoubleSharp);
            break;
        case Sharp: to(1, eb ? Natural : Flat); break;
        case Flat: to(-1, cf ? Natural : Sharp); break;
        case Natural: to(-1, cf ? Sharp : DoubleSharp); break;
        case DoubleSharp: to(1, eb ? Sharp : Natural); break;
        case DoubleFlat: to(-1, cf ? Flat : Natural); break;
        default: break;
        }
    }
    // Refreshes the signs of the whole measure, since this one may alter what later notes inherit.
    // Simplifying is off, as it would turn a chosen E sharp back into F; chords are re-sorted
    // because the head may have moved.
    if (CKvMeas* meas = measureInForce(*this, nullptr)) measUpdateNoteKeySignature(*meas, 0, 0, 1, 0);
    MakeNoteMarkCtrl();
    return 1;
}

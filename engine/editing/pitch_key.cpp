// Written position <-> sounding MIDI key of notes under clefs, key signatures, earlier accidentals of the
// measure and drum tables.
#include <algorithm>
#include <array>
#include <vector>

#include "engine/editing/drum_table.h"
#include "engine/editing/kv_doc.h"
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

// Turns a note's vertical position into a MIDI key and back. A clef's base minus the position is
// the height above key 0, which splits into octave and step; the way back solves the same sum for
// the position. On the natural key GetMidiKeyFromPosY lays an accidental: the note's own, else one
// set earlier in the measure, else the signature's. Under the percussion clef a drum table of the
// staff takes the place of these sums. The key itself is stored in the note's head bytes:
// MakeMidiMsgFromY and UpdateMidiMsg carry position to key, the two SetParam methods key to
// position.
constexpr std::array<int, 12> kSharpStep = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
// Steps count from C = 0 to B = 6. Pitch class 10 is step 5 in the sharp table (A sharp) and step
// 6 here (B flat); white keys get the same step in both.
constexpr std::array<int, 12> kFlatStep = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr std::array<bool, 12> kBlackKey = {false, true, false, true, false, false,
                                            true,  false, true, false, true, false};
constexpr std::array<int, 7> kStepSemitone = {0, 2, 4, 5, 7, 9, 11};
// Steps in the order a signature adds flats (B E A D G C F); sharps read it backwards.
constexpr std::array<int, 7> kFlatOrder = {6, 2, 5, 1, 4, 0, 3};
// Semitones from C to the tonic, indexed by the number of signs. Two sharps give 2 (D); five give
// -1 (the B below) rather than 11, so the offsets of both tables stay within -2 to 9.
constexpr std::array<int, 8> kSharpTonic = {0, 7, 2, 9, 4, -1, 6, 1};
constexpr std::array<int, 8> kFlatTonic = {0, 5, -2, 3, 8, 1, 6, -1};
constexpr std::uint16_t kCrossStaff = MsgFlag::CrossUp | MsgFlag::CrossDown;

constexpr std::uint8_t kDefaultVelocity = 100;
constexpr std::uint8_t kDefaultVelocity2 = 64;

// Base of the position-to-key distance of a clef; false for clefs whose keys are not derived.
bool clefBase(int clef, const StaffGeometry& g, int& base) {
    // base - y is the height above key 0, with y falling as the pitch rises. With sp 8, h is 4 and
    // the octave 28, so the treble base is 148; at y = 0 that is 5 octaves (140) and 2 steps (8),
    // the E of key 64.
    switch (clef) {
    case 1:
    case 9:
    case 10: base = 5 * g.octave + g.sp; return true;
    case 2: base = 4 * g.octave - g.h - g.sp; return true;
    case 3: base = 5 * g.octave - 2 * g.sp; return true;
    case 4: base = 5 * g.octave - 3 * g.sp; return true;
    case 5: base = 6 * g.octave + g.sp; return true;
    case 6: base = 4 * g.octave + g.sp; return true;
    case 7: base = 3 * g.octave - g.h - g.sp; return true;
    default: return false;
    }
}

// The position of a key under clefs 1..7 and 10 (s = the key's step, n = its octave number).
bool positionOfKey(int clef, int s, int n, const StaffGeometry& g, int& y) {
    // Each case solves base - y = n * o + s * h, with the base from clefBase, for y. Key 64 has s
    // = 2 and n = 5: under clef 1 with sp 8 this gives 8 - 8 - 0 = 0. Clef 9 has a base but no
    // case here, so callers leave the note's y as it was.
    const int h = g.h;
    const int o = g.octave;
    switch (clef) {
    case 1:
    case 10: y = g.sp - s * h - (n - 5) * o; return true;
    case 2: y = -((s + 1) * h + (n - 4) * o + g.sp); return true;
    case 3: y = -2 * g.sp - s * h - (n - 5) * o; return true;
    case 4: y = -3 * g.sp - s * h - (n - 5) * o; return true;
    case 5: y = g.sp - s * h - (n - 6) * o; return true;
    case 6: y = g.sp - s * h - (n - 4) * o; return true;
    case 7: y = -((s + 1) * h + (n - 3) * o + g.sp); return true;
    default: return false;
    }
}

// Head type and position of a key from the drum table of a staff; false without a table.
bool drumPlaceOfKey(CKvStaff* staff, int key, const StaffGeometry& g, std::uint16_t& headType, int& y) {
    const _DRUMTABLEITEM* table = GetDrumTable(staff);
    if (!table) return false;
    const std::uint16_t entry = table->keyEntries[static_cast<std::size_t>(clampKey(key))];
    headType = static_cast<std::uint16_t>(((entry >> kDrumHeadShift) & kDrumHeadMask) + 1);
    y = ((entry & kDrumStepMask) - kDrumStepBias) * g.h;
    return true;
}

}  // namespace

// The clef in force for a note of meas at x: the measure's clef, replaced by each clef symbol of the
// measure not right of x, in list order.
int clefAtX(CKvMeas& meas, short x) {
    int clef = meas.m_byClef;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind == MsgKind::Clef && m->m_nX <= x) clef = m->m_wType;
    }
    return clef;
}

namespace {

// Walks the notes of meas in play order (all voices, grace notes and chord members one by one, cross-staff
// notes with the staff they are drawn on) and calls fn(symbol, clefInForce) until fn returns false. The
// measure's iteration list is restored afterwards, so a caller's walk is not disturbed.
template <typename Fn>
void walkPlayOrder(CKvMeas& meas, Fn fn) {
    // resetIteration overwrites the measure's iteration list, so the result is copied out and the
    // old list put back before fn runs for the first time. A stop by fn therefore leaves nothing
    // to restore.
    std::vector<std::uint32_t> saved = meas.m_arrIter;
    resetIteration(meas, 0, 1, 1, 0);
    const std::vector<std::uint32_t> list = meas.m_arrIter;
    meas.m_arrIter = std::move(saved);
    int clef = meas.m_byClef;
    for (std::uint32_t id : list) {
        CKvMsg* m = meas.m_pSystem ? meas.m_pSystem->GetMsgFromMap(id) : nullptr;
        if (!m) continue;
        if (m->m_nKind == MsgKind::Clef) {
            clef = m->m_wType;
            continue;
        }
        if (!fn(*m, clef)) return;
    }
}

struct ContextResult {
    bool met = false;     // the note was reached in the walk
    int clef = 0;         // clef in force at the note
    // Accidental codes by natural key, 0 for none. Since the index is a key and not a step, a
    // sharp on the F of key 65 says nothing about the F of key 77.
    std::array<std::uint8_t, 128> acc{};
};

// The accidentals that notes before `note` in play order set (tie ends skipped unless tieEndsCount).
ContextResult accidentalsBefore(CKvMeas& meas, CKvMsg& note, bool tieEndsCount) {
    ContextResult r;
    r.clef = meas.m_byClef;
    walkPlayOrder(meas, [&](CKvMsg& m, int clef) {
        r.clef = clef;
        if (&m == &note) {
            r.met = true;
            return false;
        }
        if (m.m_nKind != MsgKind::Note) return true;
        if (!tieEndsCount && (m.m_wFlags & MsgFlag::TieEnd)) return true;
        const std::uint8_t code = accidentalCode(m);
        if (code == Accidental::None) return true;
        const short natural = m.GetDoReMiFromPosY(static_cast<short>(clef), 0, 0);
        // A later accidental on the same key replaces the earlier one. A natural is stored too, as
        // code 3, and so can cancel the signature.
        if (natural >= 0 && natural <= kMaxMidiKey) r.acc[static_cast<std::size_t>(natural)] = code;
        return true;
    });
    return r;
}

}  // namespace

// ---- shared helpers -----------------------------------------------------------------------------------

StaffGeometry geometryOf(int lineSpace) {
    StaffGeometry g;
    g.sp = platform::wrap16(lineSpace);
    g.h = g.sp >> 1;
    g.octave = 4 * g.sp - g.h;
    return g;
}

int lineSpaceOf(const CKvObject& object) {
    const CKvDoc* doc = object.m_pSystem ? object.m_pSystem->m_pDoc : nullptr;
    return doc ? platform::wrap16(doc->m_nLineSpace) : 0;
}

CKvMeas* measureOfNote(const CKvMsg& msg) {
    const CKvObject* at = msg.m_pParent;
    for (int depth = 0; at && depth < 4; ++depth) {
        if (at->m_nObjType == ObjType::Measure) return dynamic_cast<CKvMeas*>(const_cast<CKvObject*>(at));
        at = at->m_pParent;
    }
    return nullptr;
}

CKvMeas* measureInForce(const CKvMsg& msg, bool* crossStaff) {
    if (crossStaff) *crossStaff = false;
    CKvMeas* own = measureOfNote(msg);
    if (!own) return nullptr;
    CKvMeas* other = nullptr;
    // CrossUp is looked at first. If the neighbour on the flagged side does not exist, the other
    // side is not tried: the own measure is returned and crossStaff stays false.
    if (msg.m_wFlags & MsgFlag::CrossUp) other = own->GetUpMeas();
    else if (msg.m_wFlags & MsgFlag::CrossDown) other = own->GetDownMeas();
    if (!other) return own;
    if (crossStaff) *crossStaff = true;
    return other;
}

// The percussion staves are told by the staff type (m_byStaffType), not the object kind.
bool isDrumStaffType(const CKvStaff* staff) {
    return staff && (staff->m_byStaffType == 2 || staff->m_byStaffType == 3 || staff->m_byStaffType == 4);
}

int accidentalShift(int code) {
    switch (code) {
    case Accidental::Sharp: return 1;
    case Accidental::Flat: return -1;
    case Accidental::DoubleSharp: return 2;
    case Accidental::DoubleFlat: return -2;
    default: return 0;
    }
}

std::array<std::uint8_t, 7> signatureSteps(std::uint8_t keyType, std::uint8_t keyCount) {
    std::array<std::uint8_t, 7> sig{};
    if (keyType != 1 && keyType != 2) return sig;
    const int count = std::min<int>(keyCount, 7);
    for (int i = 0; i < count; ++i) {
        // Three sharps take entries 6, 5 and 4 of the flat order: steps 3, 0 and 4 (F, C, G). The
        // stored key type, 1 or 2, equals the code of a sharp or a flat, so a value of sig can be
        // used as an accidental code directly.
        const int step = keyType == 2 ? kFlatOrder[static_cast<std::size_t>(i)] : kFlatOrder[static_cast<std::size_t>(6 - i)];
        sig[static_cast<std::size_t>(step)] = keyType;
    }
    return sig;
}

int tonicOffset(int keyType, int keyCount) {
    if (keyCount < 0 || keyCount > 7) return 0;
    if (keyType == 1) return kSharpTonic[static_cast<std::size_t>(keyCount)];
    if (keyType == 2) return kFlatTonic[static_cast<std::size_t>(keyCount)];
    return 0;
}

int clampKey(int key) { return std::clamp(key, 0, kMaxMidiKey); }

void setAccidentalCode(CKvMsg& msg, std::uint8_t code) {
    msg.m_byAccidental = static_cast<std::uint8_t>((msg.m_byAccidental & ~Accidental::CodeMask) | (code & Accidental::CodeMask));
}

std::uint8_t accidentalCode(const CKvMsg& msg) { return msg.m_byAccidental & Accidental::CodeMask; }

short measMidiKeyFromPosY(CKvMeas& meas, short x, short y) {
    int clef = meas.m_byClef;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind == MsgKind::Clef) clef = m->m_wType;
    }
    // The probe below gets neither a head type nor a stored key, which the percussion branch of
    // GetDoReMiFromPosY works from, so a drum measure is read as treble.
    if (clef == Clef::Percussion) clef = Clef::Treble;
    CKvMsg probe(&meas);
    probe.m_nKind = MsgKind::Note;
    probe.m_nX = x;
    probe.m_nY = y;
    return static_cast<short>(clampKey(probe.GetDoReMiFromPosY(static_cast<short>(clef), 0, 0)));
}

}  // namespace quorbel

using namespace quorbel;

// Seam of the model: the pitch fields from a key.
void quorbel::setParamFromMidiKey(CKvMsg& msg, int clef, std::uint8_t key, CKvStaff* staff) {
    msg.SetParamFromMidiKey(static_cast<short>(clef), key, staff);
}

// Keys above 127 are no MIDI keys; they are read as 127.
void CKvMsg::SetParamFromMidiKey(short clef, unsigned char key, CKvStaff* staff) {
    if (m_nKind != MsgKind::Note) return;
    const int k = clampKey(key);
    const StaffGeometry g = geometryOf(lineSpaceOf(*this));
    int pc = k % 12;
    const int n = k / 12;
    const int s = kSharpStep[static_cast<std::size_t>(pc)];
    int y = m_nY;
    if (clef == Clef::Percussion) {
        std::uint16_t headType = 0;
        if (drumPlaceOfKey(staff, k, g, headType, y)) {
            m_wStyle = headType;
            m_nY = platform::wrap16(y);
            setAccidentalCode(*this, Accidental::None);
        }
        MakeNoteMarkCtrl();
        return;
    }
    if (clef >= 1 && clef <= 10) {
        if (positionOfKey(clef, s, n, g, y)) m_nY = platform::wrap16(y);
    } else {
        // Under any other clef the position stays, and pitch class 0 makes sure that no accidental
        // is set.
        pc = 0;
    }
    std::uint8_t code = kBlackKey[static_cast<std::size_t>(pc)] ? Accidental::Sharp : Accidental::None;
    const CKvMeas* meas = measureOfNote(*this);
    // The spelling starts as a sharp; under a flat signature it becomes the flat of the next step
    // up, h higher on the staff. Key 70 in treble with sp 8 is first y = 8 - 20 = -12 with a sharp
    // (A), then -16 with a flat (B).
    if (meas && meas->m_byKeyType == 2 && code == Accidental::Sharp) {
        m_nY = platform::wrap16(m_nY - g.h);
        code = Accidental::Flat;
    }
    setAccidentalCode(*this, code);
    MakeNoteMarkCtrl();
}

// Respells the stored key with sharps or flats as the caller asks. The signature is not consulted,
// so outside the percussion clef a black key gets a sign of its own even where the signature has
// it.
void CKvMsg::OtherSetParamFromMidiKey(int sharps) {
    if (m_nKind != MsgKind::Note) return;
    const int key = clampKey(GetMidiKey());
    const auto& stepTable = sharps ? kSharpStep : kFlatStep;
    CKvMeas* own = measureOfNote(*this);
    bool cross = false;
    CKvMeas* meas = measureInForce(*this, &cross);
    // Without a neighbour measure the flags must go: GetDoReMiFromPosY reads m_nY2 while either is
    // set, and only m_nY is computed below.
    if (!cross) m_wFlags &= static_cast<std::uint16_t>(~kCrossStaff);
    const std::int16_t oldY = m_nY;
    const std::int16_t oldY2 = m_nY2;
    if (cross) std::swap(m_nY, m_nY2);
    const int clef = meas ? clefAtX(*meas, m_nX) : (own ? own->m_byClef : 0);
    const StaffGeometry g = geometryOf(lineSpaceOf(*this));
    const int pc = key % 12;
    const int n = key / 12;
    int y = m_nY;
    if (clef == Clef::Percussion) {
        std::uint16_t headType = 0;
        if (drumPlaceOfKey(GetParentStaffOfMsg(*this), key, g, headType, y)) {
            m_wStyle = headType;
            m_nY = platform::wrap16(y);
        }
        // The exchanged positions are put back here too, as after any other clef.
        if (cross) {
            const std::int16_t computed = m_nY;
            m_nY2 = computed;
            m_nY = platform::wrap16(computed - oldY2 + oldY);
        }
        MakeNoteMarkCtrl();
        return;
    }
    if (clef >= 1 && clef <= 7 && positionOfKey(clef, stepTable[static_cast<std::size_t>(pc)], n, g, y))
        m_nY = platform::wrap16(y);
    std::uint8_t code = Accidental::None;
    if (kBlackKey[static_cast<std::size_t>(pc)]) code = sharps ? Accidental::Sharp : Accidental::Flat;
    setAccidentalCode(*this, code);
    if (cross) {
        // The position computed on the other staff is the alternate one; the own position moves by as much.
        const std::int16_t computed = m_nY;
        m_nY2 = computed;
        // With old positions 20 and -30 and a computed -34, m_nY2 becomes -34 and m_nY becomes -34
        // + 30 + 20 = 16: both have moved by -4.
        m_nY = platform::wrap16(computed - oldY2 + oldY);
    }
    MakeNoteMarkCtrl();
}

short CKvMsg::GetDoReMiFromPosY(short clef, int stepOnly, int withAccidental) {
    if (m_nKind != MsgKind::Note) return 255;
    const StaffGeometry g = geometryOf(lineSpaceOf(*this));
    if (clef == Clef::Percussion) {
        CKvMeas* meas = measureOfNote(*this);
        CKvStaff* staff = meas ? meas->staff() : nullptr;
        const _DRUMTABLEITEM* table = staff ? GetDrumTable(staff) : nullptr;
        if (!table || g.h == 0) return 0;
        // Finds the drum by head type and staff place. A place outside the table, or a cell
        // without a key, falls back on the key stored in the head. stepOnly has no effect in this
        // branch; the result is a key.
        const int idx = m_nY / g.h + kDrumStepBias;
        const int t = static_cast<int>(m_wStyle) - 1;
        if (idx >= 0 && idx < kDrumPlaces && t >= 0 && t < kDrumPlaces &&
            table->keyMap[static_cast<std::size_t>(t)][static_cast<std::size_t>(idx)] < kDrumNone)
            return table->keyMap[static_cast<std::size_t>(t)][static_cast<std::size_t>(idx)];
        return GetMidiKey();
    }
    const int y = (m_wFlags & kCrossStaff) ? m_nY2 : m_nY;
    int base = 0;
    int step = 0;
    int key = kDefaultKey;
    // Without a line spacing there is no staff to measure on: keys default as without a clef.
    if (g.h > 0 && clefBase(clef, g, base)) {
        // A place below key 0 counts as key 0. Bass clef, sp 8, y = 0: base 100, 100 / 4 = 25
        // steps, 25 % 7 = 4, and 100 / 28 = 3 octaves, so the key is 7 + 36 = 43.
        const int d = std::max(0, base - y);
        step = (d / g.h) % 7;
        key = kStepSemitone[static_cast<std::size_t>(step)] + 12 * (d / g.octave);
    }
    if (stepOnly == 1) return static_cast<short>(step);
    if (withAccidental == 1) key += accidentalShift(accidentalCode(*this));
    return static_cast<short>(clampKey(key));
}

short CKvMsg::GetMidiKeyFromPosY(short* step, short* accidental) {
    if (m_nKind != MsgKind::Note) return -1;
    CKvMeas* meas = measureInForce(*this, nullptr);
    if (!meas) {
        // A note outside a measure: read under the treble clef without context.
        const short natural = GetDoReMiFromPosY(Clef::Treble, 0, 0);
        const int code = accidentalCode(*this);
        if (step) *step = GetDoReMiFromPosY(Clef::Treble, 1, 0);
        if (accidental) *accidental = static_cast<short>(code);
        return static_cast<short>(clampKey(natural + accidentalShift(code)));
    }
    const auto sig = meas->m_byClef == Clef::Transposing ? std::array<std::uint8_t, 7>{}
                                                         : signatureSteps(meas->m_byKeyType, meas->m_byKeyCount);
    // A cross-staff note is read in the measure it is drawn in, so that measure's clef, signature
    // and accidentals count. Signs on tie ends are passed over.
    const ContextResult ctx = accidentalsBefore(*meas, *this, false);
    const int clef = ctx.clef;
    if (isDrumStaffType(GetParentStaffOfMsg(*this))) {
        // Decision: a drum note reports step 0 (its step has no meaning on a drum staff).
        if (step) *step = 0;
        if (accidental) *accidental = 0;
        return static_cast<short>(clampKey(GetDoReMiFromPosY(Clef::Percussion, 0, 0)));
    }
    const int natural = GetDoReMiFromPosY(static_cast<short>(clef), 0, 0);
    const int st = GetDoReMiFromPosY(static_cast<short>(clef), 1, 0);
    int a = ctx.acc[static_cast<std::size_t>(clampKey(natural))];
    // 0 means no earlier sign on this key; only then is the signature used. With one sharp, an F
    // at natural key 65 sounds 66; after a natural on the same F the code is 3, the signature is
    // skipped and the key is 65. The note's own sign outranks both.
    if (a == 0 && st >= 0 && st < 7) a = sig[static_cast<std::size_t>(st)];
    if (accidentalCode(*this) != Accidental::None) a = accidentalCode(*this);
    if (step) *step = static_cast<short>(st);
    if (accidental) *accidental = static_cast<short>(a);
    return static_cast<short>(clampKey(natural + accidentalShift(a)));
}

// Decision: key-signature symbols inside the measure contribute nothing to this walk.
short CKvMsg::GetMidiKeyFromOnlyPosY() {
    if (m_nKind != MsgKind::Note) return -1;
    CKvMeas* meas = measureInForce(*this, nullptr);
    if (!meas) return static_cast<short>(clampKey(GetDoReMiFromPosY(Clef::Treble, 0, 0)));
    auto sig = signatureSteps(meas->m_byKeyType, meas->m_byKeyCount);
    int clef = meas->m_byClef;
    const auto enter = [&](CKvMsg& note) {
        const std::uint8_t code = accidentalCode(note);
        if (note.m_nKind != MsgKind::Note || &note == this || code == Accidental::None) return;
        const int st = note.GetDoReMiFromPosY(static_cast<short>(clef), 1, 0);
        // Stored by step, so unlike in accidentalsBefore a sign holds for every octave: a sharp on
        // key 65 also raises a later F at 77 to 78.
        if (st >= 0 && st < 7) sig[static_cast<std::size_t>(st)] = code;
    };
    for (short i = 0; i < meas->GetMsgNum(); ++i) {
        CKvMsg* m = meas->GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        // Stops at the first symbol at or right of the note, which counts on the list being
        // ordered by x.
        if (m->m_nX >= m_nX) break;
        if (m->m_nKind == MsgKind::Clef) {
            clef = m->m_wType;
        } else if (m->m_nKind == MsgKind::Note) {
            enter(*m);
        } else if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam) {
            for (short k = 0; k < m->GetMsgNum(); ++k) {
                CKvMsg* member = m->GetMsg(k);
                if (!member) {
                    --k;
                    continue;
                }
                if (member->m_nKind == MsgKind::Chord) {
                    for (short j = 0; j < member->GetMsgNum(); ++j)
                        if (CKvMsg* inner = member->GetMsg(j)) enter(*inner);
                } else if (member->m_nX < m_nX) {
                    enter(*member);
                }
            }
        }
    }
    const int natural = GetDoReMiFromPosY(static_cast<short>(clef), 0, 0);
    const int st = GetDoReMiFromPosY(static_cast<short>(clef), 1, 0);
    const int a = st >= 0 && st < 7 ? sig[static_cast<std::size_t>(st)] : 0;
    return static_cast<short>(clampKey(natural + accidentalShift(a)));
}

short CKvMsg::WhatIsAccidental(short* step) {
    if (m_nKind != MsgKind::Note) return -1;
    CKvMeas* meas = measureInForce(*this, nullptr);
    if (!meas) return static_cast<short>(accidentalCode(*this));
    if (meas->m_byClef == Clef::Percussion) return -1;
    const auto sig = meas->m_byClef == Clef::Transposing ? std::array<std::uint8_t, 7>{}
                                                         : signatureSteps(meas->m_byKeyType, meas->m_byKeyCount);
    // Tie ends count here, unlike in GetMidiKeyFromPosY. A note the walk does not reach gives 0,
    // and step is written only after the checks, so an early return leaves it untouched.
    const ContextResult ctx = accidentalsBefore(*meas, *this, true);
    if (!ctx.met) return 0;
    if (ctx.clef == Clef::Percussion) return -1;
    const int natural = GetDoReMiFromPosY(static_cast<short>(ctx.clef), 0, 0);
    const int st = GetDoReMiFromPosY(static_cast<short>(ctx.clef), 1, 0);
    if (step) *step = static_cast<short>(st);
    if (accidentalCode(*this) != Accidental::None) return accidentalCode(*this);
    if (const int a = ctx.acc[static_cast<std::size_t>(clampKey(natural))]) return static_cast<short>(a);
    return st >= 0 && st < 7 ? sig[static_cast<std::size_t>(st)] : 0;
}

// The tonic of a clef-10 measure is added with the key limited to 0..127 (the stored byte would wrap).
void CKvMsg::MakeMidiMsgFromY(int setPlayLength) {
    if (m_nKind != MsgKind::Note) return;
    CalcPlayTime();
    const std::uint32_t length = m_wPlayTime;
    NoteHead head;
    // A note without a head gets a zeroed one first, so that SetNoteHead below has bytes to fill.
    // The defaults apply only in this case; a head already there keeps its velocities.
    if (!GetNoteHead(head)) {
        head.velocity = kDefaultVelocity;
        head.velocity2 = kDefaultVelocity2;
        head.voice = m_nVoice;
        head.length = length;
        head.offset = 0;
        const std::array<std::uint8_t, kNoteHeadBytes> zero{};
        SetHead(static_cast<short>(kNoteHeadBytes), zero.data());
    }
    int key = GetMidiKeyFromPosY(nullptr, nullptr);
    const CKvMeas* meas = measureOfNote(*this);
    // A clef-10 note is written in C: key 60 under two flats gets tonicOffset -2 and is stored as
    // 58. The signature is that of the note's own measure, even when the note is drawn on a
    // neighbouring staff.
    if (meas && meas->m_byClef == Clef::Transposing && (meas->m_byKeyType == 1 || meas->m_byKeyType == 2))
        key += tonicOffset(meas->m_byKeyType, meas->m_byKeyCount);
    head.key = static_cast<std::uint8_t>(clampKey(key));
    if (setPlayLength == 1) head.length = length;
    SetNoteHead(head);
    m_wOrgStartTime = m_wStartTime;
}

void CKvMsg::UpdateMidiMsg() {
    NoteHead head;
    // Replaces just the key of a head that exists; velocities and length stay, and a note without
    // a head is left alone.
    if (m_nKind != MsgKind::Note || !GetNoteHead(head)) return;
    head.key = static_cast<std::uint8_t>(clampKey(GetMidiKeyFromPosY(nullptr, nullptr)));
    SetNoteHead(head);
}

int CKvMsg::SetMidiKey(unsigned char key) {
    if (m_nKind != MsgKind::Note) return 0;
    // Byte 0 of the head is the key. The result 1 says that the symbol is a note, also when there
    // is no head to store the key in.
    if (headSize() >= kNoteHeadBytes) head()[0] = key;
    return 1;
}

unsigned char CKvMsg::GetMidiKey() const {
    if (m_nKind != MsgKind::Note || headSize() < kNoteHeadBytes) return 0;
    return head()[0];
}

int CKvMsg::SetVelocity(unsigned char velocity) {
    // Byte 1 of the head is the velocity. Unlike SetMidiKey, this gives 0 when there is no head.
    if (m_nKind != MsgKind::Note || headSize() < kNoteHeadBytes) return 0;
    head()[1] = velocity;
    return 1;
}

unsigned char CKvMsg::GetVelocity() const {
    if (m_nKind != MsgKind::Note || headSize() < kNoteHeadBytes) return 0;
    return head()[1];
}

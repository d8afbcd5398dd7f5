// Chords: making and dissolving them, member order, dots beside seconds and accidental columns.
#include "engine/editing/chords.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/editing/deletion.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "platform/core/rounding.h"

namespace quorbel {
namespace {

constexpr int kFreeMemoryBytes = 1000000;
constexpr std::uint16_t kNormalSize = 16;


// Keeps the order of the chord's list. Callers take the front as the lowest note and the back as
// the highest, which holds while the members are sorted with the larger y first.
std::vector<CKvMsg*> noteMembers(CKvMsg& chord) {
    std::vector<CKvMsg*> out = symbolsOf(chord);
    std::erase_if(out, [](const CKvMsg* m) { return m->m_nKind != MsgKind::Note; });
    return out;
}

// Splits notes walked in order into normal and displaced heads: a note within half a line spacing of the
// previous one (a second) alternates sides, any other note is normal and restarts the alternation.
std::vector<bool> displacedHeads(const std::vector<CKvMsg*>& walk, int halfSpace) {
    std::vector<bool> displaced(walk.size(), false);
    for (std::size_t i = 1; i < walk.size(); ++i) {
        const int gap = std::abs(walk[i]->m_nY - walk[i - 1]->m_nY);
        // With a half space of 4, notes at y 20, 16 and 12 come out normal, displaced, normal: the
        // third is a second from a displaced head, so it goes back to the normal side.
        displaced[i] = gap <= halfSpace ? !displaced[i - 1] : false;
    }
    return displaced;
}

short indexOf(CKvObject& container, const CKvMsg& msg) {
    for (short i = 0; i < container.GetMsgNum(); ++i) {
        CKvMsg* m = container.GetMsg(i);
        if (!m) {
            // Tests the same index again, so this loop and the others of its form rely on GetMsg
            // taking a handle it cannot resolve out of the list.
            --i;
            continue;
        }
        if (m == &msg) return i;
    }
    return -1;
}

// A chord that could not be placed gives its members back to the measure and goes. A measure holding a
// multi-measure rest refuses new notes, but these were its own: refused, a member would keep the freed chord
// as its parent.
void returnMembers(CKvMeas& meas, CKvMsg* chord) {
    for (CKvMsg* member : symbolsOf(*chord)) {
        member->m_wFlags = static_cast<std::uint16_t>(member->m_wFlags & ~MsgFlag::InChord);
        if (!addToMeasure(meas, member, 1)) meas.CKvObject::AddMsg(member, 1, 1);
    }
    // Emptied first, so that the chord no longer refers to the notes when it is deleted.
    chord->m_arrHandle.clear();
    delete chord;
}

}  // namespace

// A length without direction; layChord gives it its sign. It is 0 for a symbol that is not
// attached to a document.
int defaultStemLength(const CKvMsg& msg) {
    const CKvDoc* doc = msg.m_pSystem ? msg.m_pSystem->m_pDoc : nullptr;
    return doc ? doc->m_nStaffHeight78 : 0;
}

// Puts the replacement in the same slot, so the order of the list is kept. The old symbol is
// neither freed nor taken out of the map here; that is left to the caller.
bool replaceHandle(CKvObject& container, CKvMsg& old, CKvMsg& replacement) {
    for (tagKvHANDLE& handle : container.m_arrHandle) {
        // Id 0 marks a symbol that is not registered, so it must not match a handle.
        if (handle.id != old.m_dwMsgID || old.m_dwMsgID == 0) continue;
        if (!container.m_pSystem) return false;
        replacement.m_pSystem = container.m_pSystem;
        replacement.m_dwMsgID = container.m_pSystem->AddMsgToMap(&replacement);
        replacement.m_pParent = &container;
        replacement.m_nParentType = container.m_nObjType;
        handle.id = replacement.m_dwMsgID;
        handle.flag = 1;
        return true;
    }
    return false;
}

// Drops the handle and nothing else: the symbol lives on with its id and parent pointer, and the
// caller has to place it elsewhere. An index out of range, such as the -1 of indexOf, is ignored.
void detachHandle(CKvObject& container, short index) {
    if (index < 0 || index >= container.GetMsgNum()) return;
    container.m_arrHandle.erase(container.m_arrHandle.begin() + index);
}

// Comparator over pointers to symbol pointers. y grows downward, so putting the larger y first
// orders notes from lowest to highest; a symbol that is not a note counts as equal.
int CompareNoteY(const void* a, const void* b) {
    const CKvMsg* p = *static_cast<const CKvMsg* const*>(a);
    const CKvMsg* q = *static_cast<const CKvMsg* const*>(b);
    if (p->m_nKind != MsgKind::Note || q->m_nKind != MsgKind::Note || p->m_nY == q->m_nY) return 0;
    return p->m_nY > q->m_nY ? -1 : 1;
}

std::vector<CKvMsg*> displacedChordNotes(CKvMsg& chord) {
    std::vector<CKvMsg*> walk = noteMembers(chord);
    // The walk starts at the end away from the heads' stem tip: from the highest note with the
    // stem down (m_nStem above 0), from the lowest with it up. The first note walked is never
    // displaced.
    if (chord.m_nStem > 0) std::reverse(walk.begin(), walk.end());
    const std::vector<bool> displaced = displacedHeads(walk, lineSpaceOf(chord) / 2);
    std::vector<CKvMsg*> out;
    for (std::size_t i = 0; i < walk.size(); ++i)
        if (displaced[i]) out.push_back(walk[i]);
    return out;
}

void layChord(CKvMsg& chord) {
    const std::vector<CKvMsg*> notes = noteMembers(chord);
    if (notes.empty()) return;
    const int h = lineSpaceOf(chord) / 2;
    const CKvMsg* lowest = notes.front();
    const CKvMsg* highest = notes.back();
    const int stem = defaultStemLength(chord);
    // Compares how far the outer notes are from y = -4h. With h 5 that is -20: a lowest note at
    // -15 is 5 away and a highest at -40 is 20 away, so the stem goes down. A tie also goes down.
    if (std::abs(lowest->m_nY + 4 * h) <= std::abs(highest->m_nY + 4 * h)) {
        chord.m_nStem = stem;
        // The chord's y is that of the note where the stem starts: the highest for a stem down,
        // the lowest for a stem up.
        chord.m_nY = highest->m_nY;
    } else {
        chord.m_nStem = -stem;
        chord.m_nY = lowest->m_nY;
    }
    changeNoteDirection(chord, 3);
    // Dots and accidentals come after the stem is set, because both choose their head columns by
    // its sign.
    chord.ChordDotOrder();
    chord.ChordKeyOrder();
}

// Dissolves one level of a chord or a beam: a chord inside a beam comes back to the measure still
// as a chord.
void disAssembleBeam(CKvMeas& meas, short index) {
    CKvMsg* container = meas.GetMsg(index);
    if (!container || (container->m_nKind != MsgKind::Chord && container->m_nKind != MsgKind::Beam)) return;
    // The container leaves the list before its members enter it, since inserting them could shift
    // the index.
    detachHandle(meas, index);
    for (CKvMsg* member : symbolsOf(*container)) {
        member->m_wFlags &= static_cast<std::uint16_t>(~(MsgFlag::InChord | MsgFlag::InBeam));
        // Each member gets its sorted place again, because code such as autoBindByChord relies on
        // the measure being in x order.
        meas.InsertMsg(measSortedIndex(meas, *member), member, 1, 1);
        updatePos(*member, 0);
    }
    container->m_arrHandle.clear();
    // A registered container is handed to the system's map by its id; just one without an id or
    // system is deleted directly.
    if (CKvSystem* system = container->m_pSystem; system && container->m_dwMsgID != 0)
        system->RemoveMsgFromMap(container->m_dwMsgID);
    else
        delete container;
}

// Voice 0 stands for all voices here. The walk covers the measure's own list, so chords held by a
// beam stay as they are.
void disAssembleChord(CKvMeas& meas, std::uint8_t voice) {
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind != MsgKind::Chord || (voice != 0 && m->m_nVoice != voice)) continue;
        disAssembleBeam(meas, i);
        i = -1;  // the members went back into the list: walk it again
    }
}

// Limited to chords whose x lies from x1 to x2, both ends included. Unlike the overload above,
// voice 0 matches voice 0 alone. Returns 1 if a chord was dissolved.
int disAssembleChord(CKvMeas& meas, std::uint8_t voice, short x1, short x2) {
    int done = 0;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind != MsgKind::Chord || m->m_nVoice != voice || m->m_nX < x1 || m->m_nX > x2) continue;
        disAssembleBeam(meas, i);
        done = 1;
        i = -1;
    }
    return done;
}

// Binds the voice's notes from x1 to x2 into one chord. The first note found sets its x, value,
// dots and style, and the others are made to follow it.
void makeChord(CKvMeas& meas, std::uint8_t voice, short x1, short x2) {
    if (x2 < x1) return;
    // Beams go before chords: dissolving a beam can bring chords into the measure's list, which
    // the next call then opens so that their notes can be gathered.
    disAssembleBeamRange(meas, voice, x1, x2);
    disAssembleChord(meas, voice, x1, x2);
    CKvMsg* chord = nullptr;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind != MsgKind::Note || m->m_nVoice != voice || m->m_nX < x1 || m->m_nX > x2) continue;
        if (!chord) {
            chord = m->CreateChord();
            if (!chord) return;
            // The note already belongs to the chord, so its measure handle goes. Stepping i back
            // matters because the next symbol moves into this index.
            detachHandle(meas, i--);
            continue;
        }
        // A negative result covers a note at a height the chord already has. Such a note is
        // removed from the measure instead of moved, and its links are cut first, while it can
        // still be reached.
        if (chord->AddMsgToChord(m) < 0) {
            cutLinksOfRemoved(meas.m_pSystem ? meas.m_pSystem->m_pDoc : nullptr, *m);
            meas.RemoveMsgAt(i--);
        } else {
            detachHandle(meas, i--);
        }
    }
    if (!chord) return;
    // There is no minimum count: a single note in the range also becomes a chord, whereas
    // autoBindByChord needs two.
    if (!addToMeasure(meas, chord, 1)) {
        returnMembers(meas, chord);
        return;
    }
    // Sorting by height comes first, since the dot layout takes neighbours in the list as
    // neighbours in pitch.
    chord->ChordYOrder();
    chord->ChordKeyOrder();
    chord->ChordDotOrder();
    changeNoteDirection(*chord, 3);
    updateStartTime(meas, voice, false);
}

void autoBindByChord(CKvMeas& meas, std::uint8_t voice) {
    // Runs of the voice's notes at one x, in list order (the list is kept in x order).
    std::vector<std::vector<CKvMsg*>> runs;
    // The runs are collected completely before the list is changed below. Symbols of other voices
    // or kinds between two notes at the same x do not split a run.
    for (CKvMsg* m : symbolsOf(meas)) {
        if (m->m_nVoice != voice || m->m_nKind != MsgKind::Note) continue;
        if (runs.empty() || runs.back().front()->m_nX != m->m_nX) runs.emplace_back();
        runs.back().push_back(m);
    }
    for (const auto& run : runs) {
        if (run.size() < 2) continue;
        CKvMsg* chord = run.front()->CreateChord();
        if (!chord) continue;
        for (CKvMsg* note : run) {
            // CreateChord has already put the first note in. The others go through addMember, so
            // they keep their own value and dots, and notes at equal height are not turned away as
            // in AddMsgToChord.
            if (note != run.front()) addMember(*chord, note, 1, 1);
            // Looked up anew for each note, because every detached handle moves the ones after it.
            detachHandle(meas, indexOf(meas, *note));
        }
        updatePos(*chord, 0);
        if (chord->GetMsgNum() < 2 || !addToMeasure(meas, chord, 1)) returnMembers(meas, chord);
    }
    updateStartTime(meas, voice, false);
}

// Leaves the chord and its members in place and returns a separate symbol with the values of the
// first member, which the caller takes over. Null for a null or empty chord or when memory runs
// out.
CKvMsg* updateChordToNote(CKvMeas&, CKvMsg* chord) {
    if (!chord) return nullptr;
    const std::vector<CKvMsg*> members = symbolsOf(*chord);
    if (members.empty()) return nullptr;
    CKvMsg* copy = new (std::nothrow) CKvMsg();
    if (!copy) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    *copy = *members.front();
    return copy;
}

// Finds the point with the smallest y, so the highest on the page. x and y are written just when a
// symbol is found, which the result 1 reports; their values on entry do not matter.
int maxTopPoint(CKvMeas& meas, std::uint8_t voice, short x1, short x2, short& x, short& y, short& beamRise,
                int& hasBeam) {
    bool found = false;
    const auto consider = [&](short px, int py) {
        if (!found || py < y) {
            found = true;
            x = px;
            y = platform::wrap16(py);
        }
    };
    const auto topOf = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Note) {
            // A stem up has a negative length: a head at y 10 with stem -35 reaches -25. With the
            // stem down the head itself is the top.
            consider(m.m_nX, m.m_nStem < 0 ? m.m_nY + m.m_nStem : m.m_nY);
        } else if (m.m_nKind == MsgKind::Chord) {
            const std::vector<CKvMsg*> notes = noteMembers(m);
            if (!notes.empty()) consider(m.m_nX, notes.back()->m_nY);
            // The chord's y is where its stem starts, so the tip is measured from there and not
            // from the highest note.
            if (m.m_nStem < 0) consider(m.m_nX, m.m_nY + m.m_nStem);
        }
    };
    for (CKvMsg* m : symbolsOf(meas)) {
        if (m->m_nVoice != voice || m->m_nX < x1 || m->m_nX > x2) continue;
        if (m->m_nKind == MsgKind::Beam) {
            // hasBeam is set but not cleared here, so the caller has to start it at 0. With
            // several beams in the range, beamRise is that of the last one.
            hasBeam = 1;
            beamRise = platform::wrap16(m->m_nY - m->m_nY2);
            // The range test applies to the beam's own x; its members are then all looked at, even
            // those outside the range.
            for (CKvMsg* member : symbolsOf(*m)) topOf(*member);
        } else {
            topOf(*m);
        }
    }
    return found ? 1 : 0;
}

int docSetSymbol(CKvDoc& doc, std::uint8_t voice, POINT point, int accidental, int mode, int gapUnits) {
    // Stored before the note is looked up, because ChordKeyOrder reads the gap from the context;
    // it stays set even when no note is found.
    engineContext().accidentalGap = platform::wrap16(gapUnits);
    CKvMsg* note = docFindNoteAt(doc, voice, point);
    if (!note) return 0;
    if (!CheckFreeMemory(kFreeMemoryBytes)) return 0;
    docResetBackup(doc);
    if (CKvMeas* meas = measureOfNote(*note)) {
        // The backup has to precede the change to the accidental. Afterwards the live measure may
        // hold another object for this note, and the change must reach that one; if there is no
        // counterpart, the pointer is kept.
        CKvMeas* live = measObjectBackup(*meas, 1, 1);
        if (CKvMsg* copy = live->GetNewPtr(note)) note = copy;  // work on the live copy
    }
    doc.m_bRedraw = 1;
    doc.m_bChanged = 1;
    // The gap is in quarters of a line spacing, divided before multiplying: spacing 10 and 3 units
    // give 2 * 3 = 6.
    const int offset = (doc.m_nLineSpace / 4) * gapUnits;
    // Tied notes sound as one pitch, so the accidental goes to the whole chain.
    if (note->m_wFlags & (MsgFlag::TieStart | MsgFlag::TieEnd)) {
        for (CKvMsg* tied : tieChainOf(*note)) tied->SetSymbol(accidental, mode, offset);
    } else {
        note->SetSymbol(accidental, mode, offset);
    }
    return 1;
}

}  // namespace quorbel

using namespace quorbel;

// Copies the notation of a symbol but not its identity: the id is 0, the selection and draw box
// are cleared, and the member handles are not taken over. A null source leaves the default values.
CKvMsg::CKvMsg(CKvMsg* source) {
    if (!source) return;
    // Goes before the assignments, so that what it sets cannot replace the copied values.
    Initialize(source->m_pSystem, ObjType::Symbol);
    m_pParent = source->m_pParent;
    m_nParentType = ObjType::Measure;
    m_clrColor = source->m_clrColor;
    m_nX = source->m_nX;
    m_nY = source->m_nY;
    m_nX2 = source->m_nX2;
    m_nY2 = source->m_nY2;
    m_nKind = source->m_nKind;
    m_nStem = source->m_nStem;
    m_wValue = source->m_wValue;
    m_dwLinkID = source->m_dwLinkID;
    m_wStyle = source->m_wStyle;
    m_wType = source->m_wType;
    m_nVoice = source->m_nVoice;
    m_wOrgStartTime = source->m_wOrgStartTime;
    m_wFlags = source->m_wFlags;
    m_byMark1 = source->m_byMark1;
    m_byMark2 = source->m_byMark2;
    m_byAccidental = source->m_byAccidental;
    m_byDots = source->m_byDots;
    m_wLayoutA = source->m_wLayoutA;
    m_wLayoutB = source->m_wLayoutB;
    m_wLayoutC = source->m_wLayoutC;
    m_wLayoutD = source->m_wLayoutD;
    m_dwReserved = source->m_dwReserved;
    m_nBeamState = source->m_nBeamState;
    m_wSize = kNormalSize;
    m_byState = 0;
    m_dwMsgID = 0;
    m_wPlayTime = static_cast<std::uint16_t>(source->GetPlayTime());
    m_wStartTime = 0;
    m_bSelected = 0;
    m_rcDraw = CRect();
    m_nCtrlIndex = -1;
    m_pMainNote = nullptr;
}

// Wraps a note in a new chord that takes over its values and has it as first member. The note's
// handle in the measure stays, so the caller must detach it and place the chord. A chord returns
// itself, other kinds null.
CKvMsg* CKvMsg::CreateChord() {
    if (m_nKind == MsgKind::Chord) return this;
    if (m_nKind != MsgKind::Note) return nullptr;
    CKvMsg* chord = nullptr;
    try {
        chord = new CKvMsg(this);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    chord->m_nKind = MsgKind::Chord;
    if (addMember(*chord, this, 1, 1) < 0) {
        delete chord;
        return nullptr;
    }
    return chord;
}

// Returns -1 for null, -2 when a member already has this height, otherwise the result of
// addMember. The note takes on the chord's values before the height check, so a refused note is
// changed too.
short CKvMsg::AddMsgToChord(CKvMsg* note) {
    if (!note) return -1;
    note->m_nX = m_nX;
    note->m_wStyle = m_wStyle;
    note->m_wType = m_wType;
    note->m_byDots = m_byDots;
    note->m_wValue = m_wValue;
    // The play time depends on the value and dots, so it is worked out after they are copied.
    note->CalcPlayTime();
    setStartTime(*note, m_wStartTime, true, false);
    std::uint16_t tremolo = 0;
    for (CKvMsg* member : symbolsOf(*this)) {
        if (member->m_nY == note->m_nY) return -2;
        tremolo |= member->m_wFlags & (MsgFlag::TremoloStart | MsgFlag::TremoloEnd);
    }
    // A tremolo covers the whole chord, so the new note takes the start and end flags its members
    // have.
    note->m_wFlags |= tremolo;
    return static_cast<short>(addMember(*this, note, 1, 1));
}

void CKvMsg::ChordDotOrder() {
    if (m_nKind != MsgKind::Chord || m_byDots == 0) return;
    std::vector<CKvMsg*> walk = noteMembers(*this);
    const bool stemDown = m_nStem > 0;
    if (stemDown) std::reverse(walk.begin(), walk.end());
    // Cleared on all notes first, so that a flag from an earlier layout or stem direction does not
    // remain.
    for (CKvMsg* note : walk) note->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::DotShifted);
    const std::vector<bool> displaced = displacedHeads(walk, lineSpaceOf(*this) / 2);
    const bool anyDisplaced = std::find(displaced.begin(), displaced.end(), true) != displaced.end();
    for (std::size_t i = 0; i < walk.size(); ++i) {
        // Marks the notes in the left head column when the right one is occupied too. Stem down,
        // the displaced heads are on the left; stem up, the normal ones are. Stem up with half
        // space 4 and notes at y 20 and 16, the note at 20 is marked.
        const bool shift = stemDown ? displaced[i] : (anyDisplaced && !displaced[i]);
        if (shift) walk[i]->m_wFlags |= MsgFlag::DotShifted;
        walk[i]->MakeNoteMarkCtrl();
    }
}

// Decision: in the single placement the neighbours of a note are the accidental notes next to it in pitch
// (below and above); a note with both at least three line spacings away shares the column before.
void CKvMsg::ChordKeyOrder() {
    if (m_nKind != MsgKind::Chord) return;
    // All that follows takes the front as the lowest note and the back as the highest.
    chordSort(*this);
    std::vector<CKvMsg*> notes = noteMembers(*this);  // lowest first
    // During conversion the offsets already in m_wLayoutD are kept, and just the mark controls are
    // rebuilt.
    if (engineContext().bEncConverting) {
        for (CKvMsg* note : notes) note->MakeNoteMarkCtrl();
        return;
    }
    const int s = lineSpaceOf(*this);
    const int c = s * 2 / 3;
    const int g = engineContext().accidentalGap;
    // One accidental column is two thirds of a line spacing plus the gap: spacing 12 and gap 2
    // give c 8 and step 10, while far is 36.
    const int step = c + g;
    const int far = 3 * s;
    const bool stemDown = m_nStem > 0;

    std::vector<CKvMsg*> walk = notes;
    if (stemDown) std::reverse(walk.begin(), walk.end());
    const std::vector<bool> displacedWalk = displacedHeads(walk, s / 2);
    const auto displaced = [&](const CKvMsg* n) {
        const auto it = std::find(walk.begin(), walk.end(), n);
        return displacedWalk[static_cast<std::size_t>(it - walk.begin())];
    };
    // Stem down, normal heads are in the right column and displaced ones in the left; stem up, it
    // is the reverse.
    const auto inRight = [&](const CKvMsg* n) { return stemDown ? !displaced(n) : displaced(n); };
    const auto e = [&](const CKvMsg* n) { return inRight(n) ? c : 0; };
    const auto hasSign = [](const CKvMsg* n) { return accidentalCode(*n) != Accidental::None; };
    const auto put = [](CKvMsg* n, int offset) { n->m_wLayoutD = platform::wrapU16(offset); };
    const auto apart = [&](const CKvMsg* a, const CKvMsg* b) { return std::abs(a->m_nY - b->m_nY) >= far; };

    std::vector<CKvMsg*> right;
    std::vector<CKvMsg*> left;
    bool displacedSign = false;
    for (CKvMsg* n : notes) {
        if (!hasSign(n)) continue;
        (inRight(n) ? right : left).push_back(n);
        displacedSign = displacedSign || displaced(n);
    }
    bool flagF = false;
    if (stemDown) {
        for (std::size_t i = 0; i < walk.size(); ++i) {
            if (displacedWalk[i] || !hasSign(walk[i])) continue;
            // Each normal note with an accidental overwrites the flag, but it is used just when
            // there is a single such note, so no earlier answer is lost.
            flagF = i + 1 < walk.size() && displacedWalk[i + 1] && !hasSign(walk[i + 1]);
        }
    }

    // An accidental on a displaced head means both head columns matter, so the signed notes are
    // placed from two lists. Otherwise they are all in one column and the simpler placement does.
    if (displacedSign) {
        CKvMsg* bottom = nullptr;
        // Picks the lowest signed note of both lists, the right one on a tie. When right is empty,
        // left cannot be, because displacedSign needs a signed note.
        if (!right.empty() && (left.empty() || right.front()->m_nY >= left.front()->m_nY)) {
            bottom = right.front();
            right.erase(right.begin());
        } else {
            bottom = left.front();
            left.erase(left.begin());
        }
        int next = g;
        // Pairs the highest right note with the bottom one. With g 2, c 8 and step 10 the top gets
        // 10; a bottom note in the left column gets 2 if they are far apart, leaving next at 12,
        // and otherwise 12, leaving next at 22.
        const auto rightTop = [&] {
            CKvMsg* top = right.back();
            right.pop_back();
            if (apart(top, bottom)) {
                put(bottom, g + e(bottom));
                put(top, g + c);
                next = g + step;
            } else {
                put(top, g + c);
                put(bottom, g + step + e(bottom));
                next = g + 2 * step;
            }
        };
        if (right.empty() && left.empty()) {
            put(bottom, g + e(bottom));
        } else if (left.empty()) {
            rightTop();
        } else if (right.empty()) {
            CKvMsg* top = left.back();
            left.pop_back();
            if (apart(top, bottom)) {
                put(bottom, g + e(bottom));
                put(top, g);
                next = g + step;
            } else {
                put(top, g);
                put(bottom, g + step + e(bottom));
                next = g + 2 * step;
            }
        } else if (right.back()->m_nY <= left.back()->m_nY) {
            rightTop();
        } else {
            CKvMsg* top = left.back();
            left.pop_back();
            put(top, g);
            const bool isFar = apart(top, bottom);
            put(bottom, isFar ? g : g + step);
            next = isFar ? g + step : g + 2 * step;
        }
        // The remaining notes are placed from the top down, one column each. Right notes above the
        // current left note go before it and add c for their head column; at equal height the left
        // note goes first.
        while (!left.empty() || !right.empty()) {
            if (left.empty()) {
                put(right.back(), next + c);
                right.pop_back();
                next += step;
                continue;
            }
            CKvMsg* l = left.back();
            while (!right.empty() && right.back()->m_nY < l->m_nY) {
                put(right.back(), next + c);
                right.pop_back();
                next += step;
            }
            put(l, next);
            left.pop_back();
            next += step;
        }
    } else {
        const std::vector<CKvMsg*>& signed_ = right.empty() ? left : right;  // every signed note is normal
        std::vector<CKvMsg*> normal = signed_;
        if (normal.size() == 1) {
            // The extra width is needed when the stem is down and the next lower note is a
            // displaced head without a sign, which sits left of this note.
            put(normal.front(), g + (stemDown && flagF ? c : 0));
        } else if (normal.size() >= 2) {
            // The first two: the end nearest the stem's far side, then the other end; then the rest inward.
            const std::size_t n = normal.size();
            CKvMsg* first = stemDown ? normal.front() : normal.back();
            CKvMsg* second = stemDown ? normal.back() : normal.front();
            put(first, g);
            int next = 0;
            // Two notes at least three line spacings apart can share the first column; otherwise
            // the second takes a column of its own.
            if (apart(first, second)) {
                put(second, g);
                next = g + step;
            } else {
                put(second, g + step);
                next = g + 2 * step;
            }
            for (std::size_t k = 1; k + 1 < n; ++k) {
                // With 4 notes the inner ones are taken as 1, 2 for a stem down and 2, 1 for a
                // stem up. The loop leaves out both ends, so i - 1 and i + 1 stay in range.
                const std::size_t i = stemDown ? k : n - 1 - k;
                // Stepping back reuses the previous column: with next 12 and step 10 the note gets
                // 2, and next is 12 again afterwards.
                if (apart(normal[i], normal[i - 1]) && apart(normal[i], normal[i + 1])) next -= step;
                put(normal[i], next);
                next += step;
            }
        }
    }
    for (CKvMsg* note : notes) note->MakeNoteMarkCtrl();
}

int CKvMsg::SetSymbol(int accidental, int mode, int offset) {
    if (m_nKind != MsgKind::Note) return 0;
    // Choosing the accidental the note already has, with mode 0, takes it off again.
    int code = (accidental == m_byAccidental && mode == 0) ? 0 : accidental;
    // Mode bit 1 adds the bracket flag; without it just the low three bits of the code are kept.
    // Mode bit 2 is separate and sets or clears the forced flag.
    code = (mode & 1) ? (code | Accidental::Bracketed) : (code % 8);
    m_byAccidental = static_cast<std::uint8_t>(code);
    if (mode & 2) m_wFlags |= MsgFlag::AccidentalForced;
    else m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::AccidentalForced);
    m_wLayoutD = platform::wrapU16(offset);
    // Follows the new accidental, so that the MIDI message is built from the value just stored.
    MakeMidiMsgFromY(0);
    bool cross = false;
    CKvMeas* meas = measureInForce(*this, &cross);
    const bool crossFlag = (m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown)) != 0;
    // A note with a cross flag is left out when measureInForce reports no crossing; the key
    // signature is then not updated from that measure.
    if (meas && (cross || !crossFlag)) measUpdateNoteKeySignature(*meas, 0, 0, 1, 0);
    const CKvDoc* doc = m_pSystem ? m_pSystem->m_pDoc : nullptr;
    // Comes after the offset is stored: laying out the chord again replaces m_wLayoutD of its
    // signed notes with their column offsets.
    if (doc && doc->m_pHitChord) doc->m_pHitChord->ChordKeyOrder();
    MakeNoteMarkCtrl();
    return 1;
}

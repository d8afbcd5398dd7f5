// Note and rest insertion into a measure.
#include "engine/editing/note_insert.h"

#include <algorithm>
#include <new>

#include "engine/editing/chords.h"
#include "engine/editing/drum_staves.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"
#include "platform/core/rounding.h"

namespace quorbel {
namespace {

// m_wType holds the note value: 1 is a whole, 4 an eighth, and 6 to 8 are the 32nd to 128th.
constexpr std::uint16_t kWholeRest = 1;
constexpr std::uint16_t kTabHeadType = 100;
constexpr std::uint8_t kNoteOnStatus = 0x90;
constexpr std::uint16_t kGraceSize = 12;  // 75 % of 16
constexpr std::uint8_t kSlashMark = 79;

CKvDoc* docOf(const CKvObject& object) { return object.m_pSystem ? object.m_pSystem->m_pDoc : nullptr; }

std::uint8_t staffType(const CKvMeas& meas) {
    const CKvStaff* staff = meas.staff();
    return staff ? staff->m_byStaffType : 1;
}

// Both pointers are written together, so recording a beam clears the chord and the other way
// round. An object without a document is skipped.
void setInsertion(CKvDoc* doc, CKvMsg* beam, CKvMsg* chord) {
    if (!doc) return;
    doc->m_pHitBeam = beam;
    doc->m_pHitChord = chord;
}

// Measure length from the time signature (numerator x 4 quarters / denominator).
int measureLength(const CKvMeas& meas) {
    // The time base counts units per quarter, 240 when there is no system. At 240, 3/4 gives 3 *
    // 240 * 4 / 4 = 720, and 6/8 gives 6 * 240 * 4 / 8 = 720 as well.
    const int quarter = meas.m_pSystem ? static_cast<int>(meas.m_pSystem->m_nTimeBase) : 240;
    // A zero beat unit would divide by zero, so the measure's stored count is used instead.
    return meas.m_nBeatUnit ? meas.m_nBeats * quarter * 4 / meas.m_nBeatUnit : meas.m_nWholeCount;
}

// Voice 0 is counted as voice 1. The symbol itself keeps the voice number it came with.
std::uint8_t lookupVoice(std::uint8_t voice) { return voice == 0 ? 1 : voice; }

// A measure whose only symbol is a whole rest loses it.
void dropLoneWholeRest(CKvMeas& meas) {
    if (meas.GetMsgNum() != 1) return;
    const CKvMsg* only = meas.GetMsg(0);
    if (only && only->m_nKind == MsgKind::Rest && only->m_wType == kWholeRest) meas.RemoveMsgAt(0);
}

// The head type a new note gets from the drum table of its position (clef 8, no MIDI file being read).
void drumDefaultHead(CKvMeas& meas, CKvMsg& tmpl) {
    const CKvStaff* staff = meas.staff();
    const _DRUMTABLEITEM* table = staff && staff->headSize() ? GetDrumTable(const_cast<CKvStaff*>(staff)) : nullptr;
    const int sp = lineSpaceOf(meas);
    if (!table || sp == 0) return;
    // Places are half line spaces shifted by the bias: with sp = 16 and y = -24 the step is 2 *
    // -24 / 16 = -3 before kDrumStepBias is added. A place outside the table leaves the head as it
    // was.
    const int idx = 2 * tmpl.m_nY / sp + kDrumStepBias;
    if (idx < 0 || idx >= kDrumPlaces) return;
    const std::uint8_t head = table->defaultHeads[static_cast<std::size_t>(idx)];
    // Table heads count from 0 and m_wStyle from 1, hence the + 1. A kDrumNone entry keeps the
    // template's head.
    if (head != kDrumNone) tmpl.m_wStyle = static_cast<std::uint16_t>(head + 1);
}

// The copy belongs to the caller until a measure, chord or beam takes it; each refusal before that
// point has to delete it.
CKvMsg* copyOf(const CKvMsg& tmpl) {
    CKvMsg* msg = new (std::nothrow) CKvMsg();
    if (!msg) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    *msg = tmpl;
    msg->m_dwReserved = tmpl.m_dwReserved;
    // The copy must not share the template's ID, so it starts with none.
    msg->m_dwMsgID = 0;
    return msg;
}

// Every symbol of the voice at or right of x takes its x from its start time.
void spaceFrom(CKvMeas& meas, std::uint8_t voice, short x) {
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        // A null answer steps the index back, so the same slot is read again rather than passed
        // over. GetMsgNum is asked afresh on each turn.
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nVoice == voice && m->m_nX >= x) noteSpaceOrder(*m);
    }
}

bool onDrumStaff(const CKvMeas& meas) {
    const std::uint8_t type = staffType(meas);
    return type == 2 || type == 3;
}

}  // namespace

// Answers 1 when no note, beam, chord or multi-measure rest is found in any voice. An empty
// measure therefore also gives 1, and other kinds of symbol do not count against it.
int isOnlyRest(CKvMeas& meas) {
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        const CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        const std::uint8_t k = m->m_nKind;
        if (k == MsgKind::Note || k == MsgKind::Beam || k == MsgKind::Chord || k == MsgKind::MultiMeasRest) return 0;
    }
    return 1;
}

void delRestMsg(CKvMeas& meas) {
    // Going backwards, a removal does not shift the entries still to be visited. The range check
    // inside the loop covers a removal that shortens the list by more than one.
    for (short i = static_cast<short>(meas.GetMsgNum() - 1); i >= 0; --i) {
        if (i >= meas.GetMsgNum()) continue;
        const CKvMsg* m = meas.GetMsg(i);
        if (m && m->m_nKind == MsgKind::Rest) meas.RemoveMsgAt(i);
    }
}

// Decision: the status byte of a MIDI short message is its first head byte.
void deleteAllNoteMsg(CKvMeas& meas) {
    for (short i = static_cast<short>(meas.GetMsgNum() - 1); i >= 0; --i) {
        if (i >= meas.GetMsgNum()) continue;
        const CKvMsg* m = meas.GetMsg(i);
        if (!m) continue;
        // Masking with 0xF0 drops the channel, so 0x93 matches 0x90. The size test comes first
        // because head()[0] needs at least one byte.
        const bool noteOn =
            m->m_nKind == MsgKind::MidiShort && m->headSize() > 0 && (m->head()[0] & 0xF0) == kNoteOnStatus;
        if (m->isNoteRestChord() || m->m_nKind == MsgKind::Beam || noteOn) meas.RemoveMsgAt(i);
    }
}

// Looks for a symbol already standing at sym's x and merges the two where it can. A return of 1
// means the collision was settled here, 0 that the caller still has to add sym. A result of -1
// refuses sym under either return value, so callers test result first, and they keep ownership of
// a refused sym.
int procInRect(CKvMeas& meas, CKvMsg* sym, short& result, int allowBeam, CKvMsg** beamOut, CKvMsg** chordOut,
               ChordJoin join) {
    CKvDoc* doc = docOf(meas);
    // The document's pair is cleared even if nothing is hit, so a caller that needs the old beam
    // or chord must save it beforehand.
    setInsertion(doc, nullptr, nullptr);
    if (beamOut) *beamOut = nullptr;
    if (chordOut) *chordOut = nullptr;
    result = 0;
    if (!sym) return 0;
    const CKvStaff* staff = meas.staff();
    const int percent = staff && staff->m_wValue ? staff->m_wValue : 100;
    // Half a line space, scaled by the staff's percentage: 16 at 75 % gives 16 * 75 / 100 / 2 = 6.
    const int h = lineSpaceOf(meas) * percent / 100 / 2;
    const std::uint16_t grace = sym->m_wFlags & MsgFlag::Grace;
    // A note passes over the notes and chords it is kept apart from, unless its own stem's note is among them.
    const auto holds = [](CKvMsg& m, const CKvMsg* note) {
        if (&m == note) return true;
        if (m.m_nKind != MsgKind::Chord) return false;
        for (short j = 0; j < m.GetMsgNum(); ++j)
            if (m.GetMsg(j) == note) return true;
        return false;
    };
    const auto keptApart = [&](CKvMsg& m) {
        if (!join.apart || sym->m_nKind != MsgKind::Note) return false;
        // Beams are not passed over, so a note can still join one that contains a note from the
        // apart list.
        if (m.m_nKind != MsgKind::Note && m.m_nKind != MsgKind::Chord) return false;
        // Tested before the apart list, so a chord holding both the stem mate and a kept-apart
        // note still counts as a hit.
        if (join.stemMate && holds(m, join.stemMate)) return false;
        for (const CKvMsg* other : *join.apart)
            if (holds(m, other)) return true;
        return false;
    };
    CKvMsg* hit = nullptr;
    short hitIndex = -1;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (keptApart(*m)) continue;
        // Grace symbols collide just with grace symbols, and normal ones with normal ones, so both
        // can stand at the same x. The first match in measure order wins.
        if ((m->m_wFlags & MsgFlag::Grace) == grace && hitAlongX(*m, sym->m_nX, sym->m_nVoice) >= 0) {
            hit = m;
            hitIndex = i;
            break;
        }
    }
    const bool isNote = sym->m_nKind == MsgKind::Note;
    if (!hit) {
        if (staffType(meas) == 3 && isNote) {
            updatePos(*sym, 0);
            // On staff type 3 a free note snaps to one of three heights around -4h. With h = 8, y
            // = -35 becomes -40, -32 stays, and -10 becomes -24.
            sym->m_nY = platform::wrap16(sym->m_nY < -4 * h ? -5 * h : (sym->m_nY > -4 * h ? -3 * h : -4 * h));
        }
        return 0;
    }
    if (sym->m_nKind == MsgKind::Rest) {
        result = -1;
        return 0;
    }
    const auto recordChord = [&](CKvMsg* chord) {
        setInsertion(doc, nullptr, chord);
        if (chordOut) *chordOut = chord;
        changeNoteDirection(*chord, 3);
    };
    switch (hit->m_nKind) {
    case MsgKind::Note: {
        // Staff type 4 builds no chord from two notes here, and elsewhere a second note at the
        // same height would be a duplicate, so both cases are refused.
        if (staffType(meas) == 4 || hit->m_nY == sym->m_nY) {
            result = -1;
            return 1;
        }
        CKvMsg* chord = hit->CreateChord();
        if (!chord || !replaceHandle(meas, *hit, *chord)) {
            if (chord) {
                // The handle list is emptied first so that the chord is deleted without holding
                // the note, which stays in the measure and gets it back as parent.
                chord->m_arrHandle.clear();
                delete chord;
            }
            hit->m_pParent = &meas;
            result = -1;
            return 1;
        }
        if (chord->AddMsgToChord(sym) < 0) result = -1;
        chord->ChordDotOrder();
        chord->ChordKeyOrder();
        recordChord(chord);
        return 1;
    }
    case MsgKind::Rest:
        if (!isNote) {
            result = -1;
            return 1;
        }
        // With restsBefore, a rest left of the note survives: a note at x 50 keeps a rest at 40,
        // while a note at 40 or less removes it. Both ways answer 0, so the caller adds the note
        // to the measure.
        if (join.restsBefore && sym->m_nX > hit->m_nX) return 0;
        meas.RemoveMsgAt(hitIndex);
        return 0;
    case MsgKind::Beam: {
        if (!allowBeam) return 0;
        const int r = addMsgToBeam(*hit, sym);
        // -1 means the beam did not take the note, which then goes into the measure on its own; -2
        // refuses it altogether.
        if (r == -1) return 0;
        if (r == -2) {
            result = -1;
            return 1;
        }
        setInsertion(doc, hit, nullptr);
        if (beamOut) *beamOut = hit;
        changeNoteDirection(*hit, 3);
        return 1;
    }
    case MsgKind::Chord:
        if (hit->AddMsgToChord(sym) < 0) result = -1;
        hit->ChordDotOrder();
        hit->ChordKeyOrder();
        recordChord(hit);
        return 1;
    default:
        result = -1;
        return 1;
    }
}

// A symbol that the collision step refused is refused also when the step answers 0 (a rest dropped on
// a note): the step's answer alone would let it in.
CKvMsg* insertNewNoteMsg(CKvMeas& meas, CKvMsg& tmpl, short, int autoPos, int autoBeam, int, int keepPlace, int,
                         int merge) {
    // The template is changed here, not the copy, so the caller sees the stem, play time and head
    // type filled in.
    if (tmpl.m_nStem == 0 && docOf(meas)) tmpl.m_nStem = docOf(meas)->m_nStaffHeight78;
    if (!keepPlace) {
        if (meas.IsRestCompMeas(nullptr)) return nullptr;
        dropLoneWholeRest(meas);
    }
    const std::uint8_t voice = lookupVoice(tmpl.m_nVoice);
    const int used = meas.GetCurWholeCount(voice, -1);
    const int length = measureLength(meas);
    tmpl.CalcPlayTime();
    const int duration = tmpl.GetPlayTime();
    const bool isRest = tmpl.m_nKind == MsgKind::Rest;
    const bool isNote = tmpl.m_nKind == MsgKind::Note;
    // With a length of 960 and 840 used, a rest of 240 is refused. A whole rest in an unused voice
    // is let through even where it is longer than the measure, as 960 against 720 in 3/4.
    if (autoPos && isRest && used + duration > length && !(tmpl.m_wType == kWholeRest && used == 0)) return nullptr;
    // delRestMsg clears the rests of all voices, which is why isOnlyRest first makes sure that no
    // voice has notes.
    if (used == length && !isRest && isOnlyRest(meas)) delRestMsg(meas);
    if (isNote) {
        // Outside the percussion clef the head is reset to 1. While a MIDI file is read, a
        // percussion note keeps the head it came with.
        if (meas.m_byClef != Clef::Percussion) tmpl.m_wStyle = 1;
        else if (!midiFileRead()) drumDefaultHead(meas, tmpl);
    }
    CKvMsg* msg = copyOf(tmpl);
    if (!msg) return nullptr;
    const CKvStaff* staff = meas.staff();
    if (staffType(meas) == 5 && staff) {
        const int sp = lineSpaceOf(meas);
        const int top = (1 - static_cast<int>(staff->m_byLines)) * sp;
        // The note is held between the top line and 0, then snapped to a line. With 6 lines and sp
        // = 16 the top is -80, so y = -100 gives -80 and y = -37 gives -32. The inner min keeps
        // the lower bound from exceeding 0 when the staff has no lines, as clamp requires.
        const int y = std::clamp<int>(msg->m_nY, std::min(top, 0), 0);
        msg->m_nY = platform::wrap16(sp ? y / sp * sp : y);
    }
    auto& context = engineContext();
    // Without autoPos the measure counts as fitting whatever its length.
    context.bMeasureFits = !(autoPos && used + duration > length);
    resetIteration(meas, 0, 1, 0, 0);
    CKvMsg* beam = nullptr;
    CKvMsg* chord = nullptr;
    if (merge) {
        short result = 0;
        const int merged = procInRect(meas, msg, result, 1, &beam, &chord);
        if (result < 0) {
            delete msg;
            return nullptr;
        }
        if (!merged) {
            // The length limit stops just notes that merged with nothing: in a full measure a note
            // can still join an existing chord or beam, since that path does not get here.
            if (isNote && !context.bMeasureFits) {
                delete msg;
                return nullptr;
            }
            if (!addToMeasure(meas, msg, 1)) {
                delete msg;
                return nullptr;
            }
            changeNoteDirection(*msg, 3);
        }
    } else {
        if (!addToMeasure(meas, msg, 1)) {
            delete msg;
            return nullptr;
        }
        changeNoteDirection(*msg, 3);
    }
    if (isNote && onDrumStaff(meas)) setDrumHeadAndPosByKey(meas, *msg);
    // Start times come before the positions, because spaceFrom below derives x from them.
    updateStartTime(meas, msg->m_nVoice, false);
    if (!keepPlace) {
        updatePos(*msg, autoPos);
        // The note's new position can change the shape of its beam, so the beam is placed after it
        // and its stem direction worked out again.
        if (beam) {
            updatePos(*beam, autoPos);
            changeNoteDirection(*beam, 3);
        } else if (chord) {
            updatePos(*chord, autoPos);
        }
        if (isNote && onDrumStaff(meas)) {
            // The head is read from m_nY, so this has to follow updatePos.
            msg->m_wStyle = meas.GetDrumHeadType(msg->m_nY);
        } else if (isNote && staffType(meas) == 5) {
            msg->m_wStyle = kTabHeadType;
        }
        msg->MakeMidiMsgFromY(1);
    } else if (isNote && onDrumStaff(meas)) {
        setDrumHeadAndPosByKey(meas, *msg);
    }
    // A note that joined a chord shares the chord's place, so nothing to its right is spaced
    // again.
    if (!chord && autoPos) spaceFrom(meas, msg->m_nVoice, msg->m_nX);
    measUpdateNoteKeySignature(meas, 0, 0, 1, 0);
    if (autoBeam && !chord) {
        // Beams from the new note to the right end of the measure are taken apart before the voice
        // is beamed afresh with the note included.
        disAssembleBeamRange(meas, msg->m_nVoice, msg->m_nX, kMeasXUnits);
        autoBindByBeam(meas, msg->m_nVoice, autoPos);
    }
    makeTupletMsg(meas, msg->m_nVoice, voiceDirection(voice) & 15, autoBeam);
    // Copied last, after the steps that may turn the stem. A negative stem wraps to 16 bits: -56
    // is stored as 65480.
    msg->m_wLayoutA = platform::wrapU16(msg->m_nStem);
    return msg;
}

// Forwards to insertNewNoteMsg; the unsigned char argument is not used.
CKvMsg* insertNewNumberNoteMsg(CKvMeas& meas, CKvMsg& tmpl, short mode, int autoPos, int autoBeam, int autoLenCheck,
                               int keepPlace, int unused, unsigned char, int merge) {
    return insertNewNoteMsg(meas, tmpl, mode, autoPos, autoBeam, autoLenCheck, keepPlace, unused, merge);
}

// Differs from insertNewNoteMsg in three ways: it passes the join rules to the collision step, it
// can add the note to the beam the document already points at, and it puts the document's beam and
// chord pointers back before returning.
CKvMsg* insertNoteMsg(CKvMeas& meas, CKvMsg& tmpl, int fit, int autoBeam, ChordJoin join) {
    auto& context = engineContext();
    // Cleared before the first possible refusal, so a failed call cannot leave the chord of an
    // earlier insertion behind.
    context.pInsertedChord = nullptr;
    if (meas.IsRestCompMeas(nullptr)) return nullptr;
    if (fit) dropLoneWholeRest(meas);
    const std::uint8_t voice = lookupVoice(tmpl.m_nVoice);
    const int used = meas.GetCurWholeCount(voice, -1);
    const int length = measureLength(meas);
    tmpl.CalcPlayTime();
    const int duration = tmpl.GetPlayTime();
    const bool isRest = tmpl.m_nKind == MsgKind::Rest;
    const bool isNote = tmpl.m_nKind == MsgKind::Note;
    if (fit) {
        // There is no exception for whole rests here: one of 960 is refused in an empty 3/4
        // measure of 720.
        if (isRest && used + duration > length) return nullptr;
        if (used == length && !isRest && isOnlyRest(meas)) delRestMsg(meas);
    }
    CKvMsg* msg = copyOf(tmpl);
    if (!msg) return nullptr;
    context.bMeasureFits = !(fit && used + duration > length);
    resetIteration(meas, 0, 1, 0, 0);
    CKvDoc* doc = docOf(meas);
    // Saved now because procInRect clears both pointers.
    CKvMsg* const savedBeam = doc ? doc->m_pHitBeam : nullptr;
    CKvMsg* const savedChord = doc ? doc->m_pHitChord : nullptr;
    // Valid just while msg belongs to no measure, chord or beam, as it deletes the copy.
    const auto refuse = [&] {
        delete msg;
        setInsertion(doc, savedBeam, savedChord);
        return nullptr;
    };
    CKvMsg* beam = nullptr;
    CKvMsg* chord = nullptr;
    short result = 0;
    const int merged = procInRect(meas, msg, result, 1, &beam, &chord, join);
    if (result < 0) return refuse();
    if (!merged) {
        if (isNote && !context.bMeasureFits) return refuse();
        // With no collision, the beam that was current before the call takes the note. beamXsort
        // then restores the order by x, since the note may lie between existing members.
        if (savedBeam) {
            if (addMsgToBeam(*savedBeam, msg) == -1) return refuse();
            beamXsort(*savedBeam, 0);
            beam = savedBeam;
        } else if (!addToMeasure(meas, msg, 1)) {
            delete msg;
            // savedBeam is null on this branch, so this restores the same state as refuse.
            setInsertion(doc, nullptr, savedChord);
            return nullptr;
        }
    }
    if (isNote && onDrumStaff(meas)) setDrumHeadAndPosByKey(meas, *msg);
    updateStartTime(meas, msg->m_nVoice, false);
    if (fit) updatePos(*msg, fit);
    if (beam) updatePos(*beam, fit);
    else if (chord) updatePos(*chord, fit);
    if (isNote && onDrumStaff(meas)) {
        msg->m_wStyle = meas.GetDrumHeadType(msg->m_nY);
    }
    msg->MakeMidiMsgFromY(1);
    if (!chord && fit) spaceFrom(meas, msg->m_nVoice, msg->m_nX);
    if (!context.bEncConverting) measUpdateNoteKeySignature(meas, 0, 0, 1, 0);
    // Values from 4 up are eighths and shorter, the ones that carry beams; a quarter leaves the
    // existing beams alone.
    if (autoBeam && msg->m_wType >= 4 && !chord) {
        disAssembleBeamRange(meas, msg->m_nVoice, msg->m_nX, kMeasXUnits);
        autoBindByBeam(meas, msg->m_nVoice, fit);
    }
    // Tuplets are rebuilt just for a note that carries a tuplet count, and not during a
    // conversion.
    if (!context.bEncConverting && isNote && msg->tupletCount() > 0) makeTupletMsg(meas, msg->m_nVoice, 3, autoBeam);
    msg->m_wLayoutA = platform::wrapU16(msg->m_nStem);
    // Tells the caller which chord the note joined; null when it stands alone or went into a beam.
    context.pInsertedChord = chord;
    setInsertion(doc, savedBeam, savedChord);
    return msg;
}

}  // namespace quorbel

using namespace quorbel;

// Decision: the longer stems of 32nd, 64th and 128th notes grow away from the head on either side.
CKvMsg::CKvMsg(CKvMeas* measure, POINT position, short kind, unsigned short headType, unsigned short valueAndDots,
               unsigned char voice, unsigned long colour, long stemLength, unsigned short tuplet, long extra,
               int grace) {
    m_nX = platform::wrap16(position.x);
    m_nY = platform::wrap16(position.y);
    m_nX2 = 0;
    m_nY2 = 0;
    m_wSize = 16;
    m_nKind = static_cast<std::uint8_t>(kind);
    // Without a measure the symbol is built unattached, with no system or parent set here.
    if (measure) {
        Initialize(measure->m_pSystem, ObjType::Symbol);
        m_pParent = measure;
        m_nParentType = ObjType::Measure;
    }
    // The low byte is the note value and the high byte the dots: 0x0104 is an eighth with one dot.
    m_wType = valueAndDots & 0xFF;
    m_byDots = static_cast<std::uint8_t>(valueAndDots >> 8);
    m_nVoice = voice;
    m_wStyle = headType;
    m_clrColor = static_cast<COLORREF>(colour);
    m_wLayoutA = 0;
    m_wLayoutB = 3;
    // The document's mark offsets, once set, are given to every new note.
    const EngineContext& context = engineContext();
    m_wLayoutC = context.markOffsetsSet ? platform::wrapU16(context.defaultDotOffset) : 4;
    m_wLayoutD = context.markOffsetsSet ? platform::wrapU16(context.defaultAccidentalOffset) : 0;
    m_wValue = tuplet;
    m_dwLinkID = static_cast<std::uint32_t>(extra);
    if (m_nKind == MsgKind::Note) {
        std::int32_t stem = static_cast<std::int32_t>(stemLength);
        if (m_wType >= 6 && m_wType <= 8) {
            // Gives 4, 8 and 12 for types 6, 7 and 8. The sign of the stem is kept, so -56 on a
            // 64th becomes -64.
            const int grow = m_wType * 4 - 20;
            stem += stem < 0 ? -grow : grow;
        }
        m_nStem = stem;
    } else {
        m_nStem = 0;
    }
    m_wStartTime = 0;
    // Both 1 and 2 make a smaller grace symbol; 1 also adds the slash.
    if (grace == 1 || grace == 2) {
        m_wFlags |= MsgFlag::Grace;
        m_wSize = kGraceSize;
        if (grace == 1) m_byMark1 = kSlashMark;
    }
    // Called last, when value, dots, tuplet and grace flag are in place.
    CalcPlayTime();
}

// Counts octaves from key 60 after taking off the tonic's offset: key 72 with offset 0 gives 1,
// and key 79 with offset 7 also gives 1. A mode other than 0 or 1, or a count outside 0 to 7,
// leaves the offset at 0.
short CKvMsg::GetNumberNoteOctavNum(int mode, int count) {
    int offset = 0;
    if (count >= 0 && count <= 7 && (mode == 0 || mode == 1)) offset = tonicOffset(mode == 0 ? 1 : 2, count);
    return static_cast<short>((static_cast<int>(GetMidiKey()) - offset - 60) / 12);
}

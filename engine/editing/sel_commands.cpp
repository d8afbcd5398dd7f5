// Commands on the selection: nudging, beaming and unbeaming, chords, grace notes, tremolos, ties and
// slurs. Each finds its symbols through the selection collections and hands the notation work to the
// measure-level rules. Entries are kept as ids and resolved when reached: a rule may free a symbol that is
// listed later.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/deletion.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"
#include "engine/model/note_values.h"
#include "platform/core/rounding.h"

using namespace quorbel;

namespace {

constexpr std::uint8_t kTabStaffType = 5;

// The ids a collection listed: with the score-wide flag the map slots, else the id list.
std::vector<std::uint32_t> listedIds(CKvDoc& doc, int count) {
    std::vector<std::uint32_t> out;
    if (count <= 0) return out;
    // With the score-wide flag set, m_arrSelElementID is not read: a count of 3 yields the slots
    // 0, 1 and 2, which resolve() then looks up like any other id.
    if (doc.m_bAllSelected) {
        for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint32_t>(i));
        return out;
    }
    return doc.m_arrSelElementID;
}

std::vector<std::uint32_t> selectedIds(CKvDoc& doc) { return listedIds(doc, doc.GetSelMsgCount()); }

// The count call has to come before the read of m_arrSelElementID, because the list belongs to
// whichever collection ran last. The result is a copy, so a command can run further collections
// while it walks these ids.
std::vector<std::uint32_t> recordIds(CKvDoc& doc, short record) {
    const int count = doc.GetSelMsgCount(record);
    return count > 0 ? doc.m_arrSelElementID : std::vector<std::uint32_t>{};
}

// A document without a record array counts as zero records, so the per-record loops below simply
// do nothing.
short recordCount(const CKvDoc& doc) {
    return doc.m_pSelRectArray ? static_cast<short>(doc.m_pSelRectArray->GetSize()) : 0;
}

// Null when there is no main system or the map has no symbol for the id. Callers test the result
// each time, since an id may have lost its symbol since it was listed.
CKvMsg* resolve(CKvDoc& doc, std::uint32_t id) {
    CKvSystem* system = doc.mainSystem();
    return system ? system->GetMsgFromMap(id) : nullptr;
}

// The selected symbols after every measure holding one joined the open undo step: a mark can outlive
// the records it was made for (a measure that undo brought back keeps the marks it had), and a symbol
// changed outside the step would not come back on undo. The snapshot replaces the measures, so the list
// is made again.
std::vector<std::uint32_t> liveSelectedIds(CKvDoc& doc) {
    std::vector<std::uint32_t> ids = selectedIds(doc);
    // Without an open undo step there is nothing to join, and with the score-wide flag the slots
    // are returned as they are. In both cases no snapshot is made here.
    if (!doc.IsReqBackup() || doc.m_bAllSelected) return ids;
    bool snapshotted = false;
    for (std::uint32_t id : ids) {
        CKvMsg* m = resolve(doc, id);
        CKvMeas* meas = m ? measureOfNote(*m) : nullptr;
        // A result other than the measure passed in means that it was replaced. One replacement is
        // enough to make the ids gathered above stale, so the selection is collected again after
        // the loop.
        if (meas && snapshotOnce(doc, *meas) != meas) snapshotted = true;
    }
    return snapshotted ? selectedIds(doc) : ids;
}

}  // namespace

// The pointers hold only until a rule frees or replaces a symbol. Code that changes notation while
// it walks should keep ids and resolve them one by one, as the commands below do.
std::vector<CKvMsg*> quorbel::liveSelectedSymbols(CKvDoc& doc) {
    std::vector<CKvMsg*> out;
    for (std::uint32_t id : liveSelectedIds(doc))
        if (CKvMsg* m = resolve(doc, id)) out.push_back(m);
    return out;
}

namespace {

// Voice 0 stands for all voices here. The commands that compare m_nVoice directly instead find
// nothing for 0 unless a symbol itself carries voice 0.
bool anyVoice(const CKvMsg& m, int voice) { return voice == 0 || m.m_nVoice == voice; }

// Voices are numbered from 1 and the table from 0, so voice 2 reads entry 1. Voice 0 or one above
// kVoiceCount gives 0 instead of reading outside the table.
int voicePreference(int voice) {
    if (voice < 1 || voice > kVoiceCount) return 0;
    return engineContext().voiceDirections[static_cast<std::size_t>(voice - 1)];
}

int currentVoice(const CKvDoc& doc) { return doc.m_CtrlTool.currentVoice_; }

// The x ranges of one record's qualifying symbols, measure by measure, in list order.
struct RangeWalk {
    CKvMeas* meas = nullptr;
    short lo = 0;
    short hi = 0;
    bool beatMode = false;  // the lower bound stays the first symbol's x

    template <typename Close>
    void add(CKvMsg& m, Close close) {
        CKvMeas* at = measureOfNote(m);
        if (!at) return;
        // A symbol in another measure closes the range so far and starts a new one at its own x.
        // Ranges are therefore split by list order: symbols from measures A, B, A give three
        // ranges, not two.
        if (at != meas) {
            if (meas) close(*meas, lo, hi);
            meas = at;
            lo = hi = m.m_nX;
            return;
        }
        // For x values 40, 25, 60 in one measure the normal walk ends with 25 to 60, while beat
        // mode ends with 40 to 60 because the first x stays the lower bound.
        if (beatMode) hi = std::max(hi, m.m_nX);
        else if (m.m_nX < lo) lo = m.m_nX;
        else if (m.m_nX > hi) hi = m.m_nX;
    }
    template <typename Close>
    void finish(Close close) {
        // The last range has no following symbol to close it, so each walk must end with finish().
        // With no qualifying symbol meas is still null and nothing is closed.
        if (meas) close(*meas, lo, hi);
        meas = nullptr;
    }
};

// The staff a note stands on (its measure's staff).
CKvStaff* staffOf(const CKvMsg& m) {
    CKvMeas* meas = measureOfNote(m);
    return meas ? meas->staff() : nullptr;
}

// The two notes in measure order: the one whose measure has the higher index in its staff second.
void measureOrder(CKvMsg*& a, CKvMsg*& b) {
    CKvMeas* ma = measureOfNote(*a);
    CKvMeas* mb = measureOfNote(*b);
    // The swap needs both measures. Notes in the same measure, or with a measure that cannot be
    // found, keep the order they came in.
    if (ma && mb && ma->indexInStaff() > mb->indexInStaff()) std::swap(a, b);
}

// The notes of one record on staff k of the exact voice (0: any voice for the slur).
std::vector<CKvMsg*> notesOnStaff(CKvDoc& doc, const std::vector<std::uint32_t>& ids, const CKvStaff* staff,
                                  int voice, bool exactVoice) {
    std::vector<CKvMsg*> out;
    for (std::uint32_t id : ids) {
        CKvMsg* m = resolve(doc, id);
        if (!m || m->m_nKind != MsgKind::Note || staffOf(*m) != staff) continue;
        // An exact match takes voice 0 literally, as the tie commands want it. Otherwise 0 lets
        // notes of all voices through, which the slur command uses.
        if (exactVoice ? m->m_nVoice != voice : !anyVoice(*m, voice)) continue;
        out.push_back(m);
    }
    return out;
}

// The first tie below a note that starts there.
CKvMsg* startingTie(CKvMsg& note) {
    // A tie is taken as starting here when its link id is the note's own id. A tie child that
    // carries a different link id is passed over.
    for (CKvMsg* child : symbolsOf(note))
        if (child->m_nKind == MsgKind::Tie && child->m_dwLinkID == note.m_dwMsgID) return child;
    return nullptr;
}

// The ties starting on a chord's notes: the lower half curves below, the rest above.
void curveChordTies(CKvMsg& chord, int gap) {
    std::vector<CKvMsg*> starting;
    for (CKvMsg* m : symbolsOf(chord))
        if (m->m_nKind == MsgKind::Note && (m->m_wFlags & MsgFlag::TieStart)) starting.push_back(m);
    // A single tie keeps the side it has; there is only something to divide from two ties on.
    if (starting.size() < 2) return;
    // Integer division gives the odd tie to the upper group: with three starting ties the first
    // curves below and the other two above. The split goes by the order of the chord's notes, so
    // it relies on that order following pitch.
    const std::size_t below = starting.size() / 2;
    for (std::size_t i = 0; i < starting.size(); ++i) {
        CKvMsg* tie = startingTie(*starting[i]);
        if (!tie) continue;
        const int layout = static_cast<std::int16_t>(tie->m_wLayoutA);
        if (i < below) {
            // The sign of the layout value holds the side, positive for below and negative for
            // above. The y offset is reset to the gap only when the sign flips, so a tie already
            // on its side keeps its offset. A layout of -12 in the lower half becomes 12 with y
            // set to gap.
            if (layout < 0) tie->m_nY = static_cast<std::int16_t>(gap);
            tie->m_wLayoutA = static_cast<std::uint16_t>(std::abs(layout));
        } else {
            if (layout > 0) tie->m_nY = static_cast<std::int16_t>(-gap);
            tie->m_wLayoutA = static_cast<std::uint16_t>(-std::abs(layout));
        }
        tie->m_wLayoutB = tie->m_wLayoutA;
    }
}

// The tie commands; tieStep ties the notes of one staff.
template <typename TieStep>
int tieSelection(CKvDoc& doc, int voice, int height, int inset, int gap, int side, TieStep tieStep) {
    CKvSystem* system = doc.mainSystem();
    if (!system) return 0;
    // Chords are remembered by id and curved after all records are tied, because curveChordTies
    // needs the finished set of ties on each chord and tying may replace the symbols.
    std::vector<std::uint32_t> chords;
    for (short rec = 0; rec < recordCount(doc); ++rec) {
        const std::vector<std::uint32_t> ids = recordIds(doc, rec);
        for (short k = 0; k < system->GetStaffNum(); ++k) {
            const CKvStaff* staff = system->GetStaff(k);
            for (std::uint32_t id : ids)
                if (CKvMsg* m = resolve(doc, id);
                    m && m->m_nKind == MsgKind::Chord && m->m_nVoice == voice && staffOf(*m) == staff)
                    chords.push_back(id);
            tieStep(notesOnStaff(doc, ids, staff, voice, true));
        }
        for (short k = 0; k < system->GetOssiaStaffNum(); ++k) {
            std::vector<std::uint32_t> notes;
            // Ids are kept instead of the pointers, since BindNoteByTie runs inside the pair loop
            // and both ends are resolved afresh for each pair.
            for (CKvMsg* m : notesOnStaff(doc, ids, system->GetOssiaStaff(k), voice, true)) notes.push_back(m->m_dwMsgID);
            sortTieOrder(*system, notes);
            for (std::size_t i = 0; i < notes.size(); ++i)
                for (std::size_t j = i + 1; j < notes.size(); ++j) {
                    CKvMsg* a = resolve(doc, notes[i]);
                    CKvMsg* b = resolve(doc, notes[j]);
                    // After the sort a pair still has to run left to right: notes at the same x,
                    // such as two notes of one chord, are not tied to each other.
                    if (a && b && a != b && b->m_nX > a->m_nX && doc.IsEnableBindByTie(a, b, 0))
                        doc.BindNoteByTie(a, b, height, inset, gap, 1, 1, side);
                }
        }
    }
    for (std::uint32_t id : chords)
        if (CKvMsg* chord = resolve(doc, id)) curveChordTies(*chord, gap);
    doc.m_bChanged = 1;
    return 0;
}

}  // namespace

// ---- small shared operations --------------------------------------------------------------------------------

// The document's hit chord gets back what it held before (not null), so a sort inside a deletion leaves the
// deletion's hit context alone.
void CKvMsg::ChordYOrder() {
    if (m_nKind != MsgKind::Chord) return;
    CKvDoc* doc = m_pSystem ? m_pSystem->m_pDoc : nullptr;
    CKvMsg* const before = doc ? doc->m_pHitChord : nullptr;
    // The chord is made the hit chord only for the length of the ChordSort call, and the earlier
    // value is put back right after it. A symbol without a system or document is sorted without
    // this context.
    if (doc) doc->m_pHitChord = this;
    ChordSort();
    if (doc) doc->m_pHitChord = before;
}

// ---- nudging ------------------------------------------------------------------------------------------------

int CKvDoc::DetailMsgMove(int nVoice, int nDirection) {
    ResetBackup();
    // A failed backup stops the command before anything moves, and 0 tells the caller so. The
    // fresh undo step also makes liveSelectedIds() snapshot the measures that SelMeasBackup did
    // not cover.
    if (!SelMeasBackup(1)) return 0;
    // Directions 1 and 2 shift x by -1 and +1. Other values go to the vertical move, where 3 is up
    // and anything else is down.
    if (nDirection == 1 || nDirection == 2) {
        const int d = nDirection == 1 ? -1 : 1;
        for (std::uint32_t id : liveSelectedIds(*this)) {
            CKvMsg* m = resolve(*this, id);
            if (!m || !anyVoice(*m, nVoice) || m->m_nKind == MsgKind::Beam) continue;
            m->m_nX = static_cast<std::int16_t>(m->m_nX + d);
            // Notes, rests and chords carry a second x that has to keep its distance from the
            // first. Moving m_nX alone would change that distance with every nudge.
            if (m->isNoteRestChord()) m->m_nX2 = static_cast<std::int16_t>(m->m_nX2 + d);
        }
    } else {
        DetailMsgMoveUpDown(nVoice, nDirection);
    }
    m_bChanged = 1;
    return 1;
}

int CKvDoc::DetailMsgMoveUpDown(int nVoice, int nDirection) {
    const bool up = nDirection == 3;
    const int space = m_nLineSpace;
    const int h = space / 2;
    std::vector<CKvMeas*> touched;
    // Beams and chords are set aside until the whole list has been walked. Their stem direction
    // and note order depend on the notes' new positions, and a beam may be listed before its own
    // notes.
    std::vector<CKvMsg*> beams, chords, moved;
    CKvMeas* tracked = nullptr;
    for (std::uint32_t id : liveSelectedIds(*this)) {
        CKvMsg* m = resolve(*this, id);
        if (!m || !anyVoice(*m, nVoice)) continue;
        switch (m->m_nKind) {
        case MsgKind::Rest:
            // Y grows downwards, so up subtracts. A rest jumps a whole line space, a note on staff
            // type 2 or 3 half a space, and symbols in the default case a single unit.
            m->m_nY = static_cast<std::int16_t>(m->m_nY + (up ? -space : space));
            break;
        case MsgKind::Note: {
            // A forced accidental is given up as soon as the note is nudged, before the key
            // signature pass over the touched measures runs with the new pitch.
            m->m_wFlags = static_cast<std::uint16_t>(m->m_wFlags & ~MsgFlag::AccidentalForced);
            CKvMeas* own = measureOfNote(*m);
            CKvMeas* drawn = own;
            // A note with a cross flag is drawn in the measure above or below its own, so that is
            // the measure whose accidentals need the update.
            if (own && (m->m_wFlags & MsgFlag::CrossUp)) drawn = own->GetUpMeas();
            else if (own && (m->m_wFlags & MsgFlag::CrossDown)) drawn = own->GetDownMeas();
            // Only a change of measure is recorded, so a run of notes in one measure lists it
            // once. Notes that alternate between two measures list them repeatedly, which costs
            // extra updates. The last measure is added after the loop.
            if (drawn != tracked) {
                if (tracked) touched.push_back(tracked);
                tracked = drawn;
            }
            const int type = staffTypeOf(*m);
            if (type == 2 || type == 3) {
                // On these staff types the position leads: y moves first, then the head style and
                // the MIDI data are derived from the new y. On the ordinary staves below the key
                // leads instead.
                m->m_nY = static_cast<std::int16_t>(m->m_nY + (up ? -h : h));
                if (CKvMeas* own = measureOfNote(*m)) m->m_wStyle = own->GetDrumHeadType(m->m_nY);
                m->MakeMidiMsgFromY(1);
            } else if (type == kTabStaffType) {
                SetTabNoteParamsAfterMove(m, up ? 1 : 0);
                m->MakeMidiMsgFromY(1);
            } else {
                // The key stays within 0..127; a note at either end keeps its key.
                const int key = m->GetMidiKey() + (up ? 1 : -1);
                if (key >= 0 && key <= kMaxMidiKey) {
                    m->SetMidiKey(static_cast<unsigned char>(key));
                    m->OtherSetParamFromMidiKey(up ? 1 : 0);
                }
            }
            if (type != kTabStaffType) m->ChangeNoteDirection(voicePreference(m->m_nVoice), 0);
            moved.push_back(m);
            break;
        }
        case MsgKind::Beam: beams.push_back(m); break;
        case MsgKind::Chord: chords.push_back(m); break;
        default: m->m_nY = static_cast<std::int16_t>(m->m_nY + (up ? -1 : 1)); break;
        }
    }
    if (tracked) touched.push_back(tracked);
    // The update waits until all notes have their final pitch, since one note's accidental can
    // depend on others in the same measure.
    for (CKvMeas* meas : touched) meas->UpdateNoteKeySignature(0, 1, 1, 0);
    for (CKvMsg* beam : beams) beam->ChangeNoteDirection(voicePreference(beam->m_nVoice), 0);
    for (CKvMsg* chord : chords) {
        if (staffTypeOf(*chord) != kTabStaffType) chord->ChangeNoteDirection(voicePreference(chord->m_nVoice), 0);
        // The chord's notes may have changed places. The sort by y comes first, then the dots and
        // the keys are put in order.
        chord->ChordYOrder();
        chord->ChordDotOrder();
        chord->ChordKeyOrder();
    }
    // Two separate passes: the measures linked to all moved notes join the undo step before the
    // first TieMsgOrder call can change a tie that reaches into them.
    for (CKvMsg* note : moved) snapshotLinkedMeasures(*this, *note);
    for (CKvMsg* note : moved) note->TieMsgOrder(0, nullptr);
    return 1;
}

void CKvDoc::SetTabNoteParamsAfterMove(CKvMsg* pNote, int bUp) {
    if (!pNote || staffTypeOf(*pNote) != kTabStaffType) return;
    const int s = m_nLineSpace;
    if (s <= 0) return;  // line spacing 0 divides nothing
    CKvStaff* staff = staffOf(*pNote);
    const int lines = staff ? staff->m_byLines : 5;
    // A note on a line moves a full space, one between lines half a space, which puts it on the
    // next line. With spacing 10, y -20 goes up to -30, and y -25 goes to -30 or -20.
    int step = std::abs(static_cast<int>(pNote->m_nY)) % s == 0 ? s : s / 2;
    if (bUp) step = -step;
    const int y = pNote->m_nY + step;
    // The bottom line is y 0 and the lines above are negative. Six lines at spacing 10 put the top
    // at -50, so an upward move from there computes -60 and is clamped back to -50.
    const int top = (1 - lines) * s;
    if (y > 0) pNote->m_nY = 0;
    else if (y < top) pNote->m_nY = static_cast<std::int16_t>(top);
    else pNote->m_nY = static_cast<std::int16_t>(y);
}

// ---- beams and chords -------------------------------------------------------------------------------------

void CKvDoc::BindByBeamGroup(int nVoice, int nDirection) {
    for (short rec = 0; rec < recordCount(*this); ++rec) {
        bool dissolve = false;
        RangeWalk ranges;
        // The lambda reads dissolve when a range closes, not when it is created. Once a beam of
        // the voice turns up in the record, the ranges closed from then on are taken apart instead
        // of bound.
        const auto close = [&](CKvMeas& meas, short lo, short hi) {
            const auto v = static_cast<unsigned char>(nVoice);
            if (dissolve) meas.DisAssembleBeam(v, lo, hi, nDirection);
            else meas.BindGroupByBeam(v, lo, hi, nDirection);
        };
        for (std::uint32_t id : recordIds(*this, rec)) {
            CKvMsg* m = resolve(*this, id);
            if (!m || m->m_nVoice != nVoice) continue;
            if (m->m_nKind == MsgKind::Beam) dissolve = true;
            else if (isNoteOrRest(*m)) ranges.add(*m, close);
        }
        ranges.finish(close);
    }
    m_bChanged = 1;
}

void CKvDoc::DisAssembleBeam(int nVoice) {
    for (short rec = 0; rec < recordCount(*this); ++rec) {
        RangeWalk ranges;
        const auto close = [&](CKvMeas& meas, short lo, short hi) {
            meas.DisAssembleBeam(static_cast<unsigned char>(nVoice), lo, hi, 0);
        };
        for (std::uint32_t id : recordIds(*this, rec))
            if (CKvMsg* m = resolve(*this, id); m && m->m_nVoice == nVoice && isNoteOrRest(*m)) ranges.add(*m, close);
        ranges.finish(close);
    }
    m_bChanged = 1;
}

void CKvDoc::BindByBeamBeat(int nVoice, int nDirection, int) {
    const auto v = static_cast<unsigned char>(nVoice);
    for (short rec = 0; rec < recordCount(*this); ++rec) {
        bool dissolve = false;
        RangeWalk ranges;
        ranges.beatMode = true;
        const auto close = [&](CKvMeas& meas, short lo, short hi) {
            if (dissolve) meas.DisAssembleBeam(v, lo, hi, 0);
            else meas.BindByBeam(v, lo, hi, 0, nDirection);
        };
        for (std::uint32_t id : recordIds(*this, rec)) {
            CKvMsg* m = resolve(*this, id);
            if (!m || m->m_nVoice != nVoice) continue;
            if (m->m_nKind == MsgKind::Beam) dissolve = true;
            else if (isNoteOrRest(*m)) ranges.add(*m, close);
        }
        // finish() clears ranges.meas, so the pointer is taken first. The tuplet step then runs
        // for the last measure of the record only, and not when a beam turned the command into a
        // dissolve.
        CKvMeas* last = ranges.meas;
        ranges.finish(close);
        if (last && !dissolve) last->MakeTupletMsg(v, nDirection, 1);
    }
    m_bChanged = 1;
}

void CKvDoc::MakeChord(int nVoice) {
    // Tremolos go first, so that the note ids for the chords are gathered after that change. The
    // voice used for it comes from the control tool, not from nVoice.
    RemoveTremoloSelRect();
    for (short rec = 0; rec < recordCount(*this); ++rec) {
        RangeWalk ranges;
        const auto close = [&](CKvMeas& meas, short lo, short hi) {
            meas.MakeChord(static_cast<unsigned char>(nVoice), lo, hi);
        };
        for (std::uint32_t id : recordIds(*this, rec))
            if (CKvMsg* m = resolve(*this, id); m && m->m_nVoice == nVoice && m->m_nKind == MsgKind::Note)
                ranges.add(*m, close);
        ranges.finish(close);
    }
    m_bChanged = 1;
}

// ---- grace notes and tremolos ----------------------------------------------------------------------------

void CKvDoc::ChangeToGrace(int nVoice) {
    if (!SelMeasBackup(1)) return;
    std::vector<CKvMsg*> groups;
    for (std::uint32_t id : liveSelectedIds(*this)) {
        CKvMsg* m = resolve(*this, id);
        if (!m || !anyVoice(*m, nVoice)) continue;
        if (m->m_nKind != MsgKind::Note && m->m_nKind != MsgKind::Beam && m->m_nKind != MsgKind::Chord) continue;
        makeGraceNote(*m);
        // The start times are renewed after each conversion, so the next symbol is handled in a
        // measure that already counts this one as grace.
        if (CKvMeas* meas = measureOfNote(*m)) updateStartTime(*meas, static_cast<std::uint8_t>(nVoice), true);
        // Groups are respaced in a second pass, once all selected symbols have been converted,
        // because only members with the grace flag are moved closer together.
        if (m->m_nKind == MsgKind::Beam) groups.push_back(m);
    }
    for (CKvMsg* group : groups) {
        group->ChangeNoteDirection(1, 0);
        CKvMeas* meas = measureOfNote(*group);
        // The measured width is preferred and the computed one stands in while it is not positive.
        // A width of 0 turns the spacing off below and so avoids a division by zero.
        const int width = !meas ? 0 : meas->m_nRealWidth > 0 ? meas->m_nRealWidth : meas->widthForKind(MsgKind::Note);
        const std::vector<CKvMsg*> members = symbolsOf(*group);
        for (std::size_t i = 1; i < members.size(); ++i) {
            CKvMsg& m = *members[i];
            short x = m.m_nX;
            // One line space is converted to measure units: with spacing 10 and width 200 the step
            // is a twentieth of kMeasXUnits. Each member is placed from its left neighbour's new
            // x, so the loop must run left to right, with the first member as anchor.
            if ((m.m_wFlags & MsgFlag::Grace) && width > 0)
                x = static_cast<short>(members[i - 1]->m_nX + MulDiv(m_nLineSpace, kMeasXUnits, width));
            m.SetNotePos(x);
            // After the last pass this holds the x of the last member, so the group ends where its
            // notes do.
            group->m_nX2 = x;
        }
    }
    m_bChanged = 1;
}

void CKvDoc::RemoveTremoloSelRect() {
    const int voice = currentVoice(*this);
    for (std::uint32_t id : liveSelectedIds(*this))
        if (CKvMsg* m = resolve(*this, id); m && m->m_nKind == MsgKind::Note && anyVoice(*m, voice))
            m->RemoveTremolo();
}

void CKvDoc::BindByTremolo(int nType) {
    ResetBackup();
    SelMeasBackup(1);  // the command goes on without a snapshot
    const int voice = currentVoice(*this);
    // DisAssembleBeam matches the voice exactly, so voice 0 has to be spelled out as a loop over
    // all voices. Calling it with 0 would leave the beams of voices 1 and up in place.
    if (voice != 0) DisAssembleBeam(voice);
    else
        for (int v = 1; v <= kVoiceCount; ++v) DisAssembleBeam(v);
    // The ids are gathered after the beams are dissolved, because that changes the measures the
    // symbols stand in.
    const std::vector<std::uint32_t> ids = liveSelectedIds(*this);
    const auto notes = [&](auto fn) {
        for (std::uint32_t id : ids)
            if (CKvMsg* m = resolve(*this, id); m && m->m_nKind == MsgKind::Note && anyVoice(*m, voice)) fn(*m);
    };
    // Old tremolos are all removed before the first new one is made. In a single pass, a later
    // note could tear down a tremolo that an earlier note had just been given.
    notes([](CKvMsg& n) {
        if (n.m_wFlags & MsgFlag::TremoloStart) n.RemoveTremolo();
    });
    notes([&](CKvMsg& n) {
        // The flags are read when the note is reached, so a note that became part of a tremolo
        // earlier in this pass is not bound a second time.
        if (!(n.m_wFlags & (MsgFlag::TremoloStart | MsgFlag::TremoloEnd))) n.BindByTremolo(nType);
    });
}

// ---- ties and slurs -------------------------------------------------------------------------------------

int CKvDoc::BindByTie(int nVoice, int nHeight, int nInset, int nGap, int nSide) {
    return tieSelection(*this, nVoice, nHeight, nInset, nGap, nSide, [&](const std::vector<CKvMsg*>& notes) {
        for (std::size_t i = 0; i < notes.size(); ++i)
            for (std::size_t j = i + 1; j < notes.size(); ++j) {
                CKvMsg* a = notes[i];
                CKvMsg* b = notes[j];
                if (!IsEnableBindByTie(a, b, 0)) continue;
                measureOrder(a, b);
                BindNoteByTie(a, b, nHeight, nInset, nGap, 1, 1, nSide);
                // Each note is tied to the first later note that qualifies. Three notes that can
                // all be tied to each other give the pairs 1-2 and 2-3, but not 1-3.
                break;
            }
    });
}

// The undo switch gets back the value it had, so that a caller that turned undo off keeps it off.
int CKvDoc::BindByTie1(int nVoice, int nHeight, int nInset, int nGap, int nSide) {
    return tieSelection(*this, nVoice, nHeight, nInset, nGap, nSide, [&](const std::vector<CKvMsg*>& notes) {
        for (CKvMsg* note : notes) {
            const int undo = m_bUndoOn;
            m_bUndoOn = 0;
            // The notes go in one at a time without a partner. nSide plays no part here; it
            // reaches only the ossia pairs, which tieSelection ties with the undo switch as it
            // stands.
            BindByTieInTool(note, nHeight, nInset, nGap, 1, 0);
            m_bUndoOn = undo;
        }
    });
}

int CKvDoc::BindBySlur(int nVoice, int nHeight, int nInset, int nGap, int nSide) {
    CKvSystem* system = mainSystem();
    if (!system) return 1;
    for (short rec = 0; rec < recordCount(*this); ++rec) {
        const std::vector<std::uint32_t> ids = recordIds(*this, rec);
        for (short k = 0; k < system->GetStaffNum(); ++k) {
            const std::vector<CKvMsg*> notes = notesOnStaff(*this, ids, system->GetStaff(k), nVoice, false);
            if (notes.size() < 2) continue;
            CKvMsg* start = notes.front();
            // Among the notes stacked at the first x in one measure, the slur starts at the
            // highest with the stem value above 0, else at the lowest. For y -10, -20, -30 and
            // stem 1 it picks -30. The stem is read from the current choice, not from the first
            // note.
            for (std::size_t i = 1; i < notes.size() && notes[i]->m_nX == notes.front()->m_nX; ++i) {
                CKvMsg* n = notes[i];
                if (measureOfNote(*n) != measureOfNote(*start)) continue;
                if (start->m_nStem < 1 ? n->m_nY > start->m_nY : n->m_nY < start->m_nY) start = n;
            }
            CKvMsg* end = notes.back();
            // The same search runs backwards from the last note. The condition tests i before
            // lowering it, so with four notes it visits index 2 and 1; the front note is never
            // considered as the end.
            for (std::size_t i = notes.size() - 1; i-- > 1 && notes[i]->m_nX == notes.back()->m_nX;) {
                CKvMsg* n = notes[i];
                if (measureOfNote(*n) != measureOfNote(*end)) continue;
                if (end->m_nStem > 0 ? n->m_nY < end->m_nY : n->m_nY > end->m_nY) end = n;
            }
            // Two ends that qualify for a tie get a tie instead of a slur. The check has to come
            // before BindNoteBySlur, or such notes would receive a slur.
            if (IsEnableBindByTie(start, end, 0)) {
                CKvMsg* a = start;
                CKvMsg* b = end;
                measureOrder(a, b);
                BindNoteByTie(a, b, nHeight, nInset, nGap, 1, 1, nSide);
                break;
            }
            if (start != end) BindNoteBySlur(start, end, nHeight, nInset, nGap, nSide);
        }
        for (short k = 0; k < system->GetOssiaStaffNum(); ++k) {
            const std::vector<CKvMsg*> notes = notesOnStaff(*this, ids, system->GetOssiaStaff(k), nVoice, false);
            if (notes.empty()) continue;
            CKvMsg* start = notes.front();
            // On ossia staves the highest note at each end is taken, whatever its stem. A single
            // note makes start and end the same, and the test below then draws nothing.
            for (std::size_t i = 1; i < notes.size(); ++i)
                if (notes[i]->m_nX == notes.front()->m_nX && notes[i]->m_nY < start->m_nY) start = notes[i];
            CKvMsg* end = notes.back();
            for (std::size_t i = notes.size() - 1; i-- > 0;)
                if (notes[i]->m_nX == notes.back()->m_nX && notes[i]->m_nY < end->m_nY) end = notes[i];
            if (start != end) BindNoteBySlur(start, end, nHeight, nInset, nGap, nSide);
        }
    }
    m_bChanged = 1;
    return 1;
}

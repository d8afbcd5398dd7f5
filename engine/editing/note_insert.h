// Placing one new note or rest into a measure: fit checks, rests that make room, collisions that make
// chords or join beam groups, drum and tablature placement and the follow-up rules.
//
// Free functions over CKvMeas; each names the CKvMeas member it stands for. The document's insertion beam
// and insertion chord are CKvDoc::m_pHitBeam and CKvDoc::m_pHitChord.
#pragma once

#include <cstdint>
#include <vector>

class CKvMeas;
class CKvMsg;

namespace quorbel {

// CKvMeas::InsertNewNoteMsg(tmpl, mode, autoPos, autoBeam, autoLenCheck, keepPlace, unused, merge): the new
// symbol (a copy of tmpl) or null when it was refused.
CKvMsg* insertNewNoteMsg(CKvMeas& meas, CKvMsg& tmpl, short mode, int autoPos, int autoBeam, int autoLenCheck,
                         int keepPlace, int unused, int merge);
// CKvMeas::InsertNewNumberNoteMsg: the same for the numbered-notation entry.
CKvMsg* insertNewNumberNoteMsg(CKvMeas& meas, CKvMsg& tmpl, short mode, int autoPos, int autoBeam, int autoLenCheck,
                               int keepPlace, int unused, unsigned char unused2, int merge);
// Which notes a new note may join as a chord. By default any note or chord of its voice it lands on along
// x. A caller that knows the stems lists in apart the notes the new note never joins, alone or in their
// chords, however close they stand (other stems of its beam); stemMate, a note on the new note's own stem,
// is joined all the same.
// restsBefore: a note landing on a rest of its voice that stands left of it goes in after the rest instead of
// taking its place (the rest and the note were read side by side from a page).
struct ChordJoin {
    const CKvMsg* stemMate = nullptr;
    const std::vector<const CKvMsg*>* apart = nullptr;
    bool restsBefore = false;
};
// CKvMeas::InsertNoteMsg(tmpl, fit, autoBeam): the builder's and the foreign import's insertion.
CKvMsg* insertNoteMsg(CKvMeas& meas, CKvMsg& tmpl, int fit, int autoBeam, ChordJoin join = {});
// CKvMeas::ProcInRect(newSymbol, result, allowBeam): 1 merged or refused, 0 insert separately; result -1
// refuses the symbol. beamOut and chordOut receive the group or chord that took the symbol (also set as
// the document's insertion beam and chord). join limits the chords a new note joins (rests keep the rule).
int procInRect(CKvMeas& meas, CKvMsg* newSymbol, short& result, int allowBeam, CKvMsg** beamOut = nullptr,
               CKvMsg** chordOut = nullptr, ChordJoin join = {});
// CKvMeas::IsOnlyRest: 1 when the measure holds no note, beam group, chord or multi-measure rest.
int isOnlyRest(CKvMeas& meas);
// CKvMeas::DelRestMsg: removes every rest of the measure.
void delRestMsg(CKvMeas& meas);
// CKvMeas::DeleteAllNoteMsg: removes every note, rest, chord, beam group and note-on MIDI message.
void deleteAllNoteMsg(CKvMeas& meas);

}  // namespace quorbel

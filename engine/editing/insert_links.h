// What note entry, chords and respelling ask of the editing rules that are built after them: re-laying,
// stem direction, beams, tuplets, spacing, grace notes, ties, drum staves, cross-staff notes and the undo
// history; each is answered by that rule (insert_rule_links.cpp and the rule's own file).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/rect.h"

class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvPage;

namespace quorbel {

// CKvMsg::UpdatePos(autoPos): re-lays a symbol; with autoPos a note also takes its x from its time.
void updatePos(CKvMsg& msg, int autoPos);
// CKvMsg::ChangeNoteDirection(direction): direction 3 = the voice's default stem direction.
void changeNoteDirection(CKvMsg& msg, int direction);
// CKvMsg::ChordSort: the chord's notes lowest first, other members in their slots.
void chordSort(CKvMsg& chord);
// CKvMsg::AddMsgToBeam(note): -1 insert separately, -2 refuse, else the index in the group.
int addMsgToBeam(CKvMsg& beam, CKvMsg* note);
// CKvMeas::DisAssembleBeam over [x1, x2] of a voice, re-beaming the parts outside the range.
void disAssembleBeamRange(CKvMeas& meas, std::uint8_t voice, short x1, short x2);
// CKvMeas::AutoBindByBeam(voice, autoPos).
void autoBindByBeam(CKvMeas& meas, std::uint8_t voice, int autoPos);
// CKvMeas::MakeTupletMsg(voice, direction, autoBeam).
void makeTupletMsg(CKvMeas& meas, std::uint8_t voice, int direction, int autoBeam);
// CKvMsg::NoteSpaceOrder: the symbol's x from its start time (kv_doc_spacing.cpp).
void noteSpaceOrder(CKvMsg& msg);
// CKvMeas::NoteSpaceOrder(voice, a, b, grace): start times and proportional spacing of a measure.
void measNoteSpaceOrder(CKvMeas& meas, int a, int b, int c, int d);
// CKvMeas::SetParamFromDrumTable(flag): positions of a drum staff's notes from their keys.
void setParamFromDrumTable(CKvMeas& meas, int flag);
// The cross-staff placement of a note from its key.
void crossStaffPlace(CKvMsg& note);
// CKvMeas::ArrangeGraceNote(note) and CKvMeas::AutoBindGraceNoteByBeam(voice).
void arrangeGraceNote(CKvMeas& meas, CKvMsg& note);
void autoBindGraceNoteByBeam(CKvMeas& meas, std::uint8_t voice);
// CKvMsg::GetMsgBindedByTie: the notes of a note's tie chain, the note included.
std::vector<CKvMsg*> tieChainOf(CKvMsg& note);
// CKvMeas::SwitchTieSlur: re-classifies the measure's ties and slurs.
void switchTieSlur(CKvMeas& meas);

// CKvDoc::DeleteMsg(msg): deletes a symbol from the score, recorded for undo; true when it went.
bool docDeleteMsg(CKvDoc& doc, CKvMsg& msg);
// CKvDoc::UpdateDelClefType(clef): a clef change deleted, the measures after it re-spelled; 1 when it went.
int docUpdateDelClefType(CKvDoc& doc, CKvMsg& clef);

// CKvDoc::GetMeasActedBy8va / GetMeasActedByCrescendo: the index in its staff of the measure the far end
// of an octave line or hairpin lies in, with the end's x there; -1 when not known (the own measure).
long docMeasActedBy8va(CKvDoc& doc, CKvMsg& line, short& endX);
long docMeasActedByCrescendo(CKvDoc& doc, CKvMsg& hairpin, short& endX);

// CKvDoc hit test of a note under a page point in a voice (0: voices 1 to 8 in turn); null when none.
CKvMsg* docFindNoteAt(CKvDoc& doc, std::uint8_t voice, POINT point);

// Undo history and snapshots (kv_doc_insert.cpp, over the document's undo history).
void docResetBackup(CKvDoc& doc);
// CKvMeas::ObjectBackup(a, b) followed by CKvMeas::GetCurBackupObj: the live copy to continue on.
CKvMeas* measObjectBackup(CKvMeas& meas, int a, int b);
// CKvPage::ObjectBackup(1) followed by the page's live copy.
CKvPage* pageObjectBackup(CKvPage& page);

// Document caret and redraw.
// CKvDoc::OneStepMeas(step): the caret to the next measure; the step result.
int docOneStepMeas(CKvDoc& doc, int step);
// CKvDoc::GetReDrawRect: the redraw rectangle of the selection; sets the redraw-pending flag.
void docGetReDrawRect(CKvDoc& doc);
// CKvDoc::SetNoteSpace(0, first, last, a, b, c): natural spacing of a column of measures across the staves.
void docSetNoteSpace(CKvDoc& doc, long first, long last, int a, int b, int c);

}  // namespace quorbel

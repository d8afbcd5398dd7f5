// The measure's pitch, chord and note-entry members, over the rules of pitch.h, chords.h and note_insert.h.
#include "engine/editing/chords.h"
#include "engine/editing/note_insert.h"
#include "engine/editing/pitch.h"
#include "engine/model/kv_meas.h"

// Forwards each measure member to a free function in quorbel, with the measure as first argument
// and the caller's arguments in unchanged order, so nothing is checked or stored at this level.
short CKvMeas::GetMidiKeyFromPosY(short x, short y) { return quorbel::measMidiKeyFromPosY(*this, x, y); }

void CKvMeas::UpdateNoteKeySignature(int simplify, int mayMove, int reorderChords, short unused) {
    quorbel::measUpdateNoteKeySignature(*this, simplify, mayMove, reorderChords, unused);
}

short CKvMeas::SetParamFromMidiKey() { return quorbel::measSetParamFromMidiKey(*this); }

void CKvMeas::RegulAccidants() { quorbel::regulAccidants(*this); }

void CKvMeas::MakeChord(unsigned char voice, short x1, short x2) { quorbel::makeChord(*this, voice, x1, x2); }

void CKvMeas::AutoBindByChord(unsigned char voice) { quorbel::autoBindByChord(*this, voice); }

void CKvMeas::DisAssembleChord(unsigned char voice) { quorbel::disAssembleChord(*this, voice); }

// The argument count selects the overload: three arguments reach this form, which hands back an
// int, while the voice alone reaches the form that returns nothing.
int CKvMeas::DisAssembleChord(unsigned char voice, short x1, short x2) {
    return quorbel::disAssembleChord(*this, voice, x1, x2);
}

void CKvMeas::DisAssembleBeam(short index) { quorbel::disAssembleBeam(*this, index); }

CKvMsg* CKvMeas::UpdateChordToNote(CKvMsg* chord) { return quorbel::updateChordToNote(*this, chord); }

// x, y, beamRise and hasBeam are passed on by reference, so whatever the free function writes
// lands directly in the caller's variables.
int CKvMeas::MaxTopPoint(unsigned char voice, short x1, short x2, short& x, short& y, short& beamRise, int& hasBeam) {
    return quorbel::maxTopPoint(*this, voice, x1, x2, x, y, beamRise, hasBeam);
}

// The int flags after mode convert freely into one another, so two swapped arguments would still
// compile; keep their order equal to the free function's.
CKvMsg* CKvMeas::InsertNewNoteMsg(CKvMsg& tmpl, short mode, int autoPos, int autoBeam, int autoLenCheck,
                                  int keepPlace, int unused, int merge) {
    return quorbel::insertNewNoteMsg(*this, tmpl, mode, autoPos, autoBeam, autoLenCheck, keepPlace, unused, merge);
}

// Here unused2 sits between unused and merge, which makes merge the ninth argument instead of the
// eighth as in InsertNewNoteMsg.
CKvMsg* CKvMeas::InsertNewNumberNoteMsg(CKvMsg& tmpl, short mode, int autoPos, int autoBeam, int autoLenCheck,
                                        int keepPlace, int unused, unsigned char unused2, int merge) {
    return quorbel::insertNewNumberNoteMsg(*this, tmpl, mode, autoPos, autoBeam, autoLenCheck, keepPlace, unused,
                                           unused2, merge);
}

CKvMsg* CKvMeas::InsertNoteMsg(CKvMsg& tmpl, int fit, int autoBeam) {
    return quorbel::insertNoteMsg(*this, tmpl, fit, autoBeam);
}

// newSymbol goes on without a null test, and result is a second output beside the returned int.
int CKvMeas::ProcInRect(CKvMsg* newSymbol, short& result, int allowBeam) {
    return quorbel::procInRect(*this, newSymbol, result, allowBeam);
}

int CKvMeas::IsOnlyRest() { return quorbel::isOnlyRest(*this); }

void CKvMeas::DelRestMsg() { quorbel::delRestMsg(*this); }

void CKvMeas::DeleteAllNoteMsg() { quorbel::deleteAllNoteMsg(*this); }

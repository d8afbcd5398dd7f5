#pragma once

#include <cstdint>
#include <string>

class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvStaff;

// What the score model asks of its engine document and of the engine parts that are built on the model.
namespace quorbel {

// Sets the document's modified flag m_bChanged.
void docSetChanged(CKvDoc* doc);
// Appends to the document's deleted-symbol and deleted-measure lists (the undo history frees them).
void docAddDeleteMsg(CKvDoc* doc, std::uint32_t id);
void docAddDeleteMeas(CKvDoc* doc, CKvMeas* meas);
// True when the document has a page that holds a block.
bool docHasStaffPage(const CKvDoc* doc);
// CKvDoc::InsertStaves(nPos, nCount, nSystem, bAfter, nType, nLines, nSize): 1 done, 0 refused.
int docInsertStaves(CKvDoc* doc, int nPos, int nCount, int nSystem, std::uint32_t bAfter, int nType, int nLines,
                    int nSize);
// The document's undo switch m_bUndoOn.
void docSetUndoOn(CKvDoc* doc, bool on);
// Offers a staff added to (added = true) or removed from the score to the open undo step (record kind 259).
// Returns true when the undo step keeps the staff (a removed staff that is not kept is deleted by the caller).
bool docBackupStaff(CKvDoc* doc, CKvStaff* staff, bool added);
// CKvDoc::BindNoteByTie(a, b) with the document's tie shape values; 1 when the notes are tied.
int docTieNotes(CKvDoc* doc, CKvMsg& a, CKvMsg& b);
// The document's staff-line spacing m_nLineSpace in logical units (0 without a document).
int docLineSpace(const CKvDoc* doc);

// The drum head of a new percussion staff: the index of the currently selected drum table and its name.
struct DrumTableRef {
    std::uint16_t index = 0;
    std::string name;
};
DrumTableRef currentDrumTable();
// Gives a staff the 66-byte drum head of the current drum table (u16 index, then the NUL-terminated name).
void setCurrentDrumHead(CKvStaff& staff);

// The notes' side of a key-signature change (the measure already holds the new key): transposed with
// flags 0x01 (up with 0x20), else re-spelled.
void changeKeyOfNotes(CKvMeas& meas, int oldType, int oldCount, unsigned long flags, int chordNames);
// Recomputes a note's pitch fields from its MIDI key under a clef (CKvMsg::SetParamFromMidiKey).
void setParamFromMidiKey(CKvMsg& msg, int clef, std::uint8_t key, CKvStaff* staff);

// Clears a measure's cross-staff notes that point up and/or down (CKvMeas::DeleteAllUpDownMsg).
void deleteAllUpDownMsg(CKvMeas& meas, int up, int down);
// Empties the engine's copy map of the object snapshots (old id -> copy id; engine_context.cpp).
void clearCopyMap();

}  // namespace quorbel

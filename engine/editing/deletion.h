// Removal of symbols from the score: what the document's deletion, the measure's removals, the caret
// deletions and the selection deletions share (doc_delete.cpp, meas_delete.cpp, sel_delete.cpp).
#pragma once

#include <vector>

#include <cstdint>

class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvObject;

namespace quorbel {

// Free bytes every deletion that creates or cuts links asks for first.
inline constexpr int kDeleteFreeMemoryBytes = 1000000;

// CKvDoc::DeleteMsg(msg, respace) with its outcome: true when the symbol left the score (a page symbol, a
// tie or slur, a member of its container, a symbol of its parent's list), false when it was not where its
// links say or memory was short.
bool deleteSymbol(CKvDoc& doc, CKvMsg* msg, int respace);

// What became of a beam group after one of its members went.
enum class GroupFate { Kept, Dissolved, Emptied };

// A beam group of meas after members left it: rests at its end move back into the measure one by one
// from the last member backwards up to the first member that is not a rest, the same from the first
// member forwards; a group left with one member dissolves (the member goes into the measure, the group's
// handle is removed from the measure). An emptied group stays for the caller, who removes it its own way.
GroupFate tidyBeamGroup(CKvMeas& meas, CKvMsg& group);

// Removes the handle of msg from container (with the owned symbol sent to the deleted-symbol list when
// full, else the handle only); false when the container does not list it.
bool removeFrom(CKvObject& container, const CKvMsg& msg, bool full);

// Drops every pointer the document and the engine keep to msg and its members: the hit context, the
// collected selection, the chord that received the last inserted note.
void forgetSymbol(CKvDoc& doc, const CKvMsg& msg);

// A slur-link record of a link cut in the open undo step (ties.cpp): side is the flag of the handle the
// other note held, endNote the note whose measure keeps that handle.
void recordLinkCut(CKvDoc& doc, const CKvMsg& link, std::uint8_t side, CKvMsg* endNote);

// The live copy of meas, snapshotted in the open undo step first when the step does not hold it yet (and
// undo is on). A snapshot replaces the measure in its staff: pointers into the old one go to the step.
CKvMeas* snapshotOnce(CKvDoc& doc, CKvMeas& meas);
// The selection's collected symbols after every measure holding one joined the open undo step (a selection
// mark can outlive the records it was made for), in list order (sel_commands.cpp).
std::vector<CKvMsg*> liveSelectedSymbols(CKvDoc& doc);
// Before the ties and slurs of a note (of each note of a chord) are cut: the measures of the notes at their
// other ends are snapshotted, so that undo gives the cut handles back there too.
void snapshotLinkedMeasures(CKvDoc& doc, CKvMsg& note);

// Before the notes drawn in a measure are re-placed (a clef or key change): the measures of the staves above
// and below whose notes are drawn in it join the open undo step, as those notes move too.
void snapshotCrossingNeighbours(CKvMeas& meas);

// The same for every note of a measure, before its ties and slurs are re-classified (which sets the tie
// flags of the notes at their other ends).
void snapshotPartnersOf(CKvDoc& doc, CKvMeas& meas);

// Before a note, rest or chord leaves the score outside the deletion commands (an overflow cut, a note that
// a chord refuses): its tuplet link and its ties and slurs (each member's, for a chord) are cut, their other
// measures snapshotted first. Nothing without a document.
void cutLinksOfRemoved(CKvDoc* doc, CKvMsg& symbol);

// Whether a note holds a tie or slur (cutting its links asks the system for free memory, which costs more
// than the look).
bool hasTieOrSlur(CKvMsg& note);

// Sets the engine's deleting flag for its lifetime and clears it on every way out.
class DeletingScope {
public:
    DeletingScope();
    ~DeletingScope();
    DeletingScope(const DeletingScope&) = delete;
    DeletingScope& operator=(const DeletingScope&) = delete;
};

}  // namespace quorbel

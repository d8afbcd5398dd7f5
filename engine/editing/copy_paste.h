// Helpers of the copy and paste rules shared by the clipboard buffer and the measure paste.
#pragma once

#include <cstdint>
#include <memory>

class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvObject;
class CKvStaff;
class CKvSystem;

namespace quorbel {

// Joins the ties and slurs of `system` whose end note was copied before the tie (see
// EngineContext::pendingCopyReferences): the end note's copy gets a reference to the tie's copy, the tie's
// copy takes the end note as its end. Entries whose tie has not been copied yet stay; entries of other
// systems are dropped. Called after every measure copy and after a whole copy.
void resolveCopiedReferences(CKvSystem& system);
// Forgets every pending reference (a copy or paste starts or ends).
void clearCopiedReferences();

// Whether a symbol still stands in the measure above it, at any depth of beam groups and chords.
bool standsInMeasure(CKvSystem& system, CKvMsg& note);

// A new empty staff appended to a temporary system (kind 3, staff type `staffType`); null after the
// out-of-memory report.
CKvStaff* appendTemporaryStaff(CKvSystem& system, std::uint8_t staffType);
// A new measure of `system` under `staff`, not yet in the staff's list; null after the out-of-memory report.
CKvMeas* newTemporaryMeasure(CKvSystem& system, CKvStaff& staff);

// An empty temporary system (kind 5, its own system, no keys), not linked to a document.
std::unique_ptr<CKvSystem> newTemporarySystem();
// The staff material of the document's first selection record in voice (0: all) copied into temp, as the
// clipboard copy takes it, staves of staff type 1 re-spelled. With ownBlockOnly a staff-in-block record
// copies the measures of its own block only (the drag of a selection). False when memory ran out.
bool copySelectionStaves(CKvDoc& doc, CKvSystem& temp, std::uint8_t voice, int cut, bool ownBlockOnly);

}  // namespace quorbel

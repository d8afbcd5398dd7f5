// Chords: symbols of kind 37 that own two or more notes of one voice at one x. Making and dissolving them,
// member order, dot placement beside seconds and the columns of accidentals.
//
// The measure-level operations are free functions over CKvMeas; each names the CKvMeas member it stands for.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/rect.h"

class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvObject;

namespace quorbel {

// The document's default stem length (28/32 of the staff height); 0 without a document.
int defaultStemLength(const CKvMsg& msg);

// Stem side and anchor of a chord, then its dots and accidental columns: the chord part of re-laying.
void layChord(CKvMsg& chord);
// CompareNoteY: qsort comparison of two CKvMsg* (larger y first; non-notes and equal y compare equal).
int CompareNoteY(const void* a, const void* b);

// The notes of a chord whose heads stand on the far side of the stem (the second note of each second, walked
// from the stem's end of the chord).
std::vector<CKvMsg*> displacedChordNotes(CKvMsg& chord);

// CKvMeas::MakeChord(voice, x1, x2).
void makeChord(CKvMeas& meas, std::uint8_t voice, short x1, short x2);
// CKvMeas::AutoBindByChord(voice).
void autoBindByChord(CKvMeas& meas, std::uint8_t voice);
// CKvMeas::DisAssembleChord(voice): every chord of the voice (0 = all voices).
void disAssembleChord(CKvMeas& meas, std::uint8_t voice);
// CKvMeas::DisAssembleChord(voice, x1, x2): 1 when a chord of the voice in [x1, x2] was dissolved.
int disAssembleChord(CKvMeas& meas, std::uint8_t voice, short x1, short x2);
// CKvMeas::DisAssembleBeam(index): dissolves the chord or beam group at that index of the measure.
void disAssembleBeam(CKvMeas& meas, short index);
// CKvMeas::UpdateChordToNote(chord): a new copy of the chord's first member; null when it has none or
// after the out-of-memory report.
CKvMsg* updateChordToNote(CKvMeas& meas, CKvMsg* chord);
// CKvMeas::MaxTopPoint(voice, x1, x2, x, y, beamRise, hasBeam).
int maxTopPoint(CKvMeas& meas, std::uint8_t voice, short x1, short x2, short& x, short& y, short& beamRise,
                int& hasBeam);

// CKvDoc::SetSymbol(voice, point, accidental, mode, gapUnits): 1 done, 0 no note found or memory short.
int docSetSymbol(CKvDoc& doc, std::uint8_t voice, POINT point, int accidental, int mode, int gapUnits);

// Replaces the handle of `old` in a container by a handle of `replacement` (registered when new); the
// old symbol is not deleted. False when old is not listed there.
bool replaceHandle(CKvObject& container, CKvMsg& old, CKvMsg& replacement);
// Drops the handle at index without deleting its symbol.
void detachHandle(CKvObject& container, short index);

}  // namespace quorbel

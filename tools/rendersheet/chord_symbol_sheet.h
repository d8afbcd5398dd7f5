// A page of chord symbols for a visual check of their drawing: plain roots, roots and basses with
// accidentals, base-line and raised suffixes, stacked tensions, a fret diagram and a pattern name.
#pragma once

#include <memory>

class CKvDoc;

namespace rendersheet {
std::unique_ptr<CKvDoc> makeChordSymbolPage();
// The render benchmark's page: 100 chord symbols, five in each of twenty measures (one staff).
std::unique_ptr<CKvDoc> makeHundredChordsPage();
// A melody harmonised by the automatic chord naming; uncertain chords in red.
std::unique_ptr<CKvDoc> makeAutoChordPage();
}  // namespace rendersheet

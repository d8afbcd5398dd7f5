// The sample score of the render sheet and the render benchmark, made through the engine's API.
#pragma once

#include <memory>

class CKvDoc;

namespace rendersheet {

// Two staves joined by a brace and their bar lines, three systems per page over three pages, a key
// change (after a system: a courtesy column), a time change, every bar type, a treble and a bass staff.
std::unique_ptr<CKvDoc> makeSampleScore();

// Notes of every value and head type, chords with seconds, stems both ways, flags, dots, accidental
// stacks, grace notes, marks, every clef, key changes, every time-signature form, and a numbered and a
// tablature staff.
std::unique_ptr<CKvDoc> makeNotesSheet();

// A dense piano page: two staves per system, six systems of five measures, beamed eighths with a slur and a
// tie in each measure, chords and accidentals (600 heads), two lyric verses, chord names and dynamics.
std::unique_ptr<CKvDoc> makeDensePage();

// One page of twelve staves (four systems of three, one bracket and one brace group each).
std::unique_ptr<CKvDoc> makeFullPage();
// A page of texts (framed, aligned, vertical, Japanese), staff names, dynamics 1 to 16, metronome marks of
// both versions and a Japanese lyric line (the lyrics hang on notes of staff 1, measures 3 and 4).
std::unique_ptr<CKvDoc> makeTextPage();

// Pages of chord names, a fret board, dynamics, codas, small digits, single glyphs, MIDI labels, framed
// measure numbers, endings, staff names, header and footer.
std::unique_ptr<CKvDoc> makeSignsPage();
// The signs pages with cut and oversized records (chord names, fret boards, codas, digits, header, footer).
std::unique_ptr<CKvDoc> makeCutSignsPage();

}  // namespace rendersheet

// The two passes that turn one page of outside page data (page_data.h) into an engine document, and the
// helpers of the second pass. The document's own operations make every symbol (note insertion, stem
// direction, beams, slide marks, clefs, time and key signatures, lyrics).
//
// The whole page becomes one part: one system with one staff whose rows are the page's staff rows, one
// page, one block per staff row, measures cut at the row's bar lines.
//
// The passes are members of the engine document in the exported interface; here they take the document
// as their first argument. The dialog argument is accepted and not used.
//
// What cannot be placed is skipped and the pass still answers 1: a staff row without its block, a note
// with heads but no property entry, a beamed note whose group is below 1 or that has no heads. Key
// signatures take bits 0-14 of the record's count, at most 7 accidentals; a time signature whose
// numerator or denominator lies outside 1..255 counts as an unknown meter glyph.
//
// Choices where the format leaves them open:
//   - lyric bytes are code-page text, decoded with the program's code page (platform/core/codepage.h,
//     CP932 by default);
//   - a clef glyph without a code of its own before any known clef inserts nothing; a meter glyph that is
//     unknown before any known meter leaves the measures' time signatures as they are;
//   - slide codes above 4 make no slide mark;
//   - a new note's stem is the document's default stem length (m_nStaffHeight78, the line spacing / 4 times
//     the stem-length factor); the model keeps one signed stem field, so there is no 16-bit copy to make;
//   - the staff gets its name symbol, which every staff read from a score file has, so that a saved
//     conversion reads back as it was written.
// The second pass gives a clef left of a measure's header width to the measure itself (CKvDoc::
// InsertNewClefMsg); header widths come from the renderer's block layout, so a host lays the blocks out
// between the passes (tools/pageimport does), or row-start clefs become clef changes inside the measure.
//
// Not thread-safe: one thread per document.
#pragma once

#include <cstdint>
#include <span>

class CDialog;  // the exported interface's dialog; never dereferenced
class CKvDoc;
class CKvMeas;
class CKvMsg;
class CUNote;
class CUPage;

// First pass: checks the buffer's envelope (ReadPageEnvelope), loads the page data into page (a fresh
// CUPage) and builds the document's system, page, blocks, measure positions, bar types, key and time
// signatures and lyric line centres. 1 on success; 0 for a buffer whose envelope does not hold (document
// and page untouched) or when the system or page cannot be allocated. The buffer is only read.
int FirstConvertPendrixToKvc(CKvDoc& doc, CDialog* dialog, unsigned char* buffer, unsigned long length, CUPage* page);

// Second pass over the page the first pass loaded: clefs, notes and rests, beams, slide marks and lyrics
// into the measures it made. Always 1.
int SecondConvertPendrixToKvc(CKvDoc& doc, CDialog* dialog, CUPage* page);

// One note's head entries as note or rest symbols at offset (logical units from the measure's left edge),
// in voice + 1; the first inserted one gets the slide mark and the lyrics. Voice above 7: nothing. 1.
int PendrixToKVC_Note(CKvDoc& doc, CUNote* note, CKvMeas* measure, unsigned char voice, short offset);

// The beam groups of the measure's notes (in x order). leftX is the staff's rounded left x, measureLeft
// the measure's left position in its row. 1.
int PendrixToKVC_BEAM(CKvDoc& doc, CKvMeas* measure, std::span<CUNote* const> notes, short leftX,
                      unsigned short measureLeft);

// The note's lyric slots 0-7 as lyric symbols under firstNote; the first lyric of a line in a measure
// raises the line by half its text size. 1, or 0 when a lyric could not be added.
int PendrixToKVC_Lyrics(CKvDoc& doc, CUNote* note, CKvMsg* firstNote);

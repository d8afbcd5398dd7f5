// How new symbols enter the score through the engine document: the general symbol entry, page symbols,
// note entry by staff and measure, step input at the caret, rests over a range of measures, clef changes,
// and the custom-symbol record.
//
// Free functions over CKvDoc; each names the CKvDoc member it stands for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/rect.h"

class CCustomSymbol;
class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvObject;
class CKvPage;

namespace quorbel {

inline constexpr int kInsertFreeMemoryBytes = 1000000;

// CKvDoc::AddMsg(parent, prototype, owning, placeByDefault): a new symbol copied from the prototype under a
// measure, staff, chord or beam group; the prototype receives the new id. Null on failure.
CKvMsg* docAddMsg(CKvDoc& doc, CKvObject* parent, CKvMsg* prototype, int owning, int placeByDefault);
// CKvDoc::AddMsg(page, prototype, ignored, undo): a new page symbol; null when out of memory.
CKvMsg* docAddPageMsg(CKvDoc& doc, CKvPage* page, CKvMsg* prototype, int ignored, int undo);

// CKvDoc::InsertNewNoteMsg(staff, measure, prototype, mode, autoBeam, autoPos, lengthCheck, stepResult,
// midiRead, last).
CKvMsg* docInsertNewNoteMsg(CKvDoc& doc, short staff, long measure, CKvMsg* prototype, short mode, int autoBeam,
                            int autoPos, int lengthCheck, int* stepResult, int midiRead, int last);
// CKvDoc::InsertNoteMsgInCurrentMeas(prototype, mode, autoBeam, autoPos, lengthCheck, advance, stepResult):
// step input at the caret.
CKvMsg* docInsertNoteMsgInCurrentMeas(CKvDoc& doc, CKvMsg* prototype, short mode, int autoBeam, int autoPos,
                                      int lengthCheck, int advance, int* stepResult);
// The note fields of the point forms of note entry.
struct PointNoteArgs {
    short kind = 1;
    unsigned short headType = 1;
    unsigned short valueWord = 3;  // low byte note value code, high byte dots
    unsigned char voice = 1;
    short mode = 3;                // low four bits used
    unsigned long colour = 0;
    long stem = 0;                 // 0: the document's default
    unsigned short tuplet = 0;
    int gap = 0;                   // quarter line spacings
    long tupletType = 0;
    int autoPos = 0;
    int autoBeam = 0;
    int lengthCheck = 1;
    int markRight = 0;             // quarter line spacings
    int grace = 0;
};
// CKvDoc::InsertNewNoteMsg(point, ...): a note or rest at a point of the current block (page coordinates)
// into the caret measure; null when nothing was inserted.
CKvMsg* docInsertNewNoteMsgAt(CKvDoc& doc, POINT point, const PointNoteArgs& args);
// CKvDoc::InsertNewNumberNoteMsg(point, ...): the same with a MIDI key, placed from the key (no grace kind).
CKvMsg* docInsertNewNumberNoteMsgAt(CKvDoc& doc, POINT point, const PointNoteArgs& args, unsigned char key);

// CKvDoc::InsertRestToMeas(first, end, denominator): a rest of 4/denominator quarters in every staff's
// measures first..end-1.
void docInsertRestToMeas(CKvDoc& doc, short first, short end, unsigned char denominator);
// CKvDoc::InsertNewClefMsg(measure, clef, x): 1 done, 0 refused.
int docInsertNewClefMsg(CKvDoc& doc, CKvMeas* meas, short clef, int x);

// CKvDoc::CreateCustomSymbolMsg: moves the drawing so that the union of its objects' rectangles starts at
// (0, 0) and stores its record in the target (kind 80; head length, value code and flags = record length).
// A record longer than a head can hold is not stored: the target is left without a record. Returns the
// moved rectangle.
CRect docCreateCustomSymbolMsg(CKvDoc& doc, CKvMsg& target, CCustomSymbol& drawing);
// CKvDoc::ConvertSymbolMsg: rewrites an older record, whose texts are code-page bytes, in the current form
// (UTF-16 texts). A record that does not parse, or whose rewrite is too long, is left unchanged (false).
bool convertSymbolMsg(CKvMsg& symbol);

}  // namespace quorbel

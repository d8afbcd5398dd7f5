// The two passes that turn an Encore score held by CEncDoc (enc_doc.h) into an engine document, and the
// note, rest and note-mark converters of the second pass.
//
// The passes are members of the engine document in the exported interface; here they take the document
// as their first argument, as the page-data converter does (page_convert.h). Progress goes to a
// quorbel::LoadProgress (may be null), the texts from encImportText.
//
// Coordinates: Encore x values are logical units; an Encore height in half staff spaces h becomes the y
// S - (S >> 1) * h, S the document's line spacing (m_nLineSpace). A staff's page y less the top margin of
// the page geometry is its y in the page's coordinates.
//
// Hostile files: every Encore index is checked. A colour index of 24 or more gives black; a font index
// outside the names gives font 0 and an empty face; a symbol whose data is too short for a field it needs
// is dropped (its converter answers 1). A system whose measures leave the score, or whose staff records do
// not match the staves, gets no block, and the later steps skip it (blocks are kept per Encore system).
// Clef codes outside the engine's 1..10 are not stored (a staff keeps clef 1, a clef change is dropped);
// keys of more than 7 accidentals count as 7; a MulDiv whose divisor is 0 gives 0. A score of more staves x
// measures than the engine makes for a new score (kMaxMeasureObjects) fails the structure pass at once.
//
// Decisions:
//   - a jump-text code whose low four bits are 10 to 15 makes nothing;
//   - an ending with all six numbers is written in the short form "1.2.3.4.5.6." (it fits the 15
//     characters of the ending text); any other set takes the "1. 3. " form, cut to 15 characters;
//   - the extents come back in logical units; the route turns them into tenths of a millimetre;
//   - the four imported ending geometry values go to the measure's ending layout fields (height in
//     quarter spaces m_byReserved4, hook drop in the low byte of m_wReserved5 with the laid-out bit, text
//     offset m_wReserved6, end indent m_wReserved3), so the renderer keeps them;
//   - the note's 32-bit placement word is its m_dwLinkID (not a reference on notes), the import stem byte
//     its m_dwReserved.
//
// Not thread-safe: one thread per document.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/win_types.h"

class CEncDoc;
class CEncMeas;
class CEncSymbol;
class CKvBlock;
class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvStaff;

namespace quorbel {
class LoadProgress;

namespace enc {

// Progress text ids of the structure pass.
inline constexpr std::uint32_t kTextStart = 62193;
inline constexpr std::uint32_t kTextSystem = 62109;
inline constexpr std::uint32_t kTextStaves = 62110;
inline constexpr std::uint32_t kTextKeys = 62111;
inline constexpr std::uint32_t kTextLayout = 62112;

// The program's string table (none: the built-in English texts).
void setImportTextSource(std::function<std::optional<std::string>(std::uint32_t)> source);
std::string importText(std::uint32_t id);

// The 48 pairs {Encore mark code, native mark code}, ascending by the Encore code.
extern const std::array<std::pair<std::uint8_t, std::uint8_t>, 48> kMarkCodes;
// The native mark code of an Encore mark code; none when the table has none.
std::optional<std::uint8_t> nativeMarkCode(int encoreCode);

// The 24-bit colour of a symbol's colour word (its first byte indexes the colour block; 24 or more: black).
std::uint32_t symbolColor(const CEncDoc& enc, std::uint16_t wColor);

// A ending text from the six number bits of byBoldaValue.
std::string endingText(std::uint8_t numbers);

// The native block of each Encore system, [page][system]; null where a system got none: its measures
// leave the score, it has none, or its staff records do not match the staves.
using SystemBlocks = std::vector<std::vector<CKvBlock*>>;
SystemBlocks systemBlocks(CKvDoc& doc, const CEncDoc& enc);
// The number of staves of the score: the sum over the tracks.
int staffCount(const CEncDoc& enc);
// MulDiv, 0 for a divisor 0.
std::int32_t mulDivOr0(std::int32_t v, std::int32_t num, std::int32_t den);

// The ties that leave their measure: (symbol, measure index), bound after the walk.
using ContinuingTies = std::vector<std::pair<const CEncSymbol*, int>>;

// The note a tie of the file's voice starts at when the symbol pass moved that note to another voice: of
// the moved notes of measure e on the tie's staff, of its file voice and at its staff position that start
// a tie and have none yet, the one nearest the tie's start x. Null when there is none. s is the document's
// line spacing.
CKvMsg* movedTieStart(const CEncMeas& e, const CEncSymbol& tie, CKvMeas& meas, std::int32_t s);

// The note of engine voice v at Encore x and measure y in meas: the one the measure finds there, else the
// one standing exactly there inside a chord or beam group. Null when there is none.
CKvMsg* noteAtPlace(CKvMeas& meas, std::uint8_t v, std::int32_t x, std::int16_t y);

// Of the notes of engine voice v at measure x in meas that start a tie in the file and have no tie yet,
// the one nearest to measure y: a tie symbol whose place holds a note of another tie or one that starts
// none belongs to it. Null when there is none.
CKvMsg* untiedTieStartInColumn(CKvMeas& meas, std::uint8_t v, short x, short y);

// Binds a tie of the file from start (in startMeas), a note the file marks as a tie's start that has no tie
// yet, to a note of start's voice and staff position in endMeas that ends no tie yet, right of start when
// both measures are one, its key within a semitone of start's (the bind gives it start's key): a note the
// file marks as a tie's end first, then the one nearest to measure x endX. The link takes the tie tool's
// shape; height is its curve height, s the line spacing. A tie keeps the tie flags of both notes; a link the
// engine's tie rule keeps as a curve (over a bar line) leaves them clear. The end note, or null when there
// is none or the bind fails (nothing changes then).
CKvMsg* bindFileTie(CKvDoc& doc, CKvMsg& start, CKvMeas& startMeas, CKvMeas& endMeas, short endX, int height,
                    std::int32_t s);

// Restores the import-mode switch, the import tuplet settings, the accidental gap and the document's undo
// switch on every exit of a pass or of the whole import.
class ImportModeGuard {
public:
    explicit ImportModeGuard(CKvDoc& doc);
    ~ImportModeGuard();
    ImportModeGuard(const ImportModeGuard&) = delete;
    ImportModeGuard& operator=(const ImportModeGuard&) = delete;
    // The import-mode switch at exit (else it is restored): the first pass leaves it on for the second,
    // the second and the whole import leave it off.
    void setSwitchAtExit(bool on) { switchAtExit_ = on ? 1 : 0; }

private:
    CKvDoc& doc_;
    bool encConverting_;
    bool tupletReplace_;
    std::uint16_t tupletType_;
    std::int16_t accidentalGap_;
    int undoOn_;
    int switchAtExit_ = -1;
};

}  // namespace enc
}  // namespace quorbel

// First pass: the system, pages, blocks, staves and measures of the score; lMaxWidth and lMaxHeight get
// the largest block right edge and bottom (logical units). 1, or 0 (no page, out of memory, a jump text
// that cannot be added); what was made before a failure stays.
int FirstConvertEncToKvc(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc, LONG& lMaxWidth, LONG& lMaxHeight);

// Second pass: staff groups, clef changes, notes, rests, beams, tuplets, ties and the other symbols into
// the measures of the first pass. 1, or 0 when a converter failed (what was converted stays).
int SecondConvertEncToKvc(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc);

// A note (kind 9) or rest (kind 8) of an Encore measure into the native measure, voice byte 0-based.
// 1 also when dropped; 0 when one of the note's marks or a multi-measure rest could not be added.
int EncToKVC_Note(CKvDoc& doc, CEncDoc& enc, CEncMeas& encMeas, const CEncSymbol& symbol, CKvMeas& meas,
                  std::uint8_t voice);
int EncToKVC_Rest(CKvDoc& doc, CEncDoc& enc, CEncMeas& encMeas, const CEncSymbol& symbol, CKvMeas& meas,
                  std::uint8_t voice);
// The up and down mark stored with a note's data, added as the note's child. 1 when done, when the code
// makes no mark or when the data ends before the mark; 0 when the note has no document or the mark could not
// be added.
int EncNoteUpToKvcNoteUp(CKvMsg& note, const CEncSymbol& symbol);
int EncNoteDownToKvcNoteDown(CKvMsg& note, const CEncSymbol& symbol);

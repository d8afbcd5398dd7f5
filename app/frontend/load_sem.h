// The page-to-score builder: turns the recognition engine's result for one page image into one new page of
// an engine document (blocks, staves, measures, clefs, keys, time signatures, bar lines, notes, rests,
// chords, voices, beams, note marks, start times, chord symbols, texts, lyrics, dynamics, hairpins, ties,
// slurs, rolled chords and bitmaps of the regions nothing else explains), and maps points between the
// page image and the new page afterwards.
//
// A CLoadSem first takes a deep copy of the engine's output tables (CopyRecognitionOutput): the copy is the
// builder's own (nothing in it points into the engine), so it outlives the engine's reset and serves the
// page-image mapping afterwards. ConvertRecognizedPage then runs the conversion steps in their order.
//
// Units: engine positions are spacing units (16 per page line spacing). LayoutX and LayoutY turn them into
// layout units at 96 dots per inch; every rounded conversion uses LoadSemRound (an exact half rounds down,
// negatives are floored).
//
// What the builder refuses instead of trusting the result: counts are those of the engine's vectors (the
// lists grow as needed), a head count is clamped to its six slots, a duration code above 13 makes nothing,
// a division by a recognised quantity that is 0 keeps the previous value or skips the item.
//
// Threads: runs on the thread that calls it, one page at a time; the document is not touched by any other
// thread meanwhile. Nothing here locks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/render/score_view.h"
#include "platform/core/rect.h"
#include "recognition/output/recognition_output.h"
#include "recognition/staff/staff_connections.h"

class CKvBlock;
class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvPage;
class CKvStaff;
class CKvSystem;

namespace recognition {
struct RecognitionContext;
}  // namespace recognition

// round(numerator / denominator) for a positive denominator: floor plus 1 when the fraction left over is
// strictly above one half.
std::int64_t LoadSemRound(std::int64_t numerator, std::int64_t denominator);

// --- The copy's records ------------------------------------------------------------------------------------

inline constexpr std::size_t kSemHeadSlots = 6;

// One head of a note group (the engine's seven-word head entry).
struct SEM_HEAD {
    std::int32_t staffOffset = 0;  // 0 this staff, else the signed distance in staves (first head counts)
    std::int32_t position = 0;     // half spaces: -4 top line, 0 middle line, +4 bottom line
    std::int32_t accidental = 0;   // 0 none, 1..7
    std::int32_t accidentalOffset = 0;
    std::int32_t restBars = 0;     // a rest's count of bars printed over it, 0 when none
    std::int32_t duration = 0;     // duration code 0..13: head shape 0..4, rest kind 5..13
    std::int32_t stemSide = 0;     // the head's own stem-side word
};

// A note, chord or rest.
struct SEM_NOTE {
    std::array<std::int32_t, 2> copied{};
    std::int16_t word1 = 1;
    std::int16_t word2 = 1;
    std::int32_t value = -1;
    std::array<std::uint8_t, 4> marks{};  // symbols 49, 50, 52 or 81, 51 on a head
    std::int32_t dots = 0;
    std::int32_t headCount = 0;           // 0..6
    std::array<SEM_HEAD, kSemHeadSlots> heads{};
    std::int32_t flagCount = 0;
    std::int32_t beamGroup = 0;
    std::int32_t beamSize = 1;            // notes of the beam group
    std::int32_t firstBeams = 0;          // beams reaching the stem from the left
    std::int32_t secondBeams = 0;         // from the right
    std::int32_t x = 0;                   // group x, staff-relative spacing units (adjusted by the copy)
    std::int32_t stemEnd = 0;
    std::int32_t extremeHead = 0;
    std::int32_t autoStem = 0;            // 1 for rests and stemless groups
    std::int32_t stemSide = 1;            // 1 stem up
    std::int32_t voice = 0;               // 0 until the voice step sets 1 or 2
    std::int32_t crossStaff = 0;          // +1 / -1: a member of a beam of this staff drawn on the staff below /
                                          // above (its head positions are that staff's)
    bool cue = false;                     // small heads timed as a note of their voice, drawn small
    std::int32_t tupletBracket = 0;       // the tuplet bracket over or under the group (1 up, the page's order),
                                          // 0 none
    std::int32_t tupletNumber = 0;        // the tuplet number printed at the group's beam, numbered after the
                                          // page's brackets; 0 none
    bool tupletFigure = false;            // a figure (a tuplet's number) printed at the group's beam of two stems
                                          // or more
};

// The smallest and largest staff position of a note's heads (half spaces, -4 top line).
std::pair<std::int32_t, std::int32_t> headSpan(const SEM_NOTE& n);

enum SemItemKind : std::int32_t { kSemNote = 0, kSemClef = 1, kSemKey = 2, kSemTime = 3, kSemBar = 4 };

// Payload words of the other kinds.
enum SemClefWord : std::size_t { kSemClefCode = 0, kSemClefX = 1, kSemClefY = 2, kSemClefVariant = 3 };
enum SemKeyWord : std::size_t { kSemKeyCount = 0, kSemKeyX = 1, kSemKeyY = 2 };
enum SemTimeWord : std::size_t { kSemTimeSymbol = 0, kSemTimeBeats = 1, kSemTimeUnit = 2, kSemTimeX = 3, kSemTimeY = 4 };
enum SemBarWord : std::size_t { kSemBarType = 0, kSemBarMiddleY = 1, kSemBarPixelX = 2, kSemBarLeft = 3, kSemBarX = 4,
                                kSemBarEnd = 5 };

struct SEM_ITEM {
    std::int32_t kind = kSemNote;
    SEM_NOTE note;                       // kind 0
    std::array<std::int32_t, 6> words{}; // kinds 1-4, as the enums above
};

struct SEM_MEAS {
    std::array<std::int32_t, 3> values{};  // copied; the second is 0
    std::vector<SEM_ITEM> items;
    std::int32_t merged = 0;               // 1 when merged from the system-start area
    std::int32_t leftMostX = 0;            // first measure of a staff: smallest group x (see the copy)
    std::int32_t scale = 0;                // set by the note step
};

struct SEM_SYLLABLE {
    std::int32_t kind = 0;  // 0 text
    std::int32_t x1 = 0;
    std::int32_t x2 = 0;
    std::string text;       // at most 31 bytes
    std::int32_t x = 0;
    std::array<std::int32_t, 2> more{};
};

struct SEM_LYRIC_LINE {
    std::int32_t y = 0;
    std::int32_t height = 0;
    std::int32_t font = 0;  // 0..11
    std::vector<SEM_SYLLABLE> syllables;
};

struct SEM_TEXT {
    std::int32_t y = 0;
    std::int32_t x = 0;
    std::array<std::int32_t, 5> values{};
    std::string text;  // at most 103 bytes
};

struct SEM_STAFF_SYMBOL {
    std::int32_t kind = 0;  // 0 and 1 hairpins, 3-10 dynamics, 11 and 12 octave lines (up, down)
    std::int32_t y = 0;
    std::int32_t x = 0;
    std::int32_t startX = 0;
    std::int32_t endX = 0;
};

// The staff's eight position values.
enum SemStaffWord : std::size_t { kSemStaffOffset = 4, kSemStaffLeft = 5, kSemStaffRightEnd = 6, kSemStaffReferenceY = 7 };

struct SEM_STAFF {
    std::array<std::int32_t, 8> pos{};  // (0, 0, -1, 0, top, left, width, staff height)
    std::int32_t further = 0;
    std::vector<SEM_MEAS> measures;
    std::vector<SEM_LYRIC_LINE> lyricLines;
    std::vector<SEM_TEXT> texts;
    std::vector<SEM_STAFF_SYMBOL> staffSymbols;
    std::int32_t percussionMark = 0;
    std::int32_t percussionValue = 0;
};

struct SEM_CURVE {
    std::int32_t startX = 0, startY = 0, endX = 0, endY = 0;
    std::int32_t bend = 0;  // sign: side, size: height
};

struct SEM_SYSTEM {
    std::int32_t top = 0, left = 0, width = 0, height = 0;
    std::int32_t fifth = 0;
    std::vector<SEM_STAFF> staves;
    std::vector<SEM_CURVE> curves;
};

struct SEM_REGION {
    std::int32_t x = 0, y = 0;
    recognition::MonoBitmap bitmap;  // owned copy
};

struct SEM_BAR_SPAN {
    std::int32_t first = 0, last = 0;
};
struct SEM_BRACKET_SPAN {
    std::int32_t style = 0, first = 0, last = 0;
};
// An ending bracket over a system's top staff, in page pixels.
struct SEM_ENDING {
    std::int32_t system = 0;
    std::int32_t left = 0, right = 0, y = 0;
    bool closed = false;  // a hook at its right end
};
struct SEM_ROLL {
    std::int32_t x = 0, y = 0, height = 0;
};

struct SEM_PAGE {
    std::int32_t width = 0, height = 0;            // engine units
    std::int32_t imageWidth = 0, imageHeight = 0;  // pixels
    std::int32_t slope = 0;                        // 1/1024
    std::int32_t xOffset = 0, yOffset = 0;
    std::int32_t divisor = 0;                      // the deskew divisor (the page line spacing)
    std::vector<SEM_SYSTEM> systems;
    std::string name;
    std::vector<SEM_REGION> regions;
    std::vector<SEM_BAR_SPAN> barSpans;
    std::vector<SEM_BRACKET_SPAN> bracketSpans;
    std::vector<SEM_ROLL> rolls;
    std::vector<SEM_ENDING> endings;
};

struct SemOutputHeader {
    std::int32_t pageCount = 0;
    std::vector<SEM_PAGE> pages;
    std::string title;
    std::array<std::int32_t, 5> values{};
};

// Note groups moved to another staff during the copy, keyed by the builder's measure record index.
struct STAVE_CHANGED_MSGS {
    std::int32_t system = 0, staff = 0, measure = 0;
    std::int32_t capacity = 0;  // moved groups found in the source measure
    std::vector<SEM_ITEM> items;
};

// One beam group of the measure being filled.
struct Sem_Beam {
    std::int16_t id = 0;
    std::int16_t size = 0;
    std::int16_t count = 0;
    std::vector<std::int32_t> entries;  // the collected notes' list indexes
    std::int32_t stemSide = 0;
    std::int32_t voiceMark = 1;
    std::int32_t startX = 0, endX = 0;
    std::vector<std::int32_t> breaks{0};  // growable; the first is always 0
    bool crossStaff = false;              // a member is drawn on another staff
    bool open = true;                     // every member has an open head: its strokes are a tremolo, not beams
    std::int32_t strokes = 0;             // the most beams at a member's stem
};

// A chord pair tied in the current block (the same pair met again through another curve is not tied twice).
struct TIE_HEAD {
    std::int32_t block = 0, staff = 0;
    std::int32_t firstMeas = 0, firstX = 0;    // document measure index, measure x (0-256)
    std::int32_t secondMeas = 0, secondX = 0;
    std::int32_t voice = 0;
};

// Where a deskewed page point falls (LocatePagePoint).
struct SemPagePlace {
    CKvMeas* meas = nullptr;   // null: no place
    CKvBlock* block = nullptr;
    std::int32_t blockIndex = -1;
    std::int32_t staff = 0;    // index in the block
    std::int32_t measIndex = 0;  // index in the block
    std::int32_t measX = 0;    // layout units within the measure
    std::int32_t y = 0;        // layout units relative to the staff's bottom line
};

// Printed ink the builder shows as a symbol of its own (a text, a dynamic mark, a hairpin, an octave line): a
// box in deskewed page engine units. A leftover region inside one is that symbol's print, not a picture.
struct SemShownInk {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A curve that runs from a note off the end of its block: a tie to the same pitch at the start of the next
// block, or else a slur to the block's end.
struct SemOpenCurve {
    CKvMsg* note = nullptr;  // the note it starts at
    CKvBlock* block = nullptr;
    SemPagePlace start, end;
    SEM_CURVE curve{};
    POINT startAbs{};
    CKvMsg* first = nullptr;  // the note or chord it was found at
};

// The control point of a free slur of width W and height H (layout units) for a recognised curve's bend
// (engine units; above 0 bulging down) and its size B in layout units: x from the start, and y.
struct SemSlurShape {
    std::int32_t half = 0;
    std::int32_t control = 0;
};
SemSlurShape LoadSemSlurShape(std::int32_t W, std::int32_t H, std::int32_t bend, std::int32_t B);

// One entry of a measure's note or rest list.
struct MSG_HEAD {
    SEM_ITEM* item = nullptr;  // into the measure record
    std::int32_t x = 0;        // measure x, 0..256
    std::int32_t y = 0;
};

// The model's clef type of a clef code of the copy (variant: the clef's reference line).
std::uint8_t LoadSemClefType(std::int32_t code, std::int32_t variant);

// Sets the time signatures a system's staves read differently at one place to the one a measure under them
// fills, and a time signature of the page that none of its measures fills, while most of them take one
// shorter time, to that time; the staves then agree again with the signatures so set (load_sem_time.cpp).
void FitTimeSignaturesToMeasures(SEM_PAGE& page);
// The time of a page without a time signature that most of its measures take, none taking more (beats of
// quarters where that counts it in whole beats); false where the page has a signature or no such time.
bool TimeOfUnsignedPage(const SEM_PAGE& page, std::int32_t& beats, std::int32_t& unit);
// The bars of a page opening a score without a time signature that are longer than the time in force there
// (beats of unit), before the page's first signature: per system and measure column, the beats and unit of a
// bar that every staff fills with one same longer time, {0, 0} for every other bar.
std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> LongUnprintedBars(const SEM_PAGE& page,
                                                                                  std::int32_t beats,
                                                                                  std::int32_t unit);

// --- The builder -------------------------------------------------------------------------------------------

class CLoadSem {
public:
    explicit CLoadSem(CKvDoc* document);
    CLoadSem(const CLoadSem&) = delete;
    CLoadSem& operator=(const CLoadSem&) = delete;
    ~CLoadSem();

    // The run: copy, layout, blocks, connections, notes, the later symbol steps, key-change list, page jump.
    void ConvertRecognizedPage();

    // Copy of the engine's result (frees an earlier copy first).
    void CopyRecognitionOutput();
    void SetupPageLayout();
    void CreatePageBlocks();
    void ApplyStaffConnections();
    void CreateNotesAndBeams();
    // Per block: chord symbols and texts, lyrics, dynamics and hairpins of each staff, then the block's ties
    // and slurs (load_sem_symbols.cpp, load_sem_curves.cpp).
    void CreateBlockSymbols();
    // Rolled chords; returns the number of rolls examined.
    std::int32_t AddRolledChords();
    void AddLeftoverBitmaps();
    // Whether a leftover region at place, width by height layout units, is the printed number of a tuplet the
    // score shows the number of: a digit's size, over the middle of the tuplet's beam, beyond the staff on the
    // side of its stems, within eight spaces of it, on any staff of the column.
    bool isShownTupletNumber(const SemPagePlace& place, std::int32_t width, std::int32_t height);
    // The page drawn once: syllables of a verse line that the drawn notes bring nearer each other than a
    // third of a line spacing move apart as the builder's own spacing moves them.
    void SpaceDrawnSyllables();
    // The bottom margin lies at the last system's bottom line as recognised: it is lowered, as far as the
    // paper allows, to keep on the page what the last block holds under its last staff (low notes, their stems,
    // verses).
    void KeepLastBlockAboveTheMargin();
    // The page's ending brackets as the top staff's repeat endings over the measures they span
    // (load_sem_endings.cpp).
    void CreateEndings();

    // Chord names: true when text is one; display receives the text with its field codes broken ("#P" ->
    // "# P"). An accepted name sets the four chord strings.
    bool ParseChordName(const std::string& text, std::string& display);
    void CreateTextsAndChordSymbols(const SEM_SYSTEM& system, CKvBlock& block, std::int32_t staff);
    void CreateLyrics(const SEM_STAFF& record, CKvBlock& block, std::int32_t staff);
    // A syllable of a lyric line that is a word, not a chord name.
    bool IsLyricSyllable(const SEM_SYLLABLE& syllable);
    // The 8-entry lyric line tables of the block's measures on a staff (offsets: the staff's lines, at most 8).
    void SetLyricLineOffsets(CKvBlock& block, std::int32_t staff, const std::vector<std::int32_t>& offsets);
    // The note a syllable at engine x belongs to (the nearest note, then the one nearest the line); null
    // when none. A note that holds a syllable of the verse already gives way to the next note of its measure
    // when that one holds none (verse < 0: no such check). anchorX, when given, receives the note's x in the
    // block.
    CKvMsg* FindNoteAtX(const SEM_STAFF& record, CKvBlock& block, std::int32_t staff, std::int32_t x,
                        std::int32_t lineOffset, std::int32_t verse = -1, std::int32_t* anchorX = nullptr);
    // Whether engine x lies in the block's first measure of the staff, left of all its notes.
    bool endsBeforeFirstNote(const SEM_STAFF& record, CKvBlock& block, std::int32_t staff, std::int32_t x);
    void CreateStaffSymbols(const SEM_STAFF& record, CKvBlock& block, std::int32_t staff);

    // Ties and slurs of one block.
    void CreateTiesAndSlurs(CKvBlock& block, const SEM_SYSTEM& system);
    // A deskewed page point (engine units) to its measure; kind 46 searches the current block only.
    SemPagePlace LocatePagePoint(std::int32_t kind, std::int32_t x, std::int32_t y);
    // The note or chord nearest to a page point (layout units) of a block; sets the last found staff and y.
    CKvMsg* FindNearestNote(CKvBlock& block, std::int32_t side, POINT pt);

    // The deskew transform of the page (pixels to engine units); the point unchanged without a divisor.
    POINT DeskewPoint(std::int32_t x, std::int32_t y) const;
    // Image pixel to page layout units, and a measure position of the new page back to an image pixel
    // (system, staff and measure index within the page's recognised records; x, y in layout units, y from
    // the staff's bottom line). (0, 0) when the copy lacks the place.
    POINT ImageToScorePoint(std::int32_t x, std::int32_t y) const;
    POINT ScoreToImagePoint(std::int32_t system, std::int32_t staff, std::int32_t measure, std::int32_t x,
                            std::int32_t y) const;
    // Empties the engine's list of key-signature changes.
    void FreeKeyChangeList();

    // Rounded conversions of engine lengths.
    std::int32_t LayoutX(std::int64_t v) const;
    std::int32_t LayoutY(std::int64_t v) const;

    // The measure of a block staff that engine x falls in; null when the document lacks it. measX receives
    // the x within the measure when not null (mode 0 centre, 27 dynamics, other modes AbsXToMeasX).
    CKvMeas* LocateMeasure(CKvBlock& block, std::int32_t staff, const SEM_MEAS& record, std::int32_t x, std::int32_t mode,
                           std::int32_t* measX);
    // The length in block units from a symbol's start, at x `found` of block column `startColumn`, to engine x
    // `endX` placed in its own measure as the notes there are (the first measure of a block is placed by its own
    // scale, so a plain length from a start in it misses the far end); at least 1, and `plain` when the end
    // falls in no measure of the block.
    std::int32_t FarEndLength(CKvBlock& block, std::int32_t staff, const SEM_MEAS& record, std::int32_t startColumn,
                              std::int32_t found, std::int32_t endX, std::int32_t plain);

    // Per measure steps (public for the tests).
    void SetMeasureAttributes(CKvBlock& block, std::int32_t staffInBlock, const SEM_STAFF& staff);
    // A key change noted for (staff index in its block, document measure index); null when none.
    const recognition::KeyChangeNode* FindKeyChange(std::int32_t staff, std::int32_t measure);
    void AssignVoices(CKvBlock& block, std::int32_t staff, SEM_MEAS& record, std::vector<MSG_HEAD>& notes,
                      std::vector<MSG_HEAD>& rests);
    void CreateNoteFromHead(CKvBlock& block, std::int32_t staff, CKvMeas& meas, const SEM_MEAS& record, SEM_ITEM& item);
    void AddNoteMark(CKvMsg& note, std::int32_t type, std::int32_t argument);
    void QuantizeStartTimes(CKvMeas& meas);
    void DetectTriplets(CKvMeas& meas);
    // The beams that hold a tuplet: their stems turn back to the side the page printed them on, where all of their
    // notes agree (the tuplet step beams its group again in the voice's default direction); a tuplet that is the
    // whole of one beam, with no bracket printed beside its notes, shows its number alone: the beam itself marks
    // the group.
    void drawBeamedTupletsAsPrinted(CKvMeas& meas);
    void timeShortMeasure(CKvBlock& block, long index);
    void alignShortStavesToColumns(CKvBlock& block, long index);
    void takeBackSuppliedDots(const std::vector<CKvMeas*>& column);
    void timeFigureAcrossStaves(CKvBlock& block, long index);
    bool timeFigureOnStaves(const std::vector<CKvMeas*>& column, std::size_t upper, std::int32_t firstX);

    // Page context, set by the creator before the run.
    CKvDoc* m_pDoc = nullptr;                              // not owned
    recognition::RecognitionContext* m_pEngine = nullptr;  // the engine whose result is copied; not owned
    std::vector<std::unique_ptr<STAVE_CHANGED_MSGS>> m_arrChangedMsgs;
    std::int32_t m_nCurSystem = -1, m_nCurStaff = -1, m_nCurMeas = -1;
    SemOutputHeader m_Output;
    std::int32_t m_nLastMeasIndex = 0;
    CScoreView m_View;
    CKvSystem* m_pCurSystem = nullptr;
    CKvPage* m_pCurPage = nullptr;
    std::vector<std::unique_ptr<Sem_Beam>> m_arrBeams;
    // The beams of the measure bound last that hold every member on its staff, none drawn on another.
    std::set<const CKvMsg*> m_wholeBeams;
    std::vector<std::unique_ptr<TIE_HEAD>> m_arrTieHeads;
    std::vector<SemOpenCurve> m_arrOpenCurves;  // of the block built last
    std::int32_t m_nSystemCount = 0;
    std::int32_t m_nVoiceCount = 1;
    std::string m_strChordRoot, m_strChordBass, m_strChordTension, m_strChordSuffix;
    std::int32_t m_nLeftMargin = 0, m_nRightMargin = 0, m_nTopMargin = 0, m_nBottomMargin = 0;
    std::int32_t m_nScale = 100;
    std::int32_t m_nEffectiveScale = 100;
    std::int32_t m_nStaffSize = 0;
    std::int32_t m_nCurBlock = 0;
    std::int32_t m_nFoundStaff = 0, m_nFoundY = 0;
    std::int32_t m_nPageNumber = 0;
    std::int32_t m_nOpeningBeats = 4, m_nOpeningUnit = 4;  // the time of a score whose first page shows none
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> m_LongUnprintedBars;  // see LongUnprintedBars
    std::size_t m_nLayoutSystem = 0;  // the system of the page whose block is being laid out
    std::int32_t m_nPaperWidth = 0, m_nPaperHeight = 0;
    std::int32_t m_bFinalBar = 0;
    std::int32_t m_bAddLeftover = 1;

private:
    // Notes the ink of a text or staff symbol of the staff as shown, a box in the staff's engine units (x from
    // the system's left, y from the staff's top line).
    void noteShownInk(const SEM_STAFF& staff, std::int32_t left, std::int32_t top, std::int32_t right,
                      std::int32_t bottom);
    // Whether a leftover region lies inside the ink of a symbol the page shows.
    bool isShownInk(const SEM_REGION& region) const;
    void freeCopy();
    std::int32_t lineSpace() const;
    void fillMeasure(CKvBlock& block, std::int32_t staff, SEM_STAFF& semStaff, std::int32_t index,
                     std::int32_t leftMost);
    // Puts a rest of `bars` bars in the measure (a rest of several bars printed in one measure).
    void addMultiMeasureRest(CKvMeas& meas, std::int32_t bars);
    void bindBeams(CKvMeas& meas);
    void bindTremolo(CKvMeas& meas, const Sem_Beam& beam);
    void moveToVoice2(CKvMeas& meas, CKvMsg& msg);
    // The recognised system of a block of the new page (blocks are made for systems with staves only).
    const SEM_SYSTEM* systemOfBlock(std::int32_t block) const;
    void addSlur(CKvBlock& block, const SemPagePlace& start, const SemPagePlace& end, const SEM_CURVE& curve,
                 POINT startAbs, CKvMsg* first, CKvMsg* second);
    // Whether the curve found from note a to note b ties them (CKvDoc::IsEnableBindByTie). A tie over the bar
    // line carries a's pitch: b, in the measure right after a's on the same staff (the next system's first
    // measure too), at a's height and read without a sign of its own, takes a's key when the two keys are one
    // or two semitones apart, as a tied note prints no accidental again after the bar line. Only b changes:
    // the later notes of its measure at that height keep the key the signature and their measure's signs give
    // them (the engine's accidental pass skips a tie's end too). When the notes cannot be tied, b keeps its key.
    bool tieable(CKvMsg* a, CKvMsg* b);
    // Ties the open curves of the block before to the first notes of their staves in block (the same pitch
    // and voice, where no curve of block took them) and draws the others as slurs; block null: all as slurs.
    void closeOpenCurves(std::vector<SemOpenCurve>& open, CKvBlock* block);
    // Whether layout y (from the bottom line of place's staff) lies on a recognised lyric line of that staff,
    // of the staff above it, or of the last staff of the block above, that holds a lyric syllable: within a
    // text height of the line's centre.
    bool onLyricLine(const SemPagePlace& place, std::int32_t y);

    std::vector<SemShownInk> shownInk_;  // of the texts and staff symbols placed on the page
    CKvMeas* fillingMeas_ = nullptr;  // the measure the voice step keeps groups of
    // Notes given a dot the print lost, by the time their voice fell short: measure, x and y of each (the measure
    // reorders its elements as it times them).
    std::set<std::tuple<const CKvMeas*, std::int32_t, std::int32_t>> suppliedDots_;
    // The first note of each stem inserted so far, by measure and beam set: a new note never joins them as a chord.
    std::map<std::pair<const CKvMeas*, std::int32_t>, std::vector<const CKvMsg*>> beamStems_;
    // The ids of the notes whose heads were read with an accidental sign before them (the engine drops a
    // sign that the signature implies, so the note alone does not tell).
    std::set<std::pair<const CKvSystem*, std::uint32_t>> signedNotes_;
    // The ids of the notes read beside a tuplet bracket, with the bracket's number (SEM_NOTE::tupletBracket).
    std::map<std::pair<const CKvSystem*, std::uint32_t>, std::int32_t> bracketedNotes_;
    // The tuplet bracket beside a note, or beside a member of a chord; 0 for none (load_sem_notes.cpp).
    std::int32_t tupletBracketOf(CKvMsg& m) const;
    // The ids of the notes of a beam with a tuplet number printed at it, with the number's mark
    // (SEM_NOTE::tupletNumber).
    std::map<std::pair<const CKvSystem*, std::uint32_t>, std::int32_t> numberedNotes_;
    // What marks a note (or a member of a chord) as one of a printed tuplet: its bracket, else the number at its
    // beam; 0 for neither. The triplet search takes the marked notes as one tuplet.
    std::int32_t tupletMarkOf(CKvMsg& m) const;
    // The ids of the notes of a beam with a figure printed at it (SEM_NOTE::tupletFigure).
    std::set<std::pair<const CKvSystem*, std::uint32_t>> figuredNotes_;
    // Whether a note, or a member of a chord, is one of a beam with a figure printed at it.
    bool tupletFigureOf(CKvMsg& m) const;
    // The ids of the stemmed notes read from the page, with their printed stem side (true up).
    std::map<std::pair<const CKvSystem*, std::uint32_t>, bool> printedStems_;
    // The printed stem side of a note, or of a chord's first member; empty where none was read.
    std::optional<bool> printedStemOf(const CKvMsg& m) const;
};

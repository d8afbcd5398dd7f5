// The recognition output of one page (steps 98 and 99): the page, its systems and staves, the measures with
// their items, slurs, lyric lines, chord names, dynamics and key changes, as the page-to-score builder reads
// them after a run. The engine owns every record; the builder copies what it needs before the reset and may
// take the key-change list.
//
// Units (each field says which):
// - pixels: image coordinates, y downwards;
// - spacing units: a pixel distance d as 2 x round(8192 d / PageSpacing), 16 per line spacing, always even;
// - staff positions: 32 + round(16 (y - middle line) / staff spacing), 0 top line, 64 bottom line;
// - de-skewed: a pixel point turned through the page slope, then in spacing units;
// - staff-relative x: pixel x minus the staff's first x (at least 0), in spacing units;
// - half spaces: the note-head stage's positions, -4 top line, 0 middle line, +4 bottom line.
//
// Every writer checks its staff and system indexes against the staff table; a wrong index, a second page, an
// unknown item type, a negative de-skewed point or a distance too large to convert is an internal failure.
// Texts are stored in the code page (CP932) and cut without splitting a double-byte character.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace recognition {

struct RecognitionContext;

// --- Measure items -----------------------------------------------------------------------------------------

enum MeasureItemType : std::uint32_t {
    kItemNoteGroup = 0,  // note group, rest or stemless head group
    kItemClef = 1,
    kItemKeySignature = 2,
    kItemTimeSignature = 3,
    kItemBarLine = 4,
};

inline constexpr std::size_t kItemWords = 63;

// A type and 63 payload words (unused words 0).
struct MeasureItem {
    std::uint32_t type = kItemNoteGroup;
    std::array<std::int32_t, kItemWords> words{};
};

// Clef payload.
enum ClefWord : std::size_t {
    kClefKind = 0,           // 0 treble (58), 2 alto (59), 1 bass (60), 4 treble with a small 8 below (58)
    kClefX = 1,              // staff-relative x of the centre
    kClefPosition = 2,       // staff position of the centre
    kClefReserved = 3,       // 0
    kClefReferenceLine = 4,  // from the symbol classifier
};

// Key-signature payload.
enum KeySignatureWord : std::size_t {
    kKeyCount = 0,     // sharps positive, flats negative, 0 for the naturals sign
    kKeyX = 1,         // staff-relative x of the centre
    kKeyPosition = 2,  // staff position of the centre
    kKeyReserved = 3,
};

// Time-signature payload.
enum TimeSignatureWord : std::size_t {
    kTimeSymbol = 0,    // 1 for the common and cut time signs
    kTimeBeats = 1,
    kTimeUnit = 2,      // the beat's note value (4 a quarter)
    kTimeX = 3,         // staff-relative x of the centre
    kTimePosition = 4,  // staff position of the centre
    kTimeReserved = 5,
};

// Bar-line payload.
enum BarLineWord : std::size_t {
    kBarKind = 0,     // 0 single, 1 double, 2 dots left, 3 dots right, 4 dots both sides, 5 final
    kBarMiddleY = 1,  // pixels: the staff's middle line at the bar
    kBarX = 2,        // pixels
    kBarLeft = 3,     // staff-relative x of the left edge
    kBarRight = 4,    // staff-relative x of the right edge
    kBarReserved = 5,
    kBarEnd = 6,      // 1 for the closing bar added at the end of a staff
};
enum BarKind : std::int32_t {
    kBarSingle = 0,
    kBarDouble = 1,
    kBarDotsLeft = 2,
    kBarDotsRight = 3,
    kBarDotsBoth = 4,
    kBarFinal = 5,
};

// Note-group payload (NoteGroupRecord): one stem with its heads, one rest, or a group of stemless heads.
enum NoteGroupWord : std::size_t {
    kGroupWork0 = 0,          // 0
    kGroupWork1 = 1,          // 0
    kGroupWork2 = 2,          // 65537
    kGroupWork3 = 3,          // -1
    kGroupHeadMarks = 4,      // four bytes, byte 0 lowest: symbols 49, 50, 52 or 81, 51
    kGroupDotCount = 5,       // 0..3
    kGroupHeadCount = 6,      // 0..6; 1 for a rest
    kGroupHeads = 7,          // six head entries of kHeadEntryWords words
    kGroupFlagCount = 49,     // 0..4; 0 when the stem has beams
    kGroupBeamGroup = 50,     // 0, 1, 2 ... in item order within a closed measure
    kGroupMemberCount = 51,   // stems of the beamed set
    kGroupLeftBeams = 52,     // 0..4
    kGroupRightBeams = 53,    // 0..4
    kGroupX = 54,             // staff-relative x of the centre
    kGroupStemEnd = 55,       // staff position: stem end, top head of a stemless group, centre of a rest
    kGroupExtremeHead = 56,   // half spaces: the largest head position for a stem up, else the smallest
    kGroupStemless = 57,      // 1 for rests and stemless head groups
    kGroupStemUp = 58,        // 1 up (always for stemless), 0 down
    kGroupWorkTail = 59,      // -1; 60..62 stay 0
};
inline constexpr std::size_t kGroupHeadSlots = 6;
inline constexpr std::size_t kHeadEntryWords = 7;
inline constexpr std::int32_t kGroupWork2Value = 65537;
inline constexpr std::int32_t kUnusedHeadPosition = 100;

// One head entry, words counted from the slot's start.
enum HeadEntryWord : std::size_t {
    kHeadStaffOffset = 0,       // 0, or -1 / +1 for a head on the staff above / below
    kHeadPosition = 1,          // half spaces (100 unused); a rest's position
    kHeadAccidental = 2,        // 0 none, 1 sharp, 2 flat, 3 natural, 4 double sharp, 5 double flat,
                                // 6 natural and sharp, 7 natural and flat
    kHeadAccidentalOffset = 3,  // spacing units: accidental centre x minus head left x
    kHeadRestBars = 4,          // a rest's count of bars printed over it (a rest of several bars in one
                                // measure); 0 for other rests and for heads
    kHeadShape = 5,             // 3, 2, 1, 0, 4 for head kinds 0..4; a rest's kind 5..11
    kHeadStemSide = 6,          // 0 or 1; 1 for rests and stemless groups
};
constexpr std::size_t HeadWord(std::size_t slot, std::size_t word) { return kGroupHeads + slot * kHeadEntryWords + word; }

// Rest kinds in the first head entry's shape word.
inline constexpr std::int32_t kFirstRestKind = 5;
inline constexpr std::int32_t kLastRestKind = 12;
bool IsRestGroup(const MeasureItem& item);

// A fresh note-group payload: the fixed words, unused head slots at position 100, member count 1.
MeasureItem NewNoteGroupItem();

// --- Tree records ------------------------------------------------------------------------------------------

struct RecognizedMeasure {
    std::array<std::int32_t, 3> reserved{};  // stay 0
    std::vector<MeasureItem> items;          // capacity 2 at first, grown by 2; ends with its bar line
};

struct RecognizedSlur {
    std::int32_t startPosition = 0;  // staff position plus the staff's offset below the system's top line
    std::int32_t startX = 0;         // staff-relative
    std::int32_t endPosition = 0;
    std::int32_t endX = 0;
    std::int32_t radius = 0;         // spacing units, negative when the arc bulges upwards
    std::array<std::int32_t, 11> tail{-1, 0, 0, 0, -1, 0, 0, 0, -1, -1, 0};
};

inline constexpr std::size_t kSyllableTextBytes = 32;  // 31 characters and a NUL

struct LyricSyllable {
    std::int32_t reserved = 0;
    std::int32_t x = 0;   // staff-relative x of the word box's centre, written three times
    std::int32_t x2 = 0;
    std::array<char, kSyllableTextBytes> text{};
    std::int32_t x3 = 0;
    std::array<std::uint8_t, 8> zeros{};
};

struct LyricLine {
    std::int32_t position = 0;    // staff position of the line's centre
    std::int32_t textSize = 0;    // round(16 x 1741 x size value / PageSpacing), not forced even
    std::int32_t styleClass = 0;  // 0..7
    std::vector<LyricSyllable> syllables;
};

inline constexpr std::size_t kChordTextBytes = 100;

struct ChordNameText {
    std::int32_t position = 0;  // staff position of the first character's centre
    std::int32_t x = 0;         // staff-relative x of the first character's left edge
    std::int32_t reserved = 0;
    std::int32_t textSize = 0;  // as for lyrics
    std::int32_t value = 0;     // from the chord-symbol recogniser
    std::array<std::uint8_t, 8> zeros{};
    std::array<char, kChordTextBytes + 1> text{};  // and its NUL
    std::array<std::uint8_t, 3> padding{};
};

enum DynamicKind : std::int32_t {
    kDynamicHairpinClosing = 0,  // hairpin direction 0
    kDynamicHairpinOpening = 1,  // hairpin direction 1
    kDynamicPPP = 2,
    kDynamicPP = 3,
    kDynamicP = 4,
    kDynamicMP = 5,
    kDynamicMF = 6,
    kDynamicF = 7,
    kDynamicFF = 8,
    kDynamicFFF = 9,
    // Octave lines, with their extent as a hairpin's.
    kOctaveLineUp = 10,    // "8va": the notes it spans sound an octave higher than written
    kOctaveLineDown = 11,  // "8vb": an octave lower
};

struct RecognizedDynamic {
    std::int32_t kind = 0;
    std::int32_t position = 0;  // staff position of the centre
    std::int32_t x = 0;         // staff-relative x of the centre
    std::int32_t startX = 0;    // staff-relative; a mark's centre x - 16
    std::int32_t endX = 0;      // a mark's centre x + 16
    std::array<std::int32_t, 4> zeros{};
};

struct RecognizedStaff {
    std::array<std::int32_t, 4> fixed{0, 0, -1, 0};
    std::int32_t top = 0;          // de-skewed y of the top line at the first x
    std::int32_t left = 0;         // the system's
    std::int32_t width = 0;        // the system's
    std::int32_t staffHeight = 0;  // four of the staff's own spacings, spacing units
    std::vector<RecognizedMeasure> measures;  // capacity 100 at first, grown by 100
    std::vector<LyricLine> lyricLines;
    std::vector<ChordNameText> chordNames;
    std::vector<RecognizedDynamic> dynamics;
};

struct RecognizedSystem {
    std::int32_t top = 0;     // de-skewed y of the top-left corner
    std::int32_t left = 0;    // de-skewed x of the top-left corner
    std::int32_t width = 0;   // de-skewed x of the top-right corner minus left
    std::int32_t height = 0;  // de-skewed y of the bottom-left corner minus top
    std::vector<RecognizedStaff> staves;  // by place in the system, 0 at the top
    std::vector<RecognizedSlur> slurs;    // capacity 20 at first, grown by 20
};

inline constexpr std::size_t kPageNameBytes = 264;
inline constexpr std::size_t kTitleBytes = 256;

struct RecognizedPage {
    std::int32_t width = 0;        // de-skewed x of the image corner (W, H), spacing units
    std::int32_t height = 0;       // de-skewed y of that corner
    std::int32_t imageWidth = 0;   // pixels
    std::int32_t imageHeight = 0;
    std::int32_t slope = 0;        // PageSlope
    std::int32_t xOffset = 0;      // slope x W when slope >= 1, else 0
    std::int32_t yOffset = 0;      // -slope x H when slope < 1, else 0
    std::int32_t spacing = 0;      // PageSpacing, 1/1024 pixel
    std::vector<RecognizedSystem> systems;  // index = system number
    std::array<char, kPageNameBytes> name{};
};

inline constexpr std::int32_t kOutputHeader1 = 1;
inline constexpr std::int32_t kOutputHeader2 = 120;
inline constexpr std::int32_t kOutputHeader3 = 64;

struct RecognitionOutput {
    std::int32_t pageCount = 0;  // 0 after a reset, 1 once step 98 has run
    std::vector<RecognizedPage> pages;
    std::array<char, kTitleBytes> title{};
    std::array<std::int32_t, 3> header{};  // 1, 120, 64 once started
    std::array<std::int32_t, 2> zeros{};
};

enum KeyChangeKind : std::int32_t { kKeyChangeSharps = 1, kKeyChangeFlats = 2, kKeyChangeNaturals = 3 };

// A key signature found at a measure's end. The list is a vector in node order: previous and next are the
// neighbours' indexes, -1 at the ends.
struct KeyChangeNode {
    std::int32_t kind = 0;
    std::int32_t count = 0;    // accidentals
    std::int32_t page = 0;     // page count - 1
    std::int32_t system = 0;
    std::int32_t place = 0;    // of the staff in its system
    std::int32_t measure = 0;  // index of the measure being built
    std::int32_t previous = -1;
    std::int32_t next = -1;
};

// --- Conversions -------------------------------------------------------------------------------------------

// A pixel distance in spacing units (|d| above 131070 is an internal failure).
std::int32_t ToSpacingUnits(const RecognitionContext& ctx, std::int32_t d);
// The staff position of y at x on a staff.
std::int32_t StaffPositionAt(const RecognitionContext& ctx, std::int32_t staff, std::int32_t y, std::int32_t x);
// Staff-relative x of a pixel x.
std::int32_t StaffRelativeX(const RecognitionContext& ctx, std::int32_t staff, std::int32_t x);
struct SystemPoint {
    std::int32_t position = 0;  // staff position plus the staff's top-line offset below the system's top line
    std::int32_t x = 0;         // staff-relative
};
SystemPoint SystemRelativePoint(const RecognitionContext& ctx, std::int32_t x, std::int32_t y, std::int32_t staff,
                                std::int32_t system);

// A text of the word recogniser (ASCII, its quote and ligature codes, Latin-1 signs) in the code page, cut to
// at most maxBytes bytes at a whole character.
std::string RecognisedTextToCodePage(std::string_view text, std::size_t maxBytes);

// --- Writers -----------------------------------------------------------------------------------------------

// Step 98: clears the output, sets the header and allocates one page slot (a page table still allocated is
// an internal failure).
void StartRecognitionOutput(RecognitionContext& ctx);
// Step 98: the page, its systems and staves; page count becomes 1.
void FillRecognizedPage(RecognitionContext& ctx);

// Staves are named by system number and place in the system.
RecognizedStaff& OutputStaff(RecognitionContext& ctx, std::int32_t system, std::int32_t place);
void AddMeasure(RecognitionContext& ctx, std::int32_t system, std::int32_t place);
// Appends an item as it stands to the last measure (an unknown type is an internal failure).
void AppendItem(RecognitionContext& ctx, std::int32_t system, std::int32_t place, const MeasureItem& item);
// The symbols' values: its code and box (pixels) and the clef's reference line; octaveBelow marks a treble
// clef with a small 8 under it (sounding an octave lower).
void AppendClef(RecognitionContext& ctx, std::int32_t system, std::int32_t place, std::int32_t code, std::int32_t centreX,
                std::int32_t centreY, std::int32_t referenceLine, bool octaveBelow = false);
void AppendKeySignature(RecognitionContext& ctx, std::int32_t system, std::int32_t place, std::int32_t code,
                        std::int32_t centreX, std::int32_t centreY);
void AppendTimeSignature(RecognitionContext& ctx, std::int32_t system, std::int32_t place, std::int32_t code,
                         std::int32_t centreX, std::int32_t centreY);
// x in pixels; left and right are pixels relative to the staff's first x.
struct SystemBar {
    std::int32_t kind = 0;
    std::int32_t x = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t end = 0;
};
void AppendBarLine(RecognitionContext& ctx, std::int32_t system, std::int32_t place, const SystemBar& bar);
// Clean-up, sort and beam-group renumbering of the last measure of a staff.
void CloseMeasure(RecognitionContext& ctx, std::int32_t system, std::int32_t place);

// Points in pixels; radius in pixels, negative when the arc bulges upwards.
void AddSlur(RecognitionContext& ctx, std::int32_t staff, std::int32_t startX, std::int32_t startY, std::int32_t endX,
             std::int32_t endY, std::int32_t radius);
// Returns the line's index on its staff. The box is the line's, in pixels.
std::int32_t AddLyricLine(RecognitionContext& ctx, std::int32_t staff, std::int32_t centreX, std::int32_t centreY,
                          std::int32_t sizeValue, std::int32_t styleClass);
void AddLyricSyllable(RecognitionContext& ctx, std::int32_t line, std::int32_t staff, std::int32_t x,
                      std::string_view text, bool hyphenated);
// Marks the line's last syllable hyphenated, as AddLyricSyllable would have (nothing when the line has none).
void HyphenateLastLyricSyllable(RecognitionContext& ctx, std::int32_t line, std::int32_t staff);
// size: height x 1741 (the text size is round(16 size / PageSpacing)); x and y in pixels.
void AddChordNameText(RecognitionContext& ctx, std::int32_t size, std::int32_t staff, std::int32_t y, std::int32_t x,
                      std::int32_t value, std::string_view text);
// Pixels: centre and, for hairpins and octave lines, the start and end x.
struct DynamicMark {
    std::int32_t kind = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t startX = 0;
    std::int32_t endX = 0;
};
void AddDynamic(RecognitionContext& ctx, std::int32_t staff, const DynamicMark& mark);

// Appends a key change at the list's end.
void AddKeyChange(RecognitionContext& ctx, std::int32_t count, std::int32_t system, std::int32_t place,
                  std::int32_t measure);
// Hands the key-change list over to the caller (the list is empty afterwards).
std::vector<KeyChangeNode> TakeKeyChanges(RecognitionContext& ctx);

// Frees every list of the output and clears it.
void FreeRecognitionOutput(RecognitionContext& ctx);

}  // namespace recognition

// Note-head detection (steps 32 to 39): horizontal bands along every staff position and ledger line, left and
// right head boundaries found from the ends of black runs, boundary pairs at a plausible head width scored
// against the head templates, the page's typical head width calibrated from the best pairs, and the
// survivors kept in the note-head list with their accessors.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;
struct RecognitionStages;

// Staff positions here count half spacings from the middle line: -4 top line, +4 bottom line.
struct NoteHeadCandidate {
    std::int32_t staff = 0;
    std::int32_t position = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t y = 0;      // 22.10
    std::int32_t score = 0;  // lower is better; kRejectedHead marks a rejected candidate
    std::int32_t kind = 0;
    std::int32_t allowance = 0;  // added to the kind's acceptance (a head inside a chord)
};

inline constexpr std::int32_t kRejectedHead = 100000;
inline constexpr std::int32_t kHeadListCount = 4;  // lists of kinds 0, 1, 2 and 4

struct CandidateList {
    std::vector<NoteHeadCandidate> items;  // capacity grows by 4000
    std::int32_t penaltyTotal = 0;         // of the width calibration; 0 at the start of a page
};

// Marker bytes of the symbol kinds 49, 50, 52/81 and 51, in that order.
enum HeadMarker : std::int32_t { kMarker49 = 0, kMarker50 = 1, kMarker52 = 2, kMarker51 = 3 };

struct NoteHead {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t y = 0;  // pixels
    std::int32_t staff = 0;
    std::int32_t position = 0;
    std::int32_t kind = 0;
    std::int32_t score = 0;
    std::int32_t accidental = 0;  // 0 none, 1 sharp, 2 flat, 3 natural, 4 double sharp, 5 double flat,
                                  // 6 natural and sharp, 7 natural and flat
    std::int32_t accidentalOffset = 0;
    std::uint8_t dotsAbove = 0;
    std::uint8_t dotsBelow = 0;
    std::uint8_t dotsMax = 0;
    std::array<std::uint8_t, 4> markers{};
    std::int32_t flags = 0;
};

// A band scanned for head boundaries.
struct ScanBand {
    std::int32_t firstX = 0;
    std::int32_t lastX = 0;
    std::int32_t staff = 0;
    std::int32_t position = 0;
    bool fixed = false;  // true: at the constant row y; false: following the staff position
    std::int32_t y = 0;  // pixels, for fixed bands
};

struct NoteHeadState {
    bool built = false;  // tables of steps 32 to 39 exist (until FreeNoteHeads)
    std::array<CandidateList, kHeadListCount> lists;
    std::array<std::int32_t, kHeadListCount> strengths{};  // width-calibration strength per list
    std::vector<ScanBand> bands;
    std::vector<NoteHead> heads;  // the note-head list
};

// List index of a head kind (0, 1, 2, 3 for kinds 0, 1, 2, 4); any other kind is an internal failure.
std::int32_t HeadListIndex(std::int32_t kind);

// Step 32 with posts 33 to 39. Needs the staff table, the page spacing, the ledger lines, the endpoint
// registry and the head templates.
const char* FindNoteHeads(RecognitionContext& ctx, std::int32_t argument);

// Step 3 of the stage on its own: 11 bands per staff (positions -5..5) and two per ledger line.
void BuildScanBands(RecognitionContext& ctx);

// Pairs left and right edge strengths of one band row into candidates of the kind (tests and the stage):
// for x with left strength L > 0 and x2 in [x + lo - 1, x + hi + 1) (hi - 1 for kind 4) with right strength
// R > 0, a candidate when max(L, R) > 100 and L + R > 180. lo and hi are pixels.
void PairHeadEdges(RecognitionContext& ctx, const ScanBand& band, const std::vector<std::int32_t>& left,
                   const std::vector<std::int32_t>& right, std::int32_t kind, std::int32_t lo, std::int32_t hi);
bool HeadEdgesPair(std::int32_t leftStrength, std::int32_t rightStrength);

// The window ScoreHeadCandidate cuts out: rows top..bottom-1, columns left..right-1. The pattern generator
// cuts its training heads with the same function.
struct HeadWindow {
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
};
HeadWindow HeadCandidateWindow(std::int32_t spacingFx, std::int32_t yFx, std::int32_t left, std::int32_t right,
                               std::int32_t kind, std::int32_t position);
inline constexpr std::int32_t kHeadWindowLimit = 10000;  // pixels; larger windows reject the candidate

// Scores one candidate against the head templates of its kind (sets its score).
void ScoreHeadCandidate(RecognitionContext& ctx, NoteHeadCandidate& candidate);

// Accessors of the note-head list; an index outside the list is an internal failure.
std::int32_t NoteHeadCount(const RecognitionContext& ctx);
const NoteHead& NoteHeadAt(const RecognitionContext& ctx, std::int32_t index);
std::int32_t GetHeadY(const RecognitionContext& ctx, std::int32_t index);
std::int32_t GetHeadLeft(const RecognitionContext& ctx, std::int32_t index);
std::int32_t GetHeadRight(const RecognitionContext& ctx, std::int32_t index);
void GetHeadPlace(const RecognitionContext& ctx, std::int32_t index, std::int32_t& y, std::int32_t& staff,
                  std::int32_t& position);
std::int32_t GetHeadQuality(const RecognitionContext& ctx, std::int32_t index);
void SetHeadAccidental(RecognitionContext& ctx, std::int32_t index, std::int32_t code, std::int32_t xOffset);
void CountHeadDot(RecognitionContext& ctx, std::int32_t index, std::int32_t y);
void MarkHeadSymbol(RecognitionContext& ctx, std::int32_t index, std::int32_t symbolKind);
void UnindexNoteHead(RecognitionContext& ctx, std::int32_t index);
// The head's outline as 14 segments of (start y, start x, end y, end x, head y, centre x), in pixels.
struct HeadOutline {
    std::int32_t segmentCount = 0;
    std::vector<std::array<std::int32_t, 6>> segments;
};
void BuildHeadOutline(const RecognitionContext& ctx, std::int32_t index, HeadOutline& outline);
void FreeNoteHeads(RecognitionContext& ctx);

// Plugs the shape-feature and template steps of step 0 and the note-head stage of step 32 into a stage table.
void AddNoteHeadStages(RecognitionStages& stages);

}  // namespace recognition

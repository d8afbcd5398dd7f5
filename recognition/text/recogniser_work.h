// The word recogniser's records: its tables (step 0 to the free-all), the work tables of one text line and
// the word results.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/heads/wide_distance.h"
#include "recognition/text/best_paths.h"
#include "recognition/text/character_tables.h"

namespace recognition {

inline constexpr std::int32_t kMaxCandidates = 10;
inline constexpr std::int32_t kMaxWordCharacters = 31;
inline constexpr std::int32_t kMaxSpanPieces = 14;
inline constexpr std::int32_t kMaxPieces = 1600;
inline constexpr std::int32_t kMaxPieceLinks = 20;
inline constexpr std::int32_t kMaxLineResults = 800;
inline constexpr std::int32_t kResultBuckets = 4096;  // a fifth of them filled at most, so that probes are short
inline constexpr std::int32_t kResultKeyFactor = 103;
inline constexpr std::int32_t kLinePathSteps = 300;  // room of the trial and the final character path
inline constexpr std::int32_t kMaxLineWords = 100;
inline constexpr std::int32_t kHardWordPaths = 400;
inline constexpr std::int32_t kNoCandidatesCost = 3072 * 9;

// The tables read at step 0.
struct TextRecogniserTables {
    bool loaded = false;
    CharacterHeader header;
    std::vector<CharacterStats> stats;
    std::vector<CharacterGroup> groups;
    std::vector<CharacterSubGroup> subGroups;
    std::vector<CharacterTemplate> templates;
    CharacterModel model;
    std::array<std::uint8_t, 256> statsIndex{};  // code -> statistics index (0 when absent, 255 for code 0)
    std::vector<std::uint8_t> groupUsable, subGroupUsable, templateUsable;
    // The templates' values and their cost-table rows (class * 256) apart, as the distance loop reads them;
    // with wideRows, each row's multiplier m too (entry d of the row is min(255, (d * m + 2^15) >> 16)).
    struct TemplateRows {
        std::array<std::uint8_t, kCharacterVectorBytes> value{};
        std::array<std::uint16_t, kCharacterVectorBytes> row{};
        std::array<std::uint32_t, kCharacterVectorBytes> multiplier{};
    };
    std::vector<TemplateRows> templateRows;
    bool wideRows = false;                        // the multipliers are filled and the processor has AVX2
    std::vector<WideTemplate> wideGroups, wideSubGroups;  // with wideRows, their features from multipliers
    std::array<std::uint8_t, 1024> gaussian{};    // 255 exp(-(i / 256)^2 / 2), rounded
    bool pathTablesCreated = false;
};

// One vertical black run of the line bitmap.
struct TextRun {
    std::int32_t x = 0;
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;     // first white row after the run
    std::int32_t label = 0;  // piece
    bool onCut = false;
};

enum CutFlag : std::int32_t { kCutNotMinimum = 2, kCutSeveralAbove = 4 };

struct CutCandidate {
    std::int32_t x = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;    // exclusive
    std::int32_t strength = 0;  // 22.10 until rescaled by 24 / c
    std::int32_t flags = 0;
    std::int32_t run = 0;
};

struct PieceLink {
    std::int32_t piece = 0;
    std::int32_t weight = 0;
};

struct Piece {
    std::int32_t label = 0;
    std::int32_t firstRun = 0;  // the runs of the piece lie in [firstRun, endRun) with its label
    std::int32_t endRun = 0;
    std::int32_t top = 0;
    std::int32_t bottom = 0;    // exclusive
    std::int32_t left = 0;
    std::int32_t right = 0;     // exclusive
    std::int32_t linkCount = 0; // -1 once merged away
    std::array<PieceLink, kMaxPieceLinks> links{};
    std::int32_t gapMeasure = 0;
    std::int32_t crossingWeight = 0;
};

struct Span {
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t first = 0;     // first piece
    std::int32_t end = 0;       // piece after the last
    std::int64_t gapCost = 0;   // accumulated: crossing weight of the first piece and gaps inside
    std::int64_t widthCost = 0;
    std::int64_t extra = 0;     // penalties of the hard-word search
};

struct Candidate {
    std::int32_t distance = 0;
    std::int32_t context = 0;
    std::int32_t bias = 0;
    std::uint8_t code = 0;
    std::uint32_t styles = 0;
};

struct CandidateResult {
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t count = 0;
    std::array<Candidate, kMaxCandidates> candidates{};
    std::int32_t ink = 0;
    std::int32_t key = -1;
    std::int32_t first = 0;
    std::int32_t end = 0;
};

// Per character of the line's path: the three reference lines and their confidences.
struct LineRecord {
    std::int32_t x = 0;  // middle of the character
    std::array<std::int32_t, kReferenceLines> line{};
    std::array<std::int32_t, kReferenceLines> confidence{};
};

struct LineMeasures {
    bool sized = false;   // size and width values exist
    bool lined = false;   // reference lines exist
    std::int32_t sizeValue = 0;
    std::int32_t sizeConfidence = 0;
    std::int32_t widthValue = 0;
    std::int32_t widthConfidence = 0;
    std::vector<LineRecord> records;
};

// A word decoded from a run of path boundaries.
struct DecodedWord {
    std::vector<std::int32_t> boundaries;  // piece boundaries of its characters (n + 1)
    std::int64_t latticeCost = 0;
    std::int64_t visualCost = 0;
    std::int64_t languageCost = 0;
    std::int32_t score = 0;
    std::string text;
    std::string firstText;  // the first decoding's text when the hard search replaced it, else empty
};

// Everything of one line; emptied when the line is done.
struct RecogniserWork {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<TextRun> runs;
    std::vector<std::int32_t> columnStart;  // first run of every column, plus the end
    // Column measures.
    std::vector<std::int32_t> extent, ink;
    std::vector<std::int64_t> profile, smoothed;
    std::int32_t characterSize = 0;  // c
    std::int64_t totalInk = 0;
    std::int32_t inkedColumns = 0;
    std::int32_t cutThreshold = 0;
    std::vector<CutCandidate> cuts;
    std::vector<Piece> pieces;
    std::vector<Span> spans;             // pieces x kMaxSpanPieces, by start piece then length - 1
    std::int32_t gapScale = 2560;        // G
    std::int32_t cutScale = 1024;        // S
    std::vector<std::int32_t> trialPath;  // piece boundaries
    std::vector<std::int32_t> path;       // the final character path
    // Classification.
    std::vector<CandidateResult> results;
    std::array<std::int32_t, kResultBuckets> buckets{};  // result index + 1, 0 when empty
    LineMeasures measures;
    std::int32_t hardPenalty = 0;  // p = 9 m
    // Words.
    std::int32_t decodeGapScale = 2560;  // G'
    std::int32_t decodeCutScale = 1024;  // S'
    std::vector<std::int32_t> wordBoundaries;  // word split over the path characters
    std::vector<DecodedWord> words;
    std::int32_t spansClassified = 0;  // new classifications of the current hard word
};

struct WordResult {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t lineValue = 0;
    std::array<std::int16_t, kStyleBits> styles{};
    std::int32_t meanCost = 0;
    std::string text;       // at most 31 characters
    std::string firstText;  // the first decoding's text when the hard search replaced it, else empty
    // Each character's left and right x (as left and right), one pair per character of text; empty when the
    // decoding's characters do not match its text one to one.
    std::vector<std::int32_t> characterLefts, characterRights;
};

// Classifications of the page's text so far by their bitmaps: the same pixels read the same everywhere, so
// a glyph met again (in pass 2, or in another line) is not classified again.
struct ClassificationMemo {
    struct Entry {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint8_t> pixels;
        std::int32_t count = 0;
        std::array<Candidate, kMaxCandidates> candidates{};
        std::int32_t ink = 0;
    };
    std::vector<std::vector<Entry>> buckets;  // by a hash of the bitmap
    std::size_t entries = 0;
};

// What a line bitmap reads as.
struct WordLine {
    std::int32_t sizeValue = 0;
    std::vector<WordResult> words;
};

}  // namespace recognition

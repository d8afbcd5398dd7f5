// Symbol connection (step 74, posting 75 to 78): the candidates of the endpoint registry become nodes of the
// symbol graph; support edges join heads to stems, beams to stems and ledger lines to one another and to
// heads; conflict edges join candidates that occupy the same ink.
//
// Every relation is found by a rectangle query on the endpoint registry (x0 <= x < x1, y0 <= y < y1)
// followed by an exact geometric test. Lengths are pixels; "n% of s" is ScaleFixed(n, spacing). The
// chord-symbol characters are the items of the pass-1 text list (node type 30) and of the pass-2 list (29).
// A slur is looked for around the rows of its two ends.
#pragma once

#include <cstdint>
#include <functional>

namespace recognition {

struct RecognitionContext;

struct GraphPoint {
    std::int32_t y = 0;
    std::int32_t x = 0;
};

// Result of a support test: the code at each candidate (first 0: no relation) and the weight.
struct RelationRating {
    std::int32_t codeA = 0;
    std::int32_t codeB = 0;
    std::int32_t weight = 0;
};

// Step 74.
void ConnectSymbols(RecognitionContext& ctx);
// The steps of ConnectSymbols.
void RegisterGraphNodes(RecognitionContext& ctx);
void LinkHeadsToStems(RecognitionContext& ctx);
void LinkBeamsToStems(RecognitionContext& ctx);
// A stem with beams at one end only, no head at its other end and a head beside it on the beamed side within
// two staff spacings of that end, ends at that head: the ink it runs on into belongs to something else (an
// accidental of the next note standing under the stem).
void TrimBeamedStemsToTheirHeads(RecognitionContext& ctx);
void LinkLedgerLines(RecognitionContext& ctx);
void AddOverlapConflicts(RecognitionContext& ctx);
void AddChordCharacterConflicts(RecognitionContext& ctx);

// Support tests: codeA at the first candidate, codeB at the second.
RelationRating RateHeadStem(RecognitionContext& ctx, std::int32_t head, std::int32_t stem);
RelationRating RateBeamStem(RecognitionContext& ctx, std::int32_t beam, std::int32_t stem);
RelationRating RateLedgerPair(const RecognitionContext& ctx, std::int32_t line, std::int32_t other);
RelationRating RateLedgerHead(const RecognitionContext& ctx, std::int32_t line, std::int32_t head);

// Conflicts of one head with the stems (whole heads only) and bar lines that run through it.
void AddCrossingLineConflicts(RecognitionContext& ctx, std::int32_t head);
// The same for any candidate standing at row y across left..right (stems only when withStems).
void AddCrossingLineConflictsAt(RecognitionContext& ctx, std::int32_t type, std::int32_t id, std::int32_t y,
                                std::int32_t left, std::int32_t right, bool withStems);
struct TextBox;
// Calls f for every item of the two chord-symbol text lists (node types 30 and 29) with its box.
void ForEachChordCharacter(RecognitionContext& ctx, const std::function<void(std::int32_t type, std::int32_t item, const TextBox& box)>& f);
void AddCharacterConflicts(RecognitionContext& ctx, std::int32_t type, std::int32_t id, std::int32_t x0, std::int32_t y0,
                           std::int32_t x1, std::int32_t y1);

// Geometry. ProjectOnSegment: 0 at a, 1024 at b (INT32_MAX for a segment of length 0).
std::int32_t ProjectOnSegment(GraphPoint a, GraphPoint b, GraphPoint p);
// Positive when p lies left of a segment running from bottom to top; a segment of length 0 gives the rounded
// distance from p to a.
std::int32_t SignedLineDistance(GraphPoint p, GraphPoint a, GraphPoint b);
std::int32_t StemXAt(const RecognitionContext& ctx, std::int32_t stem, std::int32_t y);
// y of the beam's centre line at column x (rounded interpolation between its ends).
std::int32_t BeamYAt(const RecognitionContext& ctx, std::int32_t beam, std::int32_t x);
std::int32_t StemOffset(const RecognitionContext& ctx, std::int32_t stem, std::int32_t y, std::int32_t x);
// 0 (touching) .. 2.0 (half the distance at least one page spacing); factor stretches x.
double InkGapCost(const RecognitionContext& ctx, std::int32_t factor, std::int32_t y1, std::int32_t x1, std::int32_t y2,
                  std::int32_t x2);
// round(924 x cost) + 100.
std::int32_t GapWeight(double cost);

}  // namespace recognition

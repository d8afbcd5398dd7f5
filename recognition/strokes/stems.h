// Stem search (step 63, posting 64 to 69): short horizontal runs of stem width stacked into vertical
// segments, segments chained across the gaps that heads, beams and flags leave, and each chain checked row
// by row against cross-section profiles, extended to its ink ends, scored and kept when good enough. Kept
// stems file their top (kind 6) and bottom (kind 7) in the endpoint registry.
//
// x values of segments and profiles are 22.10 and deskewed: the page x plus PageSlope x row, so that a stem
// of a tilted page is a constant x.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace recognition {

struct RecognitionContext;
struct Outline;

struct Stem {
    std::int32_t Top = 0;      // first row with ink
    std::int32_t TopX = 0;     // page column at Top
    std::int32_t Bottom = 0;   // last row with ink
    std::int32_t BottomX = 0;  // page column at Bottom
    std::int32_t Width = 0;    // 22.10
    std::int32_t Score = 0;    // lower is better, below 1380
    std::int32_t LongestGap = 0;  // 100 x the longest run of rows without ink on the stem / staff spacing
};

struct StemState {
    bool allocated = false;  // the stem list exists (step 68 to the free-all)
    std::vector<Stem> stems;
    std::vector<std::int32_t> profile;  // per page row: the stem's deskewed x (22.10) while one is built
    std::int32_t smoothingReach = -1;   // rows the profile smoothing spreads a value; -1: unknown
};

// Step 63 (posts 64 to 69). Reads the page, the staves and the page slope; fills the stem list and files the
// stems' ends. Needs the endpoint registry.
const char* FindStems(RecognitionContext& ctx, std::int32_t argument);

// Value of one row's cross-section (0.5 for a row inside solid ink, about 1.13 for a clean stem row, less
// for rows that fit no stem) at deskewed x (22.10) and row y, for a stem of the given width (22.10).
double StemRowEvidence(const RecognitionContext& ctx, std::int32_t xFx, std::int32_t y, std::int32_t widthFx);

struct StemEnd {
    std::int32_t y = 0;
    std::int32_t x = 0;
};
// Accessors; an index outside the list is an internal failure.
std::int32_t StemCount(const RecognitionContext& ctx);
const Stem& StemAt(const RecognitionContext& ctx, std::int32_t stem);
StemEnd GetStemTop(const RecognitionContext& ctx, std::int32_t stem);
StemEnd GetStemBottom(const RecognitionContext& ctx, std::int32_t stem);
std::int32_t GetStemScore(const RecognitionContext& ctx, std::int32_t stem);
// Removes both ends of the stem from the endpoint registry.
void UnindexStem(RecognitionContext& ctx, std::int32_t stem);
// Appends two stems, Top..row and row + 1..Bottom (x interpolated along the stem, rounded half away from
// zero; width, score and gap copied), files both and returns their numbers. The stem split stays in the
// list. row must lie in Top..Bottom - 1 (an internal failure otherwise).
std::pair<std::int32_t, std::int32_t> SplitStem(RecognitionContext& ctx, std::int32_t stem, std::int32_t row);
// Two triangles covering the stem from one row above its top to one row below its bottom, widened on each
// side by half its width (rounded) + 1 pixel.
void StemOutline(const RecognitionContext& ctx, std::int32_t stem, Outline& outline);

void FreeStems(RecognitionContext& ctx);

}  // namespace recognition

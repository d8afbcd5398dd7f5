// Beam search (step 55, posting 56 to 62): short vertical black runs of beam thickness chained column by
// column into pieces, pieces joined along straight lines into candidates, each candidate extended to its
// ink ends, scored, and kept as a short beam, an ordinary beam or both. Kept beams file their left end
// (kind 0) and right end (kind 1) in the endpoint registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;
struct Outline;

struct Beam {
    std::int32_t LeftX = 0;      // first column
    std::int32_t RightX = 0;     // first column after the beam
    std::int32_t LeftY = 0;      // pixels, the centre line at LeftX - 1 (truncated)
    std::int32_t RightY = 0;     // pixels, the centre line at RightX (truncated)
    std::int32_t Thickness = 0;  // 22.10, the mean run height
    // Stays 0: every beam enters the symbol graph as a perfect candidate.
    std::int32_t Quality = 0;
    std::int32_t Short = 0;      // 1 for the copy kept as a short beam
};

// One run of a beam piece: rows y0..y1-1 of column x and the staff-line flags of its vertical run.
struct BeamRun {
    std::int32_t x = 0;
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;
    std::uint8_t StartsOnLine = 0;
    std::uint8_t EndsOnLine = 0;
};

// A chain of runs in neighbouring columns (the first merger's groups); its runs are runs[first..end).
struct BeamPiece {
    std::int32_t runCount = 0;
    std::int32_t heightSum = 0;  // pixels
    std::int32_t first = 0;
    std::int32_t end = 0;
};

struct BeamState {
    bool allocated = false;       // the beam list exists (step 60 to the free-all)
    std::size_t capacity = 0;     // 2 slots per group long enough to be a beam
    std::vector<Beam> beams;
    // Steps 57 to 62 only.
    std::vector<BeamPiece> pieces;
    std::vector<BeamRun> runs;
    std::vector<std::int32_t> fitX, fitY;  // line-fit work arrays
    std::vector<std::int32_t> edgePrefix, edgeStretches;  // edge score work arrays
    std::vector<std::ptrdiff_t> edgeStretchEnds;
    std::vector<std::uint32_t> edgeAbove, edgeBelow;
};

// Smallest run height of a beam piece in pixels: max(30%, (S / 10 + line thickness) rounded), or the line
// thickness alone while BeamRunHeightSwitch is set.
std::int32_t BeamMinRunHeight(const RecognitionContext& ctx);

// Step 55 (posts 56 to 62). Reads the vertical run index, the staves and the page; fills the beam list and
// files the beams' ends. Needs the endpoint registry.
const char* FindBeams(RecognitionContext& ctx, std::int32_t argument);

// (y, x) of an end; an index outside the list is an internal failure.
struct BeamEnd {
    std::int32_t y = 0;
    std::int32_t x = 0;
};
std::int32_t BeamCount(const RecognitionContext& ctx);
const Beam& BeamAt(const RecognitionContext& ctx, std::int32_t beam);
BeamEnd GetBeamLeftEnd(const RecognitionContext& ctx, std::int32_t beam);
BeamEnd GetBeamRightEnd(const RecognitionContext& ctx, std::int32_t beam);
// Removes both ends of the beam from the endpoint registry.
void UnindexBeam(RecognitionContext& ctx, std::int32_t beam);
// The band around the beam: columns LeftX - 2 .. RightX + 2, half the thickness + 4 pixels above and below
// the line from LeftY to RightY, as two triangles.
void BeamBand(const RecognitionContext& ctx, std::int32_t beam, Outline& outline);
// Erases BeamBand from the page image.
void EraseBeam(RecognitionContext& ctx, std::int32_t beam);

// The score of a candidate (lower is better): line fit, edges, ends and white along the centre line. fit
// holds the line through the run centres (slope and intercept in pixels) and its residual sum of squares.
// Uses the beam state's work arrays.
struct BeamFit {
    double slope = 0;
    double intercept = 0;
    double residual = 0;
    std::int32_t runs = 0;
};
std::int32_t BeamScore(RecognitionContext& ctx, const BeamFit& fit, const Beam& beam);

void FreeBeams(RecognitionContext& ctx);

}  // namespace recognition

// Bar lines (steps 29 to 31): candidates per staff from ink in the four spaces, links to the continuation in
// the staff below, stems rejected, end points filed in the endpoint registry.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/page/probes.h"

namespace recognition {

struct RecognitionContext;

struct BarLine {
    std::int32_t Staff = 0;
    std::int32_t FirstX = 0;    // left column of the stroke
    std::int32_t LastX = 0;     // right column of the stroke
    std::int32_t HasAbove = 0;  // the bar line of the staff above continues into this one
    std::int32_t HasBelow = 0;  // this bar line continues into the staff below
    std::int32_t Below = -1;    // index of that bar line, -1 when none
    std::int32_t Cost = 0;      // lower is better; halved once linked
    std::int32_t ThinCost = 0;  // the cost again with every row where the stroke's columns hold no ink a gap
    std::int32_t Rejected = 0;
};

struct BarEnd {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Step 29 (posts 30 and 31).
const char* FindBarLines(RecognitionContext& ctx, std::int32_t argument);
BarEnd BarTopEnd(const RecognitionContext& ctx, std::int32_t index);
BarEnd BarBottomEnd(const RecognitionContext& ctx, std::int32_t index);
bool BarLineHasLink(const RecognitionContext& ctx, std::int32_t index);
std::int32_t BarLineCost(const RecognitionContext& ctx, std::int32_t index);
// A stroke linked to no other staff whose columns, counted as thin, leave rows of the staff without ink: the
// upright of an accidental standing over the beams of its group rather than a bar line.
bool BarLineIsBrokenStroke(const RecognitionContext& ctx, std::int32_t index);
void RemoveBarEndpoints(RecognitionContext& ctx, std::int32_t index);
// The bar line's area as triangles (and the quadrilateral to the bar line below when linked).
void BarLineArea(const RecognitionContext& ctx, Outline& out, std::int32_t index);

void FreeBarLineTables(RecognitionContext& ctx);

}  // namespace recognition

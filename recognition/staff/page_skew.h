// Page skew (step 24) and the deskewed frame in which the staff lines run horizontally.
#pragma once

#include <cstdint>

namespace recognition {

struct RecognitionContext;

// Sets PageSlope to the staves' mean slope weighted by their widths and returns it.
std::int32_t SetPageSkew(RecognitionContext& ctx);

struct DeskewedPoint {
    std::int32_t y = 0;
    std::int32_t x = 0;
};
// The point (x, y) in the deskewed frame: a small-angle rotation by PageSlope, shifted so that every point
// of the page maps to non-negative coordinates (a negative result is an internal failure).
DeskewedPoint DeskewPoint(const RecognitionContext& ctx, std::int32_t x, std::int32_t y);

}  // namespace recognition

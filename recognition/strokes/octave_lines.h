// Octave lines (with the hairpins, step 53): an "8va" (or "8vb") marking followed on its right by a dashed
// horizontal line that ends in a hook, among the page components of steps 40 and 41. A marking above a staff
// whose hook turns down shifts the notes it spans an octave up; one below a staff whose hook turns up, an
// octave down. A dashed line without the marking's "8" (two holes one above the other) at its left end or
// without the end hook (a "cresc. - - -" line, a dotted rule) is no octave line, except a line broken at a
// system's end: it runs to the staff's end without a hook, and the same staff of the next system starts with the
// marking again and the rest of the line, in the same direction (the side of its staff gives the direction).
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;

struct OctaveLine {
    std::int32_t Staff = -1;  // the staff the notes it spans stand on
    std::int32_t Shift = 0;   // +1: an octave up ("8va" above the staff); -1: down ("8vb" below it)
    std::int32_t Y = 0;       // the dashed line's row
    std::int32_t LeftX = 0;   // the marking's left edge
    std::int32_t RightX = 0;  // the hook's right edge (last column + 1), or the staff's end for a broken line
};

// Appends an octave line for each marking, dashed line and hook found. The components must exist.
void FindOctaveLines(RecognitionContext& ctx);

void FreeOctaveLines(RecognitionContext& ctx);

}  // namespace recognition

// Tuplet brackets beside the staves of a page: a thin straight line (level or sloped) over or under a staff,
// clear of its lines, with a short hook toward the staff at each end. The line may be broken in its middle
// by the tuplet's number. The hooks are between a third of a staff space and a space and a half long (an
// ending bracket's are longer, a stem runs on to its head), and the line is at most twenty spaces long.
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;

struct TupletBracket {
    std::int32_t system = 0;  // system number, 0 at the top
    std::int32_t staff = 0;   // staff of the system, 0 at the top
    std::int32_t left = 0;    // pixels: the left hook's column
    std::int32_t right = 0;   // pixels: the right hook's column
    std::int32_t y = 0;       // pixels: the line's row at its left end
    bool above = true;        // over the staff (hooks down); else under it (hooks up)
};

// The brackets found on ctx.page beside the staves of ctx.StaffTable, by staff, then from left to right.
std::vector<TupletBracket> FindTupletBrackets(const RecognitionContext& ctx);

}  // namespace recognition

// Ending brackets over the systems of a page: a thin horizontal line above a system's top staff with a hook
// down at its left end and, when the bracket is closed, at its right end too. The hooks end above the staff
// (a stroke that reaches the staff is a stem or a bar line), and the line is at least four staff spaces long
// (a tuplet bracket is shorter and its hooks are shorter than a staff space and a half).
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;

struct EndingBracket {
    std::int32_t system = 0;  // system number, 0 at the top
    std::int32_t left = 0;    // pixels: the left hook's column
    std::int32_t right = 0;   // pixels: the line's last column (the right hook's when closed)
    std::int32_t y = 0;       // pixels: the line's row at its left end
    bool closed = false;      // a hook at the right end
};

// The brackets found on ctx.page over the staves of ctx.StaffTable, by system, then from left to right.
std::vector<EndingBracket> FindEndingBrackets(const RecognitionContext& ctx);

}  // namespace recognition

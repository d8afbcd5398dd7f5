// Hairpin detection (step 53): crescendo and decrescendo wedges among the page components of steps 40 and
// 41, long low components made of two straight lines that meet at one end; then wedges joined to other ink
// (a bar line or stem they cross, a staff line they touch), among the page's thin runs.
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;
struct PageComponent;

struct Hairpin {
    std::int32_t Direction = 0;  // 1: the wedge opens to the right (crescendo), 0: to the left
    std::int32_t Y = 0;          // the component's middle row (top + height / 2)
    std::int32_t LeftX = 0;
    std::int32_t RightX = 0;     // left + width
};

// Whether the component is a wedge; direction is set to 1 (opens right) or -1 (opens left) when it is.
bool IsHairpin(const RecognitionContext& ctx, const PageComponent& component, std::int32_t& direction);

// Step 53: tests every component of the list in order and appends a hairpin for each wedge, then the
// pieces of thin runs that overlap none of those. The components must exist.
const char* FindHairpins(RecognitionContext& ctx, std::int32_t argument);

void FreeHairpins(RecognitionContext& ctx);

}  // namespace recognition

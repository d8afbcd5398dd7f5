// The figures printed beyond the beams of beamed groups: a tuplet's number stands there, beyond the beam on the
// stems' side and centred on the group (a bracket's line may run on either side of it).
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;

struct TupletFigure {
    std::int32_t system = 0;  // system number, 0 at the top
    std::int32_t staff = 0;   // staff of the system whose beam it stands at, 0 at the top
    std::int32_t x = 0;       // pixels: the centre of the figure's box
    std::int32_t y = 0;
};

// The figures at the beams of two stems or more on ctx.page, by staff, then from left to right: one figure of
// ink of a digit's size, clear of the beam and of the stems, within two spaces and a half beyond the beam on the
// stems' side and centred on the group's stems within a space, with no other such ink beside it. A figure
// printed inside the staff is read through its lines.
std::vector<TupletFigure> FindTupletFigures(RecognitionContext& ctx);

}  // namespace recognition

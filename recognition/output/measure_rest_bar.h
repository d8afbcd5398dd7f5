// A rest of several bars printed in one measure as a thick bar on the middle line across the measure, with
// short strokes at its ends or without, and the count of bars in digits over the staff. Read from the page's
// ink within a staff measure.
#pragma once

#include <cstdint>
#include <optional>

namespace recognition {

struct RecognitionContext;

// The count of bars printed over a rest of several bars, and the box of its digits on the page.
struct RestCount {
    std::int32_t bars = 0;  // 0 when none is read
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
};

struct MeasureRestBar {
    std::int32_t left = 0, right = 0;  // page columns of the bar's ends
    std::int32_t top = 0, bottom = 0;  // its top and bottom rows (the medians of its columns)
    RestCount count;
};

// The count of bars printed in digits over the staff, centred over the rest that spans page columns
// restLeft..restRight, looked for between the measure's bar lines left and right. A digit in thick ink may come
// near another in the templates: `expected`, when above 0, is the count the rest's own shapes give, taken when
// each of its digits is among the readings of its place.
RestCount ReadRestCount(RecognitionContext& ctx, std::int32_t staff, std::int32_t restLeft, std::int32_t restRight,
                        std::int32_t left, std::int32_t right, std::int32_t expected = 0);

// The rest bar of the staff between page columns left and right (the measure's bar lines): a solid bar, flat,
// centred on the middle line, thicker than a staff line and thinner than the space between the second and the
// fourth line, at least two spaces long, with no stem leaving it, and the count over it. Empty when there is none.
std::optional<MeasureRestBar> FindMeasureRestBar(RecognitionContext& ctx, std::int32_t staff, std::int32_t left,
                                                 std::int32_t right);

}  // namespace recognition

// Helpers of the other-symbol classifier: a compact proportion feature, the code of a stacked time
// signature, and a size check against the template size table.
#pragma once

#include <cstdint>

namespace recognition {

struct RecognitionContext;

// One entry of the template size table (filled from the pattern data): the two size ranges of a kind.
struct TemplateSizeEntry {
    std::int32_t firstMin = 0;
    std::int32_t firstMax = 0;
    std::int32_t secondMin = 0;
    std::int32_t secondMax = 0;
};

// Writes four bytes: the angle of (b, a) scaled to 0..255 for 0..90 degrees, the log ratios of a and of
// b's low 16 bits against c's low 24 bits, and 0.
void ProportionFeature(std::int32_t a, std::uint8_t* out, std::int32_t b, std::int32_t c);
// 1000 + 10 * beats + unit from the upper and lower digit symbols; any other pair is an internal failure.
std::int32_t StackedTimeSignatureCode(std::int32_t upper, std::int32_t lower);
// Whether a and d (each plus 4 for kinds 2..4), times 102400, lie within b times the kind's two size
// ranges, bounds included. A kind outside the table is an internal failure.
bool TemplateSizeFits(const RecognitionContext& ctx, std::int32_t a, std::int32_t b, std::int32_t kind, std::int32_t d);

}  // namespace recognition

/*
 * Scales a 32-bit integer by a fraction, using the shared half-away-from-zero division.
 */
#include "platform/core/rounding.h"

std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator) {
    if (denominator == 0) return -1;
    // Widening first keeps the product exact: its magnitude is at most 2^62.
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t q = platform::divRoundHalfAway(product, denominator);
    if (q > std::numeric_limits<std::int32_t>::max() || q < std::numeric_limits<std::int32_t>::min()) return -1;
    return static_cast<std::int32_t>(q);
}

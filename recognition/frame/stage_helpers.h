// Small helpers the stage sources share: list indices from engine numbers, sizes as percentages of the
// page's staff-line spacing, 22.10 values in whole pixels, page ink, and clamped table lookups.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"

namespace recognition {

// An engine index (never negative where used) as a list index.
inline std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

// percent% of the page's staff-line spacing, in whole pixels.
inline std::int32_t pct(const RecognitionContext& ctx, std::int32_t percent) { return ScaleFixed(percent, ctx.PageSpacing); }

// A 22.10 value rounded to whole pixels (halves upward).
inline std::int32_t fixedToPixel(std::int32_t v) { return (v + 512) >> 10; }

// Whether the page pixel at (x, y) is black; false outside the page.
inline bool ink(const RecognitionContext& ctx, std::int32_t x, std::int32_t y) { return ctx.page.blackAt(x, y); }

inline bool inRange(std::int32_t v, std::int32_t lo, std::int32_t hi) { return v >= lo && v <= hi; }

inline std::int32_t roundDiv(std::int64_t a, std::int64_t b) { return RoundDiv(a, b); }

// The table (keys ascending) at x, x clamped to the first and last key.
inline std::int32_t interpolate(const std::int32_t* keys, const std::int32_t* values, std::int32_t count, std::int64_t x) {
    const auto clamped = static_cast<std::int32_t>(std::clamp<std::int64_t>(x, keys[0], keys[count - 1]));
    return InterpolateTable(count, keys, clamped, values);
}

}  // namespace recognition

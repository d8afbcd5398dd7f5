#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "recognition/heads/shape_features.h"

namespace recognition {

// Shape distances summed eight features to a register (AVX2) from the fitted cost rows' multipliers: feature k
// costs min(255, (|v - t| * m + 2^15) >> 16), which is the cost table's entry for the fitted rows.
inline constexpr std::size_t kWideFeatures = 96;  // the longest vector (90 features) in six runs of 16

// A template's values and its weight classes' multipliers, in the order the vectors are given; a feature past
// the template's own has multiplier 0 and so costs nothing.
struct WideTemplate {
    std::array<std::uint8_t, kWideFeatures> value{};
    std::array<std::uint32_t, kWideFeatures> multiplier{};
    std::size_t runs = 0;  // runs of 16 features that hold the template's own
};

// Whether WideBoundedDistance may be used: the cost rows were fitted and the processor has AVX2.
bool WideDistanceUsable(const LinearCostRows& rows);

// The first n features of a template given as (value, weight class) pairs; place k holds feature order[k], or
// feature k without an order. The weight classes must lie inside the cost table and n inside kWideFeatures.
WideTemplate MakeWideTemplate(const LinearCostRows& rows, std::size_t n, const std::uint8_t* templateFeature,
                              const std::uint8_t* order = nullptr);

// BoundedShapeDistance of a vector to a template given as its values and multipliers, `runs` runs of 16 features
// (only where WideDistanceUsable): the exact sum, or some value above limit once a run passes it. The vector,
// the values and the multipliers hold 16 entries for each run.
std::int32_t WideBoundedDistance(const std::uint8_t* value, const std::uint32_t* multiplier, std::size_t runs,
                                 const std::uint8_t* vector, std::int32_t limit);

inline std::int32_t WideBoundedDistance(const WideTemplate& t, const std::uint8_t* vector, std::int32_t limit) {
    return WideBoundedDistance(t.value.data(), t.multiplier.data(), t.runs, vector, limit);
}

}  // namespace recognition

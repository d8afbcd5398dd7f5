// K-best shortest paths over a lattice of spans: positions 0..n, a span from position a to b (b - a at most
// a length limit) with its cost. Used for the character path of a text line, the word split and the
// segmentations of a hard word.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace recognition {

inline constexpr std::int64_t kUnreachableCost = 1073741823;

struct BestPath {
    std::int64_t cost = 0;
    std::vector<std::int32_t> boundaries;  // 0, then the end of every span, the last being n
};

// Up to k paths from 0 to n in increasing cost, each of at most maxSteps spans of at most maxSpan positions.
// spanCost(a, b) gives the cost of the span a..b; a cost at or above kUnreachableCost (or a sum reaching it)
// cannot be taken. Among equal costs the path found first (shorter last span, then earlier entries) ranks
// first. No path: an empty result.
using SpanCostFunction = std::function<std::int64_t(std::int32_t a, std::int32_t b)>;
std::vector<BestPath> FindBestPaths(std::int32_t n, std::int32_t maxSpan, std::int32_t k, std::int32_t maxSteps,
                                    const SpanCostFunction& spanCost);

}  // namespace recognition

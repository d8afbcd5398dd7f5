// K-best shortest paths over a lattice of spans: positions 0..n, a span from position a to b (b - a at most
// a length limit) with its cost. Used for the character path of a text line, the word split and the
// segmentations of a hard word.
#pragma once

#include <cstdint>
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
template <typename SpanCost>
std::vector<BestPath> FindBestPaths(std::int32_t n, std::int32_t maxSpan, std::int32_t k, std::int32_t maxSteps,
                                    const SpanCost& spanCost);

// ---- implementation ----

namespace best_paths_detail {

struct Entry {
    std::int64_t cost;
    std::int32_t steps;
    std::int32_t previousPosition;
    std::int32_t previousEntry;
};

// Keeps the k cheapest offers, in increasing cost, offers of equal cost in the order they were made.
void KeepCheapest(std::vector<Entry>& offers, std::int32_t k, std::vector<std::int64_t>& scratch);
std::vector<BestPath> ReadPaths(const std::vector<std::vector<Entry>>& kept, std::int32_t n);

}  // namespace best_paths_detail

template <typename SpanCost>
std::vector<BestPath> FindBestPaths(std::int32_t n, std::int32_t maxSpan, std::int32_t k, std::int32_t maxSteps,
                                    const SpanCost& spanCost) {
    using best_paths_detail::Entry;
    if (n <= 0 || maxSpan <= 0 || k <= 0 || maxSteps <= 0) return {};
    std::vector<std::vector<Entry>> kept(static_cast<std::size_t>(n) + 1);
    kept[0].push_back(Entry{0, 0, -1, -1});
    std::vector<Entry> offers;
    std::vector<std::int64_t> scratch;
    for (std::int32_t j = 1; j <= n; ++j) {
        offers.clear();
        for (std::int32_t length = 1; length <= maxSpan && length <= j; ++length) {
            const std::int32_t a = j - length;
            const std::vector<Entry>& from = kept[static_cast<std::size_t>(a)];
            if (from.empty()) continue;
            const std::int64_t c = spanCost(a, j);
            if (c >= kUnreachableCost) continue;
            for (std::size_t e = 0; e < from.size(); ++e) {
                if (from[e].steps >= maxSteps) continue;
                const std::int64_t total = from[e].cost + c;
                if (total >= kUnreachableCost) continue;
                offers.push_back(Entry{total, from[e].steps + 1, a, static_cast<std::int32_t>(e)});
            }
        }
        best_paths_detail::KeepCheapest(offers, k, scratch);
        kept[static_cast<std::size_t>(j)] = offers;
    }
    return best_paths_detail::ReadPaths(kept, n);
}

}  // namespace recognition

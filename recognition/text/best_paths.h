// K-best shortest paths over a lattice of spans: positions 0..n, a span from position a to b (b - a at most
// a length limit) with its cost. Used for the character path of a text line, the word split and the
// segmentations of a hard word.
#pragma once

#include <cstdint>
#include <limits>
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

// The entries kept at every position, in increasing cost: those of position j are
// entries[start[j]..start[j + 1]).
struct Kept {
    std::vector<Entry> entries;
    std::vector<std::size_t> start;
};

// The offers into a position by the spans that end there: per span, the entries kept at its start (in
// increasing cost) plus the span's cost.
struct OfferRun {
    std::size_t next;  // next entry of the start position
    std::size_t end;
    std::int64_t spanCost;
    std::int32_t position;  // start of the span
    std::int64_t head;      // cost of the offer of the next entry; kNoOffer once the run has none
};
inline constexpr std::int64_t kNoOffer = std::numeric_limits<std::int64_t>::max();

// Appends to kept.entries the k cheapest offers of the runs, in increasing cost, offers of equal cost in the
// order of the runs and then of their entries (the order a stable sort of all offers gives).
void MergeOffers(Kept& kept, std::vector<OfferRun>& runs, std::int32_t k, std::int32_t maxSteps);
std::vector<BestPath> ReadPaths(const Kept& kept, std::int32_t n);

}  // namespace best_paths_detail

template <typename SpanCost>
std::vector<BestPath> FindBestPaths(std::int32_t n, std::int32_t maxSpan, std::int32_t k, std::int32_t maxSteps,
                                    const SpanCost& spanCost) {
    using namespace best_paths_detail;
    if (n <= 0 || maxSpan <= 0 || k <= 0 || maxSteps <= 0) return {};
    Kept kept;
    kept.start.reserve(static_cast<std::size_t>(n) + 2);
    kept.start.push_back(0);
    kept.entries.push_back(Entry{0, 0, -1, -1});
    kept.start.push_back(1);
    std::vector<OfferRun> runs;
    runs.reserve(static_cast<std::size_t>(maxSpan));
    for (std::int32_t j = 1; j <= n; ++j) {
        runs.clear();
        for (std::int32_t length = 1; length <= maxSpan && length <= j; ++length) {
            const std::int32_t a = j - length;
            const std::size_t first = kept.start[static_cast<std::size_t>(a)];
            const std::size_t end = kept.start[static_cast<std::size_t>(a) + 1];
            if (first == end) continue;
            const std::int64_t c = spanCost(a, j);
            if (c >= kUnreachableCost) continue;
            runs.push_back(OfferRun{first, end, c, a, kNoOffer});
        }
        MergeOffers(kept, runs, k, maxSteps);
        kept.start.push_back(kept.entries.size());
    }
    return ReadPaths(kept, n);
}

}  // namespace recognition

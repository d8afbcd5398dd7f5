#include "recognition/text/best_paths.h"

#include <algorithm>

namespace recognition {

namespace {

struct Entry {
    std::int64_t cost;
    std::int32_t steps;
    std::int32_t previousPosition;
    std::int32_t previousEntry;
};

}  // namespace

std::vector<BestPath> FindBestPaths(std::int32_t n, std::int32_t maxSpan, std::int32_t k, std::int32_t maxSteps,
                                    const SpanCostFunction& spanCost) {
    std::vector<BestPath> result;
    if (n <= 0 || maxSpan <= 0 || k <= 0 || maxSteps <= 0) return result;
    std::vector<std::vector<Entry>> kept(static_cast<std::size_t>(n) + 1);
    kept[0].push_back(Entry{0, 0, -1, -1});
    std::vector<Entry> offers;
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
        std::stable_sort(offers.begin(), offers.end(), [](const Entry& x, const Entry& y) { return x.cost < y.cost; });
        if (offers.size() > static_cast<std::size_t>(k)) offers.resize(static_cast<std::size_t>(k));
        kept[static_cast<std::size_t>(j)] = offers;
    }
    const std::vector<Entry>& last = kept[static_cast<std::size_t>(n)];
    for (std::size_t e = 0; e < last.size(); ++e) {
        BestPath path;
        path.cost = last[e].cost;
        std::int32_t position = n;
        std::int32_t entry = static_cast<std::int32_t>(e);
        while (position >= 0) {
            path.boundaries.push_back(position);
            const Entry& at = kept[static_cast<std::size_t>(position)][static_cast<std::size_t>(entry)];
            position = at.previousPosition;
            entry = at.previousEntry;
        }
        std::reverse(path.boundaries.begin(), path.boundaries.end());
        result.push_back(std::move(path));
    }
    return result;
}

}  // namespace recognition

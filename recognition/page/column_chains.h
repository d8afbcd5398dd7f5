// Chains of items in neighbouring image columns, joined closest pair first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace recognition {

// Chains items of neighbouring columns the way the nearest-pair merger joins groups when a group's distance
// to an item depends only on the group's last item, and an item can only join a group whose last item lies
// in the column before its own. A join at one column boundary then never changes a distance at another, so
// each boundary is a greedy matching of its own: the pairs closer than the threshold are taken in
// increasing distance, each item at most once as the left and once as the right of a pair. Among equal
// distances the earlier left item goes first and, for it, the earlier right item (the merger leaves that
// order to its heap and grid). This finds the merger's chains without its heap, grid and re-searches.
//
// The items are sorted by column and, within a column, by key; column(i) and key(i) give them. A left item
// p is paired with the right items q whose key lies in window(p) = {first, last} (inclusive) and whose
// distance(p, q) is below the threshold; within a column the windows' first keys must not fall from one
// item to the next. Returns per item its successor in its chain, -1 at a chain's end.
template <typename Column, typename Key, typename Window, typename Distance>
std::vector<std::int32_t> ChainNeighbourColumns(std::int32_t count, const Column& column, const Key& key,
                                                const Window& window, const Distance& distance,
                                                std::int32_t threshold) {
    std::vector<std::int32_t> next(static_cast<std::size_t>(count), -1);
    std::vector<std::uint8_t> taken(static_cast<std::size_t>(count), 0);  // already the right of a pair
    struct Pair {
        std::int32_t distance;
        std::int32_t left;
        std::int32_t right;
    };
    std::vector<Pair> pairs;
    std::int32_t begin = 0;
    while (begin < count) {
        const std::int32_t x = column(begin);
        std::int32_t end = begin + 1;
        while (end < count && column(end) == x) ++end;
        std::int32_t nextEnd = end;
        while (nextEnd < count && column(nextEnd) == x + 1) ++nextEnd;
        if (nextEnd > end) {
            pairs.clear();
            std::int32_t from = end;  // the first right item not below the window of the current left item
            for (std::int32_t p = begin; p < end; ++p) {
                const auto [low, high] = window(p);
                while (from < nextEnd && key(from) < low) ++from;
                for (std::int32_t q = from; q < nextEnd && key(q) <= high; ++q) {
                    const std::int32_t d = distance(p, q);
                    if (d < threshold) pairs.push_back(Pair{d, p, q});
                }
            }
            std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
            for (const Pair& pair : pairs) {
                if (next[static_cast<std::size_t>(pair.left)] >= 0 || taken[static_cast<std::size_t>(pair.right)]) continue;
                next[static_cast<std::size_t>(pair.left)] = pair.right;
                taken[static_cast<std::size_t>(pair.right)] = 1;
            }
        }
        begin = end;
    }
    return next;
}

// The chains of a successor table: per chain its first and last item and its length, in the order of
// their first items.
struct Chain {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::int32_t count = 0;
};

std::vector<Chain> ChainsOf(const std::vector<std::int32_t>& next);

}  // namespace recognition

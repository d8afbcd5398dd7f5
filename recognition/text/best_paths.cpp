#include "recognition/text/best_paths.h"

#include <algorithm>

namespace recognition::best_paths_detail {

void KeepCheapest(std::vector<Entry>& offers, std::int32_t k, std::vector<std::int64_t>& scratch) {
    const auto keep = static_cast<std::size_t>(k);
    if (offers.size() > keep) {
        // The k-th smallest cost, then every offer below it and as many at it as there is room, in order.
        scratch.resize(offers.size());
        for (std::size_t i = 0; i < offers.size(); ++i) scratch[i] = offers[i].cost;
        std::nth_element(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(keep - 1), scratch.end());
        const std::int64_t limit = scratch[keep - 1];
        std::size_t below = 0;
        for (const Entry& o : offers) below += o.cost < limit;
        std::size_t atLimit = keep - below;
        std::size_t out = 0;
        for (std::size_t i = 0; i < offers.size(); ++i) {
            const bool take = offers[i].cost < limit || (offers[i].cost == limit && atLimit > 0);
            if (!take) continue;
            if (offers[i].cost == limit) --atLimit;
            offers[out++] = offers[i];
        }
        offers.resize(out);
    }
    std::stable_sort(offers.begin(), offers.end(), [](const Entry& x, const Entry& y) { return x.cost < y.cost; });
}

std::vector<BestPath> ReadPaths(const std::vector<std::vector<Entry>>& kept, std::int32_t n) {
    std::vector<BestPath> result;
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

}  // namespace recognition::best_paths_detail

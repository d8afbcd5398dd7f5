/*
 * Computes and reads back the cheapest paths of a span lattice. MergeOffers appends the entries of
 * one position by a k-way merge of runs that are already sorted, with settle keeping each run's
 * head current. ReadPaths then follows the back links from the entries of the last position. Both
 * work on the shared Kept, which refers to entries by index because appending may move the
 * storage.
 */
#include "recognition/text/best_paths.h"

#include <algorithm>

namespace recognition::best_paths_detail {

namespace {

// Moves the run to its next entry that may take another step and sets its head.
void settle(const Kept& kept, OfferRun& r, std::int32_t maxSteps) {
    while (r.next < r.end && kept.entries[r.next].steps >= maxSteps) ++r.next;
    r.head = kNoOffer;
    if (r.next >= r.end) return;
    const std::int64_t total = kept.entries[r.next].cost + r.spanCost;
    if (total >= kUnreachableCost)
        r.next = r.end;  // the rest of the run costs as much or more
    else
        r.head = total;
}

}  // namespace

void MergeOffers(Kept& kept, std::vector<OfferRun>& runs, std::int32_t k, std::int32_t maxSteps) {
    for (OfferRun& r : runs) settle(kept, r, maxSteps);
    for (std::int32_t taken = 0; taken < k; ++taken) {
        OfferRun* best = nullptr;
        std::int64_t bestTotal = kNoOffer;
        // The strict comparison leaves a tie with the earlier run: heads 7 and 7 take the offer of
        // the first run, and the second run waits for the next round.
        for (OfferRun& r : runs)
            if (r.head < bestTotal) {
                best = &r;
                bestTotal = r.head;
            }
        if (best == nullptr) break;
        const Entry& from = kept.entries[best->next];
        const auto previousEntry = static_cast<std::int32_t>(best->next - kept.start[static_cast<std::size_t>(best->position)]);
        // The new entry is complete before push_back can reallocate the vector and leave the
        // reference from dangling, so from must not be read after this line.
        kept.entries.push_back(Entry{bestTotal, from.steps + 1, best->position, previousEntry});
        ++best->next;
        settle(kept, *best, maxSteps);
    }
}

std::vector<BestPath> ReadPaths(const Kept& kept, std::int32_t n) {
    std::vector<BestPath> result;
    const std::size_t first = kept.start[static_cast<std::size_t>(n)];
    const std::size_t end = kept.start[static_cast<std::size_t>(n) + 1];
    result.reserve(end - first);
    for (std::size_t e = first; e < end; ++e) {
        BestPath path;
        path.cost = kept.entries[e].cost;
        std::size_t steps = 0;
        // The first walk only counts, so that the second can fill boundaries from the back. The
        // entry of position 0 has previousPosition -1, which ends both walks; a path of two spans
        // gives three boundaries.
        for (std::int32_t position = n, entry = static_cast<std::int32_t>(e - first); position >= 0;) {
            ++steps;
            const Entry& at = kept.entries[kept.start[static_cast<std::size_t>(position)] + static_cast<std::size_t>(entry)];
            position = at.previousPosition;
            entry = at.previousEntry;
        }
        path.boundaries.resize(steps);
        std::size_t i = steps;
        for (std::int32_t position = n, entry = static_cast<std::int32_t>(e - first); position >= 0;) {
            path.boundaries[--i] = position;
            const Entry& at = kept.entries[kept.start[static_cast<std::size_t>(position)] + static_cast<std::size_t>(entry)];
            position = at.previousPosition;
            entry = at.previousEntry;
        }
        result.push_back(std::move(path));
    }
    return result;
}

}  // namespace recognition::best_paths_detail

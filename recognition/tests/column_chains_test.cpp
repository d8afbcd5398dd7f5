/*
 * Checks the rules for linking items of neighbouring columns into chains, where the result holds
 * for each item the index of its follower or -1. One test builds random columns and compares
 * ChainNeighbourColumns with chains derived from the nearest-pair merger, a second runs small
 * hand-made cases, and a third checks how ChainsOf summarises a follower list. The first two share
 * ColumnItems, which holds the input and feeds both algorithms the same columns, keys, windows and
 * distances. Items are known throughout by their index in its parallel vectors.
 */
#include "recognition/page/column_chains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <utility>

#include "recognition/frame/recognition_context.h"
#include "recognition/page/nearest_merge.h"

namespace recognition {
namespace {

// Items of neighbouring columns with a distance per pair; keys ascend within a column.
struct ColumnItems {
    std::vector<std::int32_t> column;
    std::vector<std::int32_t> key;
    // Keyed by (left item, right item); the order matters, as a lookup with the two swapped finds
    // nothing.
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> pairDistance;  // missing pairs are far
    std::int32_t above = 5;  // window: keys from key - above to key + below
    std::int32_t below = 4;

    std::int32_t count() const { return static_cast<std::int32_t>(column.size()); }
    // Both ends belong to the window: key 10 gives 5 to 14.
    std::pair<std::int32_t, std::int32_t> window(std::int32_t p) const {
        return {key[static_cast<std::size_t>(p)] - above, key[static_cast<std::size_t>(p)] + below};
    }
    std::int32_t distance(std::int32_t p, std::int32_t q) const {
        const auto found = pairDistance.find({p, q});
        return found == pairDistance.end() ? kMergeNoDistance : found->second;
    }
    std::vector<std::int32_t> chain(std::int32_t threshold) const {
        return ChainNeighbourColumns(
            count(), [this](std::int32_t i) { return column[static_cast<std::size_t>(i)]; },
            [this](std::int32_t i) { return key[static_cast<std::size_t>(i)]; },
            [this](std::int32_t p) { return window(p); },
            [this](std::int32_t p, std::int32_t q) { return distance(p, q); }, threshold);
    }

    // The same chains found by the nearest-pair merger: a group is measured from its last item.
    std::vector<std::int32_t> mergerChains(std::int32_t threshold) const {
        RecognitionContext ctx;
        // Maps a group's first item to its last one. Each item starts as a group of its own, so it
        // is its own last item.
        std::vector<std::int32_t> last(static_cast<std::size_t>(count()));
        std::iota(last.begin(), last.end(), 0);
        StartMergeItems(ctx);
        for (std::int32_t i = 0; i < count(); ++i) AddMergeItem(ctx, i);
        // Group a is measured from its last item but b from its first, so b can only be appended
        // to a. After 0 and 2 join, group 0 continues from item 2.
        auto dist = [&](std::int32_t a, std::int32_t b) {
            const std::int32_t p = last[static_cast<std::size_t>(a)];
            if (column[static_cast<std::size_t>(b)] != column[static_cast<std::size_t>(p)] + 1) return kMergeNoDistance;
            return distance(p, b);
        };
        auto reference = [&](std::int32_t a) {
            return GridPoint{column[static_cast<std::size_t>(a)], key[static_cast<std::size_t>(a)]};
        };
        // The window follows the group's last item as the chain grows. The far edges are one past
        // the next column and one past the inclusive high key.
        auto searchWindow = [&](std::int32_t a) {
            const std::int32_t p = last[static_cast<std::size_t>(a)];
            const auto [low, high] = window(p);
            return GridRect{column[static_cast<std::size_t>(p)] + 1, low, column[static_cast<std::size_t>(p)] + 2, high + 1};
        };
        // Must run on every join, since dist and searchWindow read the new end of the chain from
        // here.
        auto join = [&](std::int32_t a, std::int32_t b) { last[static_cast<std::size_t>(a)] = last[static_cast<std::size_t>(b)]; };
        RunMergeSetup(ctx, 4, dist, reference, searchWindow, 4);
        RunMerge(ctx, dist, join, searchWindow, nullptr, threshold);
        std::vector<std::int32_t> next(static_cast<std::size_t>(count()), -1);
        // Consecutive members of a group become links, so members 0, 2, 4 give next[0] = 2 and
        // next[2] = 4. The groups are read before FreeMerge.
        ForEachGroup(ctx, [&](std::int32_t head) {
            const std::vector<std::int32_t> items = MergeGroupItems(ctx, head);
            for (std::size_t k = 0; k + 1 < items.size(); ++k) next[static_cast<std::size_t>(items[k])] = items[k + 1];
        });
        FreeMerge(ctx);
        return next;
    }
};

// Without equal distances the merger's order of joins is fixed, so both must give the same chains.
TEST(ColumnChains, SameChainsAsTheMergerWithoutTies) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        ColumnItems items;
        const std::int32_t columns = 3 + static_cast<std::int32_t>(random() % 30);
        for (std::int32_t x = 0; x < columns; ++x) {
            if (random() % 7 == 0) continue;  // an empty column breaks the chains
            std::int32_t k = static_cast<std::int32_t>(random() % 4);
            for (std::uint32_t n = random() % 9; n > 0; --n) {
                items.column.push_back(x);
                items.key.push_back(k);
                // A step of at least 1 keeps the keys strictly ascending within the column, as
                // ColumnItems requires.
                k += 1 + static_cast<std::int32_t>(random() % 5);
            }
        }
        // Distinct distances for the pairs of neighbouring columns, some of them at or above the threshold,
        // also for pairs outside the window (which must never join).
        std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
        for (std::int32_t p = 0; p < items.count(); ++p)
            for (std::int32_t q = 0; q < items.count(); ++q)
                if (items.column[static_cast<std::size_t>(q)] == items.column[static_cast<std::size_t>(p)] + 1)
                    pairs.emplace_back(p, q);
        // A shuffled run of 0 to n - 1 gives each pair its own distance, so no tie can arise.
        std::vector<std::int32_t> values(pairs.size());
        std::iota(values.begin(), values.end(), 0);
        std::shuffle(values.begin(), values.end(), random);
        for (std::size_t i = 0; i < pairs.size(); ++i) items.pairDistance[pairs[i]] = values[i];
        // With 30 pairs the threshold is 20, so the pairs with distances 20 to 29 must stay apart.
        const auto threshold = static_cast<std::int32_t>(pairs.size() * 2 / 3);
        ASSERT_EQ(items.chain(threshold), items.mergerChains(threshold)) << "seed " << seed;
    }
}

TEST(ColumnChains, JoinRules) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> column, key;
        // Each entry is a (left, right) item pair with its distance; pairs left out count as far.
        std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, std::int32_t>> distances;
        std::int32_t threshold;
        std::vector<std::int32_t> next;
    };
    // In the second case 1 and 2 join first at distance 0. Item 2 is then taken, so 0 passes over
    // it at distance 1 and takes 3 at distance 3, which is still below 4.
    const Case cases[] = {
        {"closest pair first", {0, 0, 1}, {10, 12, 11}, {{{0, 2}, 2}, {{1, 2}, 1}}, 4, {-1, 2, -1}},
        {"a right item joins one chain", {0, 0, 1, 1}, {10, 12, 11, 13}, {{{0, 2}, 1}, {{1, 2}, 0}, {{0, 3}, 3}}, 4,
         {3, 2, -1, -1}},
        {"equal distances: the earlier left", {0, 0, 1}, {10, 12, 11}, {{{0, 2}, 3}, {{1, 2}, 3}}, 4, {2, -1, -1}},
        {"equal distances: the earlier right", {0, 1, 1}, {10, 9, 11}, {{{0, 1}, 3}, {{0, 2}, 3}}, 4, {1, -1, -1}},
        {"the threshold is exclusive", {0, 1}, {10, 10}, {{{0, 1}, 4}}, 4, {-1, -1}},
        {"only the next column", {0, 2}, {10, 10}, {{{0, 1}, 0}}, 4, {-1, -1}},
        {"window edges are inclusive", {0, 1, 1}, {10, 5, 14}, {{{0, 1}, 1}}, 4, {1, -1, -1}},
        {"above the window", {0, 1}, {10, 4}, {{{0, 1}, 0}}, 4, {-1, -1}},
        {"below the window", {0, 1}, {10, 15}, {{{0, 1}, 0}}, 4, {-1, -1}},
        {"chains run on", {0, 1, 2, 3}, {10, 10, 10, 10}, {{{0, 1}, 0}, {{1, 2}, 0}, {{2, 3}, 0}}, 4, {1, 2, 3, -1}},
        {"no items", {}, {}, {}, 4, {}},
    };
    for (const Case& c : cases) {
        ColumnItems items;
        items.column = c.column;
        items.key = c.key;
        for (const auto& [pair, d] : c.distances) items.pairDistance[pair] = d;
        EXPECT_EQ(items.chain(c.threshold), c.next) << c.name;
    }
}

TEST(ColumnChains, ChainsInOrderOfTheirFirstItems) {
    // Items 0, 1 and 5 are nobody's follower, so they start the chains 0-2-4, 1 and 5-3. The last
    // one comes third because its first item is 5, although it also contains item 3.
    const std::vector<std::int32_t> next = {2, -1, 4, -1, -1, 3};
    const std::vector<Chain> chains = ChainsOf(next);
    ASSERT_EQ(chains.size(), 3u);
    EXPECT_EQ(chains[0].first, 0);
    EXPECT_EQ(chains[0].last, 4);
    EXPECT_EQ(chains[0].count, 3);
    EXPECT_EQ(chains[1].first, 1);
    EXPECT_EQ(chains[1].count, 1);
    EXPECT_EQ(chains[2].first, 5);
    EXPECT_EQ(chains[2].last, 3);
    EXPECT_EQ(chains[2].count, 2);
}

}  // namespace
}  // namespace recognition

/*
 * Checks the point grid, which files item numbers by cell and answers rectangle queries, and the
 * nearest-pair merger that works with windows over such points. The merger has a fixed sequence:
 * start, add items, set up with distance, reference and window functions, then run, as often as
 * needed with different thresholds. Items are known by number only; their positions and extents
 * live in the tests and are reached through callbacks, so the join callback has to keep them
 * current. Grid results are compared with a scan of the points, merge results with groups worked
 * out by hand or by union-find.
 */
#include "recognition/page/point_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>

#include "recognition/frame/recognition_context.h"
#include "recognition/page/nearest_merge.h"

namespace recognition {
namespace {

TEST(PointGrid, CellSizeFromHints) {
    struct Case {
        std::int32_t hint, extent, size;
    };
    // Sizes are powers of two. Only a hint above the extent is replaced, by half the extent
    // rounded up: 7 over 7 stays 7 and gives 8, while 8 over 7 becomes 4.
    const Case cases[] = {{1, 100, 1}, {2, 100, 2}, {3, 100, 4}, {5, 100, 4}, {6, 100, 4},  // (66 + 8) / 16 = 4
                          {12, 100, 8}, {16, 100, 16}, {30, 100, 32}, {200, 100, 64},        // 200 > 100: hint 50
                          {7, 7, 8}, {8, 7, 4}};                                              // 8 > 7: hint 4
    for (const Case& c : cases) EXPECT_EQ(GridCellSize(c.hint, c.extent), c.size) << c.hint << " over " << c.extent;
    EXPECT_THROW(GridCellSize(0, 10), RecognitionFailure);
}

class PointGridTest : public ::testing::Test {
protected:
    std::vector<GridPoint> points;
    std::unique_ptr<PointGrid> grid;
    RecognitionContext ctx;

    // Fill points first: each one present is filed here under its index.
    void build(std::int32_t hintA, std::int32_t hintB, std::int32_t width, std::int32_t height) {
        // The grid gets a callback and not the points, and GridInsert receives just an index. The
        // callback reads the fixture's vector at the time of the call, so points appended after
        // build() can be inserted too.
        CreatePointGrid(ctx, hintA, hintB, grid, [this](std::int32_t i) { return points[static_cast<std::size_t>(i)]; },
                        width, height);
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(points.size()); ++i) GridInsert(ctx, i, *grid);
    }
    std::vector<std::int32_t> query(GridRect r, std::int32_t size = 100) {
        std::vector<std::int32_t> buffer(static_cast<std::size_t>(size));
        // A result above size means that there were more hits than the buffer could take, so only
        // the first size entries are used.
        const std::int32_t n = GridQuery(*grid, r, buffer.data(), size);
        buffer.resize(static_cast<std::size_t>(std::min(n, size)));
        if (n > size) buffer.push_back(-1);  // marks "more than size"
        return buffer;
    }
};

TEST_F(PointGridTest, QueryOrderAndBounds) {
    points = {{1, 1}, {2, 2}, {9, 0}, {0, 9}, {5, 5}, {15, 15}};
    build(4, 4, 16, 16);  // 4 x 4 cells
    // Cell columns left to right, cells top to bottom, the newest first within a cell.
    EXPECT_EQ(query({0, 0, 16, 16}), (std::vector<std::int32_t>{1, 0, 3, 4, 2, 5}));
    EXPECT_EQ(query({1, 1, 3, 3}), (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(query({2, 2, 3, 3}), (std::vector<std::int32_t>{1}));  // end exclusive, start inclusive
    EXPECT_EQ(query({-50, -50, 2, 2}), (std::vector<std::int32_t>{0}));  // clipped
    EXPECT_TRUE(query({3, 3, 3, 9}).empty());                            // empty rectangle
    // Clipping has limits. A rectangle that starts before -1000 or ends more than 2500 past the
    // width or 1000 past the height finds nothing, even where it covers the points.
    EXPECT_TRUE(query({-1001, 0, 16, 16}).empty());                      // starts too far left
    EXPECT_TRUE(query({0, -1001, 16, 16}).empty());
    EXPECT_TRUE(query({0, 0, 16 + 2501, 16}).empty());                   // ends too far right
    EXPECT_EQ(query({0, 0, 16 + 2500, 16 + 1000}).size(), 6u);
    EXPECT_TRUE(query({0, 0, 16, 16 + 1001}).empty());
    // Six points match but three fit: the first three in query order are kept and the helper adds
    // its -1.
    EXPECT_EQ(query({0, 0, 16, 16}, 3), (std::vector<std::int32_t>{1, 0, 3, -1}));

    GridRemove(*grid, 0);
    EXPECT_EQ(query({0, 0, 4, 4}), (std::vector<std::int32_t>{1}));
    points.push_back({16, 0});
    // The grid covers x = 0 to 15, so a point at x = 16 is refused on insertion, unlike a query,
    // which is clipped.
    EXPECT_THROW(GridInsert(ctx, 6, *grid), RecognitionFailure);
    EXPECT_THROW(CreatePointGrid(ctx, 1, 1, grid, [](std::int32_t) { return GridPoint{}; }, 5, 5), RecognitionFailure);
}

TEST_F(PointGridTest, QueriesMatchAScanOfAllPoints) {
    // A fixed seed and plain remainders give the same points and rectangles on each run, since the
    // standard defines the sequence of mt19937.
    std::mt19937 random(5);
    for (std::int32_t i = 0; i < 500; ++i)
        points.push_back({static_cast<std::int32_t>(random() % 300), static_cast<std::int32_t>(random() % 120)});
    build(5, 13, 300, 120);
    for (int q = 0; q < 200; ++q) {
        const std::int32_t x0 = static_cast<std::int32_t>(random() % 400) - 50;
        const std::int32_t y0 = static_cast<std::int32_t>(random() % 200) - 50;
        // Width and height can be 0 and the start can lie up to 50 outside, so empty and
        // overhanging rectangles occur. The ends stay far below the limits beyond which a query
        // finds nothing.
        const GridRect r{x0, y0, x0 + static_cast<std::int32_t>(random() % 150), y0 + static_cast<std::int32_t>(random() % 80)};
        std::vector<std::int32_t> expected;
        for (std::int32_t i = 0; i < 500; ++i) {
            const GridPoint p = points[static_cast<std::size_t>(i)];
            if (p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1) expected.push_back(i);
        }
        auto found = query(r, 1000);
        // The grid answers in cell order, the scan in index order.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << r.x0 << "," << r.y0 << " - " << r.x1 << "," << r.y1;
    }
}

TEST_F(PointGridTest, GrowsPastItsFirstCapacity) {
    // Each y takes 250 consecutive items and x repeats after 100, so several items share a point
    // and have to be kept apart.
    for (std::int32_t i = 0; i < 25000; ++i) points.push_back({i % 100, i / 250});
    build(8, 8, 100, 100);
    EXPECT_EQ(query({0, 0, 100, 100}, 30000).size(), 25000u);
    EXPECT_EQ(query({10, 10, 11, 11}).size(), 3u);  // x = 10 at y = 10: i = 2510, 2610, 2710
}

TEST_F(PointGridTest, RemovedEntriesAreReusedInFilingOrder) {
    points = {{1, 1}, {2, 2}, {3, 3}, {1, 2}};
    build(4, 4, 16, 16);  // one cell holds them all
    GridRemove(*grid, 1);
    GridRemove(*grid, 3);
    GridRemove(*grid, 3);  // not filed any more: nothing happens
    const std::size_t entries = grid->entries.size();
    points.push_back({2, 1});
    GridInsert(ctx, 4, *grid);
    GridInsert(ctx, 1, *grid);
    EXPECT_EQ(grid->entries.size(), entries);  // both took removed entries
    // After the removals the cell holds 2, 0. Items are put in front as they are filed, 4 and then
    // 1, so item 1 does not return to its old place.
    EXPECT_EQ(query({0, 0, 4, 4}), (std::vector<std::int32_t>{1, 4, 2, 0}));  // the newest first
    EXPECT_EQ(query({2, 0, 3, 4}), (std::vector<std::int32_t>{1, 4}));
    points.push_back({15, 15});
    GridInsert(ctx, 5, *grid);
    // Exactly two entries were free, so the third insertion has to add one. Had the repeated
    // removal of 3 freed its entry twice, this count would stay the same.
    EXPECT_EQ(grid->entries.size(), entries + 1);
    EXPECT_EQ(query({0, 0, 16, 16}), (std::vector<std::int32_t>{1, 4, 2, 0, 5}));
}

// Items on a line; the distance is the gap between their x (groups keep the extent of their members).
struct LineItems {
    std::vector<std::int32_t> lo, hi;
    std::int32_t window = 1000;

    std::int32_t distance(std::int32_t a, std::int32_t b) const {
        const std::size_t i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
        // Overlapping or touching extents would give a negative or zero gap; the 0 keeps the
        // distance from going below zero.
        return std::max({lo[j] - hi[i], lo[i] - hi[j], 0});
    }
    GridPoint reference(std::int32_t a) const { return {lo[static_cast<std::size_t>(a)], 0}; }
    GridRect windowOf(std::int32_t a) const {
        // The end of a GridRect is exclusive, hence the + 1: a reference point exactly window to
        // the right of hi is still found. One row is enough because the points have y = 0.
        return {lo[static_cast<std::size_t>(a)] - window, 0, hi[static_cast<std::size_t>(a)] + window + 1, 1};
    }
    // Group a survives and takes over the extent of b. The entry of b is left as it is, because b
    // no longer heads a group.
    void join(std::int32_t a, std::int32_t b) {
        const std::size_t i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
        lo[i] = std::min(lo[i], lo[j]);
        hi[i] = std::max(hi[i], hi[j]);
    }
};

// Runs the merger over LineItems. The callbacks hold this, so an object must stay where it was
// built while its merge is in use.
struct MergeRun {
    RecognitionContext ctx;
    LineItems items;

    explicit MergeRun(std::vector<std::int32_t> xs, std::int32_t window = 1000) {
        items.lo = xs;
        items.hi = xs;
        items.window = window;
        // The order matters: the items have to be added before the setup, which looks for each
        // one's nearest candidate.
        StartMergeItems(ctx);
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(xs.size()); ++i) AddMergeItem(ctx, i);
        RunMergeSetup(ctx, 4, distanceFn(), [this](std::int32_t a) { return items.reference(a); }, windowFn(), 4);
    }
    MergeDistanceFunction distanceFn() {
        return [this](std::int32_t a, std::int32_t b) { return items.distance(a, b); };
    }
    MergeWindowFunction windowFn() {
        return [this](std::int32_t a) { return items.windowOf(a); };
    }
    // Can be called again with a higher threshold, and it continues from the groups already
    // formed. It returns the smallest candidate distance left, or kMergeNoDistance when no
    // candidate remains.
    std::int32_t run(std::int32_t threshold, MergeOrderFunction order = {}) {
        return RunMerge(ctx, distanceFn(), [this](std::int32_t a, std::int32_t b) { items.join(a, b); }, windowFn(),
                        order, threshold);
    }
    std::vector<std::vector<std::int32_t>> groups() {
        std::vector<std::vector<std::int32_t>> out;
        ForEachGroup(ctx, [&](std::int32_t head) { out.push_back(MergeGroupItems(ctx, head)); });
        return out;
    }
    std::vector<std::vector<std::int32_t>> sortedGroups() {
        auto out = groups();
        for (auto& g : out) std::sort(g.begin(), g.end());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(NearestMerge, SingleItemStaysAlone) {
    MergeRun m({7});
    EXPECT_EQ(m.run(1000000), kMergeNoDistance);
    EXPECT_EQ(CountGroups(m.ctx), 1);
}

TEST(NearestMerge, ItemsBeyondTheWindowNeverMerge) {
    MergeRun m({10, 100}, 20);
    EXPECT_EQ(m.run(kMergeNoDistance), kMergeNoDistance);
    EXPECT_EQ(CountGroups(m.ctx), 2);
}

TEST(NearestMerge, ThresholdIsExclusive) {
    MergeRun m({10, 15, 40});
    EXPECT_EQ(m.run(5), 5);  // the closest pair is exactly at the threshold: not merged
    EXPECT_EQ(CountGroups(m.ctx), 3);
    // Joining 10 and 15 leaves an extent of 10..15, so the remaining distance is 40 - 15 = 25.
    EXPECT_EQ(m.run(6), 25);
    EXPECT_EQ(m.sortedGroups(), (std::vector<std::vector<std::int32_t>>{{0, 1}, {2}}));
    EXPECT_EQ(m.run(26), kMergeNoDistance);
    EXPECT_EQ(m.sortedGroups(), (std::vector<std::vector<std::int32_t>>{{0, 1, 2}}));
}

TEST(NearestMerge, NewestEqualKeyWins) {
    // Three items at equal distances in a row: node 2 entered the heap last with key 10, so (2, 1) is
    // the first pair joined.
    MergeRun m({0, 10, 20});
    std::vector<std::pair<std::int32_t, std::int32_t>> joins;
    // Calls RunMerge directly, because the join callback also records the pairs. It still has to
    // update the items: the second join relies on the extent 10..20, which lies 10 from item 0 and
    // below the threshold of 11.
    RunMerge(m.ctx, m.distanceFn(), [&](std::int32_t a, std::int32_t b) { joins.emplace_back(a, b); m.items.join(a, b); },
             m.windowFn(), {}, 11);
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_EQ(joins[0], std::make_pair(2, 1));
    EXPECT_EQ(CountGroups(m.ctx), 1);
    EXPECT_THROW(StartMergeItems(m.ctx), RecognitionFailure);  // one merger at a time
}

// Groups of items with distances from a table (the smallest over the members), looking right only.
struct TableMerge {
    RecognitionContext ctx;
    std::vector<std::int32_t> x = {0, 20, 10, 30};  // A, B, C, D
    // Copies x, so x has to stay declared before it.
    std::vector<std::int32_t> lo = x;
    std::vector<std::int32_t> group = {0, 1, 2, 3};
    std::int32_t table(std::int32_t i, std::int32_t j) const {
        const std::pair<std::int32_t, std::int32_t> pair = std::minmax(i, j);
        if (pair == std::make_pair(0, 1)) return 1;  // A-B
        if (pair == std::make_pair(2, 3)) return 2;  // C-D
        if (pair == std::make_pair(1, 2)) return 3;  // B-C
        return 9;
    }
    // a and b are group heads. An item counts for the group that its entry in group names, so
    // after a join the members of b are measured as part of a.
    std::int32_t distance(std::int32_t a, std::int32_t b) const {
        std::int32_t best = kMergeNoDistance;
        for (std::int32_t i = 0; i < 4; ++i)
            for (std::int32_t j = 0; j < 4; ++j)
                if (group[static_cast<std::size_t>(i)] == a && group[static_cast<std::size_t>(j)] == b)
                    best = std::min(best, table(i, j));
        return best;
    }
};

TEST(NearestMerge, OrderKeepsGroupsSorted) {
    TableMerge t;
    StartMergeItems(t.ctx);
    for (std::int32_t i = 0; i < 4; ++i) AddMergeItem(t.ctx, i);
    const MergeDistanceFunction distance = [&](std::int32_t a, std::int32_t b) { return t.distance(a, b); };
    const MergeWindowFunction right = [&](std::int32_t a) {
        // Starts one past the group's own left edge, so it sees neither itself nor anything to its
        // left. A candidate then begins after the group, which the order function requires.
        return GridRect{t.lo[static_cast<std::size_t>(a)] + 1, 0, 100, 1};
    };
    RunMergeSetup(t.ctx, 2, distance, [&](std::int32_t a) { return GridPoint{t.lo[static_cast<std::size_t>(a)], 0}; },
                  right, 2);
    const MergeJoinFunction join = [&](std::int32_t a, std::int32_t b) {
        for (auto& g : t.group)
            if (g == b) g = a;
        t.lo[static_cast<std::size_t>(a)] = std::min(t.lo[static_cast<std::size_t>(a)], t.lo[static_cast<std::size_t>(b)]);
    };
    const MergeOrderFunction byX = [&](std::int32_t a, std::int32_t b) {
        return t.x[static_cast<std::size_t>(a)] - t.x[static_cast<std::size_t>(b)];
    };
    EXPECT_EQ(RunMerge(t.ctx, distance, join, right, byX, 100), kMergeNoDistance);
    std::vector<std::vector<std::int32_t>> groups;
    ForEachGroup(t.ctx, [&](std::int32_t head) { groups.push_back(MergeGroupItems(t.ctx, head)); });
    // A-B joins at 1, C-D at 2, then the two groups at 3 through B-C. Appending the second chain
    // would give A B C D, whose x values are 0, 20, 10, 30, so the chains have to be interleaved.
    EXPECT_EQ(groups, (std::vector<std::vector<std::int32_t>>{{0, 2, 1, 3}}));  // A C B D: sorted by x
}

TEST(NearestMerge, OrderRefusesChainsOutOfOrder) {
    // Two items; node 1 (x = 10) pops first and its candidate starts before it.
    MergeRun m({0, 10});
    // Negative when a comes first. Only items 0 and 1 exist, at x = 0 and 10.
    const MergeOrderFunction byX = [&](std::int32_t a, std::int32_t b) { return (a == 0 ? 0 : 10) - (b == 0 ? 0 : 10); };
    EXPECT_THROW(m.run(100, byX), RecognitionFailure);
}

TEST(NearestMerge, RecomputeWithAWiderWindow) {
    MergeRun m({0, 30, 60}, 10);
    EXPECT_EQ(m.run(kMergeNoDistance), kMergeNoDistance);
    EXPECT_EQ(CountGroups(m.ctx), 3);
    m.items.window = 100;
    // The stored candidates were found with the window of 10 and show no neighbours. Widening the
    // window changes nothing until they are searched again.
    RecomputeCandidates(m.ctx, m.distanceFn(), m.windowFn());
    EXPECT_EQ(m.run(31), kMergeNoDistance);
    EXPECT_EQ(m.sortedGroups(), (std::vector<std::vector<std::int32_t>>{{0, 1, 2}}));
}

// With single-linkage distances and a window over the whole page, merging below a threshold must end in
// the connected components of the pairs closer than the threshold, whatever order the heap takes.
TEST(NearestMerge, EndsInTheComponentsOfClosePairs) {
    std::mt19937 random(3);
    for (int round = 0; round < 20; ++round) {
        const std::int32_t n = 300;
        const std::int32_t threshold = 3 + round;
        std::vector<GridPoint> pts(static_cast<std::size_t>(n));
        for (GridPoint& p : pts) p = {static_cast<std::int32_t>(random() % 200), static_cast<std::int32_t>(random() % 150)};
        const auto gap = [&](std::int32_t i, std::int32_t j) {
            const GridPoint a = pts[static_cast<std::size_t>(i)], b = pts[static_cast<std::size_t>(j)];
            return std::abs(a.x - b.x) + std::abs(a.y - b.y);
        };

        // Expected: union-find over the close pairs.
        std::vector<std::int32_t> parent(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) parent[static_cast<std::size_t>(i)] = i;
        const std::function<std::int32_t(std::int32_t)> find = [&](std::int32_t i) {
            while (parent[static_cast<std::size_t>(i)] != i) i = parent[static_cast<std::size_t>(i)];
            return i;
        };
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = i + 1; j < n; ++j)
                if (gap(i, j) < threshold) parent[static_cast<std::size_t>(find(i))] = find(j);
        std::map<std::int32_t, std::vector<std::int32_t>> components;
        for (std::int32_t i = 0; i < n; ++i) components[find(i)].push_back(i);
        std::vector<std::vector<std::int32_t>> expected;
        for (auto& [root, items] : components) expected.push_back(items);
        std::sort(expected.begin(), expected.end());

        RecognitionContext ctx;
        std::vector<std::vector<std::int32_t>> members(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) members[static_cast<std::size_t>(i)] = {i};
        StartMergeItems(ctx);
        for (std::int32_t i = 0; i < n; ++i) AddMergeItem(ctx, i);
        const MergeDistanceFunction distance = [&](std::int32_t a, std::int32_t b) {
            std::int32_t best = kMergeNoDistance;
            // Single linkage: the closest pair of members decides. A group emptied by a join has
            // no members and yields kMergeNoDistance.
            for (std::int32_t i : members[static_cast<std::size_t>(a)])
                for (std::int32_t j : members[static_cast<std::size_t>(b)]) best = std::min(best, gap(i, j));
            return best;
        };
        // Covers the full range of the random points. With 300 items a search also stays below the
        // cut at 3000 hits, so no close pair is overlooked.
        const MergeWindowFunction everywhere = [](std::int32_t) { return GridRect{0, 0, 200, 150}; };
        RunMergeSetup(ctx, 8, distance,
                      [&](std::int32_t a) { return pts[static_cast<std::size_t>(members[static_cast<std::size_t>(a)][0])]; },
                      everywhere, 8);
        const MergeJoinFunction join = [&](std::int32_t a, std::int32_t b) {
            auto& to = members[static_cast<std::size_t>(a)];
            auto& from = members[static_cast<std::size_t>(b)];
            // Appending keeps members[a][0] equal to a, so the reference point of a surviving
            // group does not move.
            to.insert(to.end(), from.begin(), from.end());
            from.clear();
        };
        // What is left must not be closer than the threshold; otherwise the run stopped too early.
        EXPECT_GE(RunMerge(ctx, distance, join, everywhere, {}, threshold), threshold);
        std::vector<std::vector<std::int32_t>> groups;
        ForEachGroup(ctx, [&](std::int32_t head) {
            auto items = MergeGroupItems(ctx, head);
            std::sort(items.begin(), items.end());
            groups.push_back(items);
        });
        std::sort(groups.begin(), groups.end());
        EXPECT_EQ(groups, expected) << "round " << round;
        EXPECT_EQ(CountGroups(ctx), static_cast<std::int32_t>(expected.size()));
    }
}

TEST(NearestMerge, KeepGroupsDropsAndCounts) {
    MergeRun m({0, 3, 50, 53, 100});
    // The groups are 0..3, 50..53 and 100, and both remaining gaps are 47: 50 - 3 and 100 - 53.
    EXPECT_EQ(m.run(10), 47);
    EXPECT_EQ(CountGroups(m.ctx), 3);
    // The head's extent covers its whole group, so testing hi of the head is enough to drop the
    // group of item 100.
    KeepGroups(m.ctx, [&](std::int32_t head) { return m.items.hi[static_cast<std::size_t>(head)] != 100; });
    EXPECT_EQ(CountGroups(m.ctx), 2);
    EXPECT_EQ(m.run(kMergeNoDistance), kMergeNoDistance);
    EXPECT_EQ(m.groups().size(), 1u);
    FreeMerge(m.ctx);
    EXPECT_EQ(m.ctx.merge, nullptr);
    EXPECT_THROW(CountGroups(m.ctx), RecognitionFailure);
}

TEST(NearestMerge, QueryHitsAreCutAt3000) {
    // 3500 items on one point and one item a little away: a search sees only the first 3000 hits in query
    // order, the most recently filed first.
    RecognitionContext ctx;
    std::vector<GridPoint> pts(3501, GridPoint{0, 0});
    pts[3500] = {5, 0};
    StartMergeItems(ctx);
    for (std::int32_t i = 0; i < 3501; ++i) AddMergeItem(ctx, i);
    std::vector<std::int32_t> seen;
    const MergeDistanceFunction distance = [&](std::int32_t a, std::int32_t b) {
        // Records only the searches made from the item that lies apart.
        if (a == 3500) seen.push_back(b);
        return 10;
    };
    // With cells of size 1 the column x = 0 is read in full before x = 5. Item 3500 was filed
    // last, and in a shared cell it would come first and change the hits seen.
    RunMergeSetup(ctx, 1, distance, [&](std::int32_t a) { return pts[static_cast<std::size_t>(a)]; },
                  [](std::int32_t) { return GridRect{0, 0, 8, 1}; }, 1);
    ASSERT_EQ(seen.size(), 3000u);
    EXPECT_EQ(seen.front(), 3499);
    // 3000 hits counted down from 3499 end at 500.
    EXPECT_EQ(seen.back(), 500);
    // The distances are all 10, so the first hit stays the nearest; an equal one later does not
    // replace it.
    EXPECT_EQ(ctx.merge->MergeCandidate[3500].nearest, 3499);
}

}  // namespace
}  // namespace recognition

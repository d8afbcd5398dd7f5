// Greedy nearest-pair merging: repeatedly joins the two closest groups until the closest pair is at least
// a threshold apart. One merger is active at a time; its state lives in the recognition context.
//
// Lifecycle: StartMergeItems, AddMergeItem for each item, RunMergeSetup, RunMerge (one or more times, with
// RecomputeCandidates, KeepGroups, ForEachGroup and CountGroups in between), then FreeMerge. Groups are
// named by their head node; node n is the n-th item added. Callbacks receive head nodes.
//
// RunMergeSetup, RunMerge and RecomputeCandidates are templates over their callbacks so that the distance
// and window of a stage inline into the search loop; the std::function overloads serve callers that hold
// their callbacks as values (or pass an empty order as {}).
//
// A distance callback of the templates may take a third argument, the smallest distance found so far in
// the current search (the largest integer before the first): it may then return any value not below that
// bound as soon as it knows its distance is not below it. A search keeps the first of equal distances, so
// such a candidate could not have been chosen, and nearest groups and their distances stay the same. A
// distance object may also offer lowerBound(a, c), never above its distance (the largest integer only when
// the distance is that too): the search then looks at the candidates in order of their bounds and stops
// where no later one can be nearer, with the same outcome.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "recognition/page/point_grid.h"

namespace recognition {

struct RecognitionContext;

using MergeDistanceFunction = std::function<std::int32_t(std::int32_t a, std::int32_t b)>;  // smaller is closer
using MergeReferenceFunction = std::function<GridPoint(std::int32_t head)>;
using MergeWindowFunction = std::function<GridRect(std::int32_t head)>;
using MergeJoinFunction = std::function<void(std::int32_t a, std::int32_t b)>;  // b's data into a's item
// Negative when item a comes before item b, 0 when equal, positive after.
using MergeOrderFunction = std::function<int(std::int32_t itemA, std::int32_t itemB)>;

inline constexpr std::int32_t kMergeNoDistance = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kMergeQueryLimit = 3000;  // grid hits considered per search

struct MergeState {
    std::vector<std::int32_t> MergeItems;  // collected before the setup
    bool itemsCollected = false;

    struct Node {
        std::int32_t item = -1;
        std::int32_t next = -1;  // next node of the group, -1 at the end
        std::int32_t last = -1;  // the group's last node; -1 once the node is no longer a head
    };
    std::vector<Node> MergeNodes;
    std::int32_t MergeLiveCount = 0;

    struct Candidate {
        std::int32_t nearest = -1;
        std::int32_t distance = kMergeNoDistance;
    };
    std::vector<Candidate> MergeCandidate;
    std::vector<std::int32_t> heapPosition;  // per node its position in the heap, -1 when not in it

    // Per node the nodes that had it as their nearest: singly linked lists in one pool, in no particular
    // order (they are sorted when read). Cleared lists go to the free list whole.
    struct DependantLink {
        std::int32_t node;
        std::int32_t next;
    };
    std::vector<std::int32_t> dependantsFirst;  // per node, -1 when empty
    std::vector<std::int32_t> dependantsLast;
    std::vector<DependantLink> dependantLinks;
    std::int32_t freeLink = -1;

    // Min-heap on the candidate distance, positions 1..top; 0 is the sentinel. The key is kept beside the
    // node so that sifting reads one array.
    struct HeapEntry {
        std::int32_t key;
        std::int32_t node;
    };
    std::vector<HeapEntry> MergeHeap;
    std::vector<std::int32_t> MergeQueryBuffer;
    // Per candidate of a search with lower bounds: the bound in the high half, its index in the query buffer
    // in the low half; reused by every search.
    std::vector<std::uint64_t> boundOrder;
    std::vector<std::int32_t> collected;  // dependants to search again after a join, reused
    std::unique_ptr<PointGrid> MergeGrid;
    MergeReferenceFunction reference;
};

void StartMergeItems(RecognitionContext& ctx);
void AddMergeItem(RecognitionContext& ctx, std::int32_t item);

// Merges pairs until the closest distance is at least threshold; returns the closest remaining distance
// (kMergeNoDistance when no pair is left).
template <typename Distance, typename Reference, typename Window>
void RunMergeSetup(RecognitionContext& ctx, std::int32_t cellHint, const Distance& distance, Reference&& reference,
                   const Window& searchWindow, std::int32_t cellHint2);
template <typename Distance, typename Join, typename Window, typename Order>
std::int32_t RunMerge(RecognitionContext& ctx, const Distance& distance, const Join& join, const Window& searchWindow,
                      const Order& order, std::int32_t threshold);
// Recomputes every live node's candidate with the given window and distance.
template <typename Distance, typename Window>
void RecomputeCandidates(RecognitionContext& ctx, const Distance& distance, const Window& searchWindow);

void RunMergeSetup(RecognitionContext& ctx, std::int32_t cellHint, MergeDistanceFunction distance,
                   MergeReferenceFunction reference, MergeWindowFunction searchWindow, std::int32_t cellHint2);
std::int32_t RunMerge(RecognitionContext& ctx, const MergeDistanceFunction& distance, const MergeJoinFunction& join,
                      const MergeWindowFunction& searchWindow, const MergeOrderFunction& order, std::int32_t threshold);
void RecomputeCandidates(RecognitionContext& ctx, const MergeDistanceFunction& distance,
                         const MergeWindowFunction& searchWindow);

void ForEachGroup(RecognitionContext& ctx, const std::function<void(std::int32_t head)>& visit);
std::int32_t CountGroups(RecognitionContext& ctx);
// Drops each live group for which test returns false.
void KeepGroups(RecognitionContext& ctx, const std::function<bool(std::int32_t head)>& test);
// The items of a group, in chain order.
std::vector<std::int32_t> MergeGroupItems(const RecognitionContext& ctx, std::int32_t head);
std::int32_t MergeNodeItem(const RecognitionContext& ctx, std::int32_t node);
void FreeMerge(RecognitionContext& ctx);

// ---- implementation of the templates ------------------------------------------------------------------

namespace merge_detail {

MergeState& runningMerge(RecognitionContext& ctx);
// Builds the nodes, the grid and the heap; the candidates are computed by the caller.
void setupNodes(RecognitionContext& ctx, MergeState& m, std::int32_t cellHint, MergeReferenceFunction reference,
                std::int32_t cellHint2);
void checkRun(bool ok, const char* what);
// Files a as a dependant of nearest and puts a into the heap or moves it there after its key changed.
void recordCandidate(RecognitionContext& ctx, MergeState& m, std::int32_t a, std::int32_t nearest, std::int32_t best);
void heapRemove(MergeState& m, std::int32_t node);
void clearCandidate(MergeState& m, std::int32_t node);
void clearAllDependants(MergeState& m);
// Fills m.collected with the dependants of a and of b, sorted, without repeats.
void collectDependants(MergeState& m, std::int32_t a, std::int32_t b);
void appendChain(MergeState& m, std::int32_t a, std::int32_t b);
void checkChainOrder(bool inOrder);

template <typename F>
struct IsStdFunction : std::false_type {};
template <typename R, typename... A>
struct IsStdFunction<std::function<R(A...)>> : std::true_type {};

// Whether a callback is given: nullptr and empty std::functions are not.
template <typename F>
bool present(const F& f) {
    if constexpr (std::is_same_v<F, std::nullptr_t>)
        return false;
    else if constexpr (IsStdFunction<F>::value)
        return static_cast<bool>(f);
    else
        return true;
}

// distance(a, c), or distance(a, c, best) when the callback takes the smallest distance found so far.
template <typename Distance>
std::int32_t distanceBelow(const Distance& distance, std::int32_t a, std::int32_t c, std::int32_t best) {
    if constexpr (std::is_invocable_r_v<std::int32_t, const Distance&, std::int32_t, std::int32_t, std::int32_t>)
        return distance(a, c, best);
    else
        return distance(a, c);
}

// The nearest other group of a within its window; the first in query order wins on equal distances.
template <typename Distance, typename Window>
void findNearest(MergeState& m, std::int32_t a, const Distance& distance, const Window& searchWindow,
                 std::int32_t& nearest, std::int32_t& best) {
    std::int32_t hits = GridQuery(*m.MergeGrid, searchWindow(a), m.MergeQueryBuffer.data(), kMergeQueryLimit);
    if (hits > kMergeQueryLimit) hits = kMergeQueryLimit;
    nearest = -1;
    best = kMergeNoDistance;
    const std::int32_t* found = m.MergeQueryBuffer.data();
    if constexpr (requires { distance.lowerBound(a, a); }) {
        // Candidates in order of a lower bound of their distance: once the bound passes the best distance
        // found, no later candidate can be nearer. Equal distances still go to the first in query order.
        // Candidates whose bound is the largest integer are that far: they are only chosen when every
        // candidate is, and then the first in query order.
        // Keys: the bound (made unsigned in order) above the query index, so that they sort by bound, then
        // by index.
        auto& order = m.boundOrder;
        if (order.size() < static_cast<std::size_t>(hits)) order.resize(static_cast<std::size_t>(hits));
        std::int32_t firstHit = -1;
        std::size_t count = 0;
        for (std::int32_t i = 0; i < hits; ++i) {
            if (found[i] == a) continue;
            if (firstHit < 0) firstHit = i;
            const std::int32_t bound = distance.lowerBound(a, found[i]);
            order[count] = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(bound) ^ 0x80000000u) << 32) |
                           static_cast<std::uint32_t>(i);
            count += bound < kMergeNoDistance ? 1 : 0;
        }
        // Most searches end after a few candidates: the first few are picked by minimum, the rest sorted
        // only when the search gets that far.
        constexpr std::size_t kPicked = 4;
        std::int32_t bestIndex = -1;
        for (std::size_t k = 0; k < count; ++k) {
            if (k < kPicked) {
                std::size_t at = k;
                for (std::size_t j = k + 1; j < count; ++j) at = order[j] < order[at] ? j : at;
                std::swap(order[k], order[at]);
            } else if (k == kPicked) {
                std::sort(order.begin() + static_cast<std::ptrdiff_t>(k), order.begin() + static_cast<std::ptrdiff_t>(count));
            }
            const auto eBound = static_cast<std::int32_t>(static_cast<std::uint32_t>(order[k] >> 32) ^ 0x80000000u);
            const auto eIndex = static_cast<std::int32_t>(order[k] & 0xFFFFFFFFu);
            if (nearest >= 0 && (eBound > best || (eBound == best && eIndex > bestIndex))) break;
            const std::int32_t c = found[eIndex];
            // A candidate before the best in query order also wins with an equal distance.
            const bool earlier = nearest >= 0 && eIndex < bestIndex;
            const std::int32_t limit = earlier && best < kMergeNoDistance ? best + 1 : best;
            const std::int32_t d = distanceBelow(distance, a, c, limit);
            if (nearest < 0 || d < best || (d == best && earlier)) {
                nearest = c;
                best = d;
                bestIndex = eIndex;
            }
        }
        if (best == kMergeNoDistance && firstHit >= 0) nearest = found[firstHit];
        return;
    }
    for (std::int32_t i = 0; i < hits; ++i) {
        const std::int32_t c = found[i];
        if (c == a) continue;
        const std::int32_t d = distanceBelow(distance, a, c, best);
        if (nearest < 0 || d < best) {
            nearest = c;
            best = d;
        }
    }
}

template <typename Distance, typename Window>
void computeCandidate(RecognitionContext& ctx, MergeState& m, std::int32_t a, const Distance& distance,
                      const Window& searchWindow) {
    std::int32_t nearest;
    std::int32_t best;
    findNearest(m, a, distance, searchWindow, nearest, best);
    recordCandidate(ctx, m, a, nearest, best);
}

// Joins b's chain into a's: appended, or merged in order (a stays first, on equal items a's chain first).
template <typename Order>
void joinChains(MergeState& m, std::int32_t a, std::int32_t b, const Order& order) {
    if (!present(order)) {
        appendChain(m, a, b);
        return;
    }
    if constexpr (!std::is_same_v<Order, std::nullptr_t>) {
        auto& nodes = m.MergeNodes;
        auto node = [&](std::int32_t i) -> MergeState::Node& { return nodes[static_cast<std::size_t>(i)]; };
        checkChainOrder(order(node(a).item, node(b).item) <= 0);
        const std::int32_t lastA = node(a).last;
        const std::int32_t lastB = node(b).last;
        std::int32_t tail = a;
        std::int32_t p = node(a).next;
        std::int32_t q = b;
        while (p >= 0 && q >= 0) {
            if (order(node(q).item, node(p).item) < 0) {
                node(tail).next = q;
                tail = q;
                q = node(q).next;
            } else {
                node(tail).next = p;
                tail = p;
                p = node(p).next;
            }
        }
        // The chain that is left over holds the later of the two last nodes.
        node(tail).next = p >= 0 ? p : q;
        node(a).last = p >= 0 ? lastA : lastB;
    }
}

}  // namespace merge_detail

template <typename Distance, typename Reference, typename Window>
void RunMergeSetup(RecognitionContext& ctx, std::int32_t cellHint, const Distance& distance, Reference&& reference,
                   const Window& searchWindow, std::int32_t cellHint2) {
    MergeState& m = merge_detail::runningMerge(ctx);
    merge_detail::checkRun(merge_detail::present(distance) && merge_detail::present(reference) &&
                               merge_detail::present(searchWindow) && cellHint > 0 && cellHint2 > 0,
                           "bad merge setup");
    merge_detail::setupNodes(ctx, m, cellHint, MergeReferenceFunction(std::forward<Reference>(reference)), cellHint2);
    const auto count = static_cast<std::int32_t>(m.MergeNodes.size());
    for (std::int32_t i = 0; i < count; ++i) merge_detail::computeCandidate(ctx, m, i, distance, searchWindow);
}

template <typename Distance, typename Join, typename Window, typename Order>
std::int32_t RunMerge(RecognitionContext& ctx, const Distance& distance, const Join& join, const Window& searchWindow,
                      const Order& order, std::int32_t threshold) {
    using namespace merge_detail;
    MergeState& m = runningMerge(ctx);
    checkRun(m.itemsCollected && present(distance) && present(join) && present(searchWindow),
             "merge run without setup");
    auto cand = [&m](std::int32_t node) -> MergeState::Candidate& {
        return m.MergeCandidate[static_cast<std::size_t>(node)];
    };
    auto isHead = [&m](std::int32_t node) { return m.MergeNodes[static_cast<std::size_t>(node)].last >= 0; };
    for (;;) {
        if (m.MergeHeap.size() <= 1) return kMergeNoDistance;
        const std::int32_t a = m.MergeHeap[1].node;
        const std::int32_t topKey = m.MergeHeap[1].key;
        if (topKey >= threshold) return topKey;

        heapRemove(m, a);
        const std::int32_t b = cand(a).nearest;
        checkRun(b >= 0, "merge candidate is not a group");
        if (!isHead(b)) {
            // The candidate was dropped by KeepGroups since it was found: look again.
            computeCandidate(ctx, m, a, distance, searchWindow);
            continue;
        }
        collectDependants(m, a, b);
        clearCandidate(m, a);

        GridRemove(*m.MergeGrid, a);
        GridRemove(*m.MergeGrid, b);
        join(a, b);
        joinChains(m, a, b, order);

        m.MergeNodes[static_cast<std::size_t>(b)].last = -1;
        --m.MergeLiveCount;
        GridInsert(ctx, a, *m.MergeGrid);
        computeCandidate(ctx, m, a, distance, searchWindow);
        heapRemove(m, b);
        clearCandidate(m, b);

        for (std::int32_t d : m.collected)
            if (d != a && d != b && isHead(d)) computeCandidate(ctx, m, d, distance, searchWindow);
    }
}

template <typename Distance, typename Window>
void RecomputeCandidates(RecognitionContext& ctx, const Distance& distance, const Window& searchWindow) {
    using namespace merge_detail;
    MergeState& m = runningMerge(ctx);
    checkRun(m.itemsCollected && present(distance) && present(searchWindow), "merge not set up");
    clearAllDependants(m);
    const auto count = static_cast<std::int32_t>(m.MergeNodes.size());
    for (std::int32_t i = 0; i < count; ++i)
        if (m.MergeNodes[static_cast<std::size_t>(i)].last >= 0) computeCandidate(ctx, m, i, distance, searchWindow);
}

}  // namespace recognition

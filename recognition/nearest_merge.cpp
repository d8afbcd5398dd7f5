/*
 * Groups items by repeatedly joining the closest pair until the smallest distance reaches a
 * threshold. The state lives in ctx.merge and goes through a fixed order: StartMergeItems,
 * AddMergeItem, RunMergeSetup, then RunMerge and the group queries, and FreeMerge at the end. Each
 * group is a linked chain of nodes named by its first node, and has a candidate, the nearest other
 * group that a grid query found. A heap orders the groups by candidate distance, and dependant
 * lists tell which candidates to compute again after a join.
 */
#include "recognition/nearest_merge.h"

#include <algorithm>

#include "recognition/recognition_context.h"

namespace recognition {

namespace {

// Heap slot 0 holds no node, and keyAt answers for it with this key. The root sits at 1, which
// makes the parent of p simply p / 2 and its children 2p and 2p + 1.
constexpr std::int32_t kHeapSentinelKey = std::numeric_limits<std::int32_t>::min();

MergeState& state(RecognitionContext& ctx) {
    EngineCheck(ctx.merge != nullptr, "no merger running");
    return *ctx.merge;
}
const MergeState& state(const RecognitionContext& ctx) {
    EngineCheck(ctx.merge != nullptr, "no merger running");
    return *ctx.merge;
}

// Only the first node of a live chain has a last node; joined and dropped groups have theirs set
// to -1.
bool isHead(const MergeState& m, std::int32_t node) { return m.MergeNodes[static_cast<std::size_t>(node)].last >= 0; }

MergeState::Candidate& cand(MergeState& m, std::int32_t node) { return m.MergeCandidate[static_cast<std::size_t>(node)]; }

std::int32_t keyAt(const MergeState& m, std::size_t position) {
    return position == 0 ? kHeapSentinelKey
                         : m.MergeCandidate[static_cast<std::size_t>(m.MergeHeap[position])].distance;
}

// Writes the heap slot and the node's heapPosition together. Heap moves go through here, because
// heapRemove relies on heapPosition to find a node without searching.
void place(MergeState& m, std::size_t position, std::int32_t node) {
    m.MergeHeap[position] = node;
    cand(m, node).heapPosition = static_cast<std::int32_t>(position);
}

// Among equal keys the newest entry rises to the top.
void siftUp(MergeState& m, std::size_t position) {
    // The node is held aside while larger or equal parents move down, and is written once at its
    // final slot. That write also sets heapPosition when nothing moved.
    const std::int32_t node = m.MergeHeap[position];
    const std::int32_t key = cand(m, node).distance;
    while (position > 1 && keyAt(m, position / 2) >= key) {
        place(m, position, m.MergeHeap[position / 2]);
        position /= 2;
    }
    place(m, position, node);
}

void siftDown(MergeState& m, std::size_t position) {
    const std::size_t top = m.MergeHeap.size() - 1;
    const std::int32_t node = m.MergeHeap[position];
    const std::int32_t key = cand(m, node).distance;
    for (;;) {
        std::size_t child = position * 2;
        if (child > top) break;
        // Takes the smaller child; on equal keys the left one stays chosen.
        if (child + 1 <= top && keyAt(m, child + 1) < keyAt(m, child)) ++child;
        if (keyAt(m, child) >= key) break;
        place(m, position, m.MergeHeap[child]);
        position = child;
    }
    place(m, position, node);
}

void heapInsert(RecognitionContext& ctx, MergeState& m, std::int32_t node) {
    AppendGrowing(ctx, m.MergeHeap, node, kGrowMergeItems);
    siftUp(m, m.MergeHeap.size() - 1);
}

// Does nothing for a node outside the heap, so a second removal is harmless. Otherwise the last
// entry fills the gap.
void heapRemove(MergeState& m, std::int32_t node) {
    const std::int32_t position = cand(m, node).heapPosition;
    if (position < 1) return;
    const std::int32_t lastNode = m.MergeHeap.back();
    m.MergeHeap.pop_back();
    cand(m, node).heapPosition = -1;
    if (lastNode == node) return;
    place(m, static_cast<std::size_t>(position), lastNode);
    // The filler may come from another branch and be smaller than its new parent. With keys 1, 10,
    // 2, 11, 12, 3, 4, removing 11 puts 4 below 10, and it has to rise.
    siftUp(m, static_cast<std::size_t>(position));
    // Reads the position again, since siftUp may have moved the node.
    siftDown(m, static_cast<std::size_t>(cand(m, lastNode).heapPosition));
}

// The nearest other group of a within its window; the first in query order wins on equal distances.
void findNearest(MergeState& m, std::int32_t a, const MergeDistanceFunction& distance,
                 const MergeWindowFunction& searchWindow, std::int32_t& nearest, std::int32_t& best) {
    std::int32_t hits = GridQuery(*m.MergeGrid, searchWindow(a), m.MergeQueryBuffer.data(), kMergeQueryLimit);
    // Keeps the loop inside the query buffer, which has kMergeQueryLimit entries, if the query
    // reports more hits.
    hits = std::min(hits, kMergeQueryLimit);
    nearest = -1;
    best = kMergeNoDistance;
    for (std::int32_t i = 0; i < hits; ++i) {
        const std::int32_t c = m.MergeQueryBuffer[static_cast<std::size_t>(i)];
        // A group can lie in its own search window and must not become its own candidate.
        if (c == a) continue;
        const std::int32_t d = distance(a, c);
        if (nearest < 0 || d < best) {
            nearest = c;
            best = d;
        }
    }
}

// Records a's candidate, files a as its dependant and inserts a into the heap (or moves it there).
void computeCandidate(RecognitionContext& ctx, MergeState& m, std::int32_t a, const MergeDistanceFunction& distance,
                      const MergeWindowFunction& searchWindow) {
    std::int32_t nearest;
    std::int32_t best;
    findNearest(m, a, distance, searchWindow, nearest, best);
    // Read before it is overwritten: the old key decides whether the entry moves up or down in the
    // heap.
    const std::int32_t oldKey = cand(m, a).distance;
    cand(m, a).nearest = nearest;
    cand(m, a).distance = best;
    if (nearest >= 0) {
        // Entries are not taken out when a group later changes its candidate, so a list can hold
        // outdated or repeated groups. RunMerge sorts out the repeats.
        std::vector<std::int32_t>& dependants = cand(m, nearest).dependants;
        AppendGrowing(ctx, dependants, a, std::max<std::size_t>(16, dependants.size()));
    }
    const std::int32_t position = cand(m, a).heapPosition;
    if (position < 1) {
        // A group without a neighbour is filed too, with kMergeNoDistance as its key.
        heapInsert(ctx, m, a);
    } else if (best < oldKey) {
        siftUp(m, static_cast<std::size_t>(position));
    } else {
        siftDown(m, static_cast<std::size_t>(position));
    }
}

// Changes the key without moving the heap entry, so the node must have left the heap before this
// call.
void clearCandidate(MergeState& m, std::int32_t node) {
    MergeState::Candidate& c = cand(m, node);
    c.nearest = -1;
    c.distance = kMergeNoDistance;
    c.dependants.clear();
}

// Without an order, b's chain is hung behind a's in constant time. With one, the chains are
// interleaved: 1, 5 and 3, 7 become 1, 3, 5, 7, where 7 is left over and b's last node becomes the
// last of the whole.
void joinChains(MergeState& m, std::int32_t a, std::int32_t b, const MergeOrderFunction& order) {
    auto& nodes = m.MergeNodes;
    auto node = [&](std::int32_t i) -> MergeState::Node& { return nodes[static_cast<std::size_t>(i)]; };
    if (!order) {
        node(node(a).last).next = b;
        node(a).last = node(b).last;
        return;
    }
    // The joined group keeps a as its head, so a's first item must not come after b's.
    EngineCheck(order(node(a).item, node(b).item) <= 0, "merge of chains out of order");
    const std::int32_t lastA = node(a).last;
    const std::int32_t lastB = node(b).last;
    // Merge two ordered chains; a stays first, on equal items a's chain goes first.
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

}  // namespace

// The state is built aside and handed to the context only when its buffers exist, so a failed
// allocation leaves no half-made merger behind.
void StartMergeItems(RecognitionContext& ctx) {
    EngineCheck(ctx.merge == nullptr, "a merger is already running");
    auto m = std::make_unique<MergeState>();
    try {
        m->MergeItems.reserve(kGrowMergeItems);
        m->MergeQueryBuffer.assign(kMergeQueryLimit, 0);
    } catch (const std::bad_alloc&) {
        if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("merge item list allocation failed");
        InternalFailure("merge item list allocation failed");
    }
    ctx.merge = std::move(m);
}

// The order of the calls fixes the node numbers: the item added first becomes node 0.
void AddMergeItem(RecognitionContext& ctx, std::int32_t item) {
    MergeState& m = state(ctx);
    EngineCheck(!m.itemsCollected, "merge items added after the setup");
    AppendGrowing(ctx, m.MergeItems, item, kGrowMergeItems);
}

// The distance, reference and window callbacks receive node numbers, not items; MergeNodeItem
// translates them.
void RunMergeSetup(RecognitionContext& ctx, std::int32_t cellHint, MergeDistanceFunction distance,
                   MergeReferenceFunction reference, MergeWindowFunction searchWindow, std::int32_t cellHint2) {
    MergeState& m = state(ctx);
    EngineCheck(distance && reference && searchWindow && cellHint > 0 && cellHint2 > 0, "bad merge setup");
    EngineCheck(!m.itemsCollected, "merge set up twice");
    m.itemsCollected = true;
    const auto count = static_cast<std::int32_t>(m.MergeItems.size());
    try {
        m.MergeNodes.resize(m.MergeItems.size());
        m.MergeCandidate.resize(m.MergeItems.size());
        m.MergeHeap.reserve(m.MergeItems.size() + 1);
    } catch (const std::bad_alloc&) {
        if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("merge node allocation failed");
        InternalFailure("merge node allocation failed");
    }
    // Each item starts as a chain of one: no next node, and itself as the last.
    for (std::int32_t i = 0; i < count; ++i)
        m.MergeNodes[static_cast<std::size_t>(i)] = {m.MergeItems[static_cast<std::size_t>(i)], -1, i};
    m.MergeItems.clear();
    m.MergeItems.shrink_to_fit();
    m.MergeLiveCount = count;
    // The parameter is empty after the move, so the code below calls m.reference.
    m.reference = std::move(reference);
    m.MergeHeap.assign(1, -1);  // the sentinel

    // The grid extent is one more than the largest coordinate: x = 99 needs width 100. Without
    // items it falls back to 1 by 1.
    std::int32_t width = 0;
    std::int32_t height = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const GridPoint p = m.reference(i);
        EngineCheck(p.x >= 0 && p.y >= 0, "merge reference point outside the page");
        width = std::max(width, p.x + 1);
        height = std::max(height, p.y + 1);
    }
    CreatePointGrid(ctx, cellHint, cellHint2, m.MergeGrid, m.reference, std::max(width, 1), std::max(height, 1));
    // The grid must be complete before the first search, or early nodes would miss neighbours
    // inserted later.
    for (std::int32_t i = 0; i < count; ++i) GridInsert(ctx, i, *m.MergeGrid);
    for (std::int32_t i = 0; i < count; ++i) computeCandidate(ctx, m, i, distance, searchWindow);
}

// Returns the distance that stopped the run, or kMergeNoDistance once the heap is empty. With
// nodes at 0, 3 and 10, the smallest gap as distance, wide enough windows and threshold 5, the
// first two join at 3 and the result is 7.
std::int32_t RunMerge(RecognitionContext& ctx, const MergeDistanceFunction& distance, const MergeJoinFunction& join,
                      const MergeWindowFunction& searchWindow, const MergeOrderFunction& order,
                      std::int32_t threshold) {
    MergeState& m = state(ctx);
    EngineCheck(m.itemsCollected && distance && join && searchWindow, "merge run without setup");
    std::vector<std::int32_t> collected;
    for (;;) {
        if (m.MergeHeap.size() <= 1) return kMergeNoDistance;
        const std::int32_t a = m.MergeHeap[1];
        const std::int32_t topKey = cand(m, a).distance;
        // A pair exactly at the threshold is not joined. The threshold must not exceed
        // kMergeNoDistance, or a group without a neighbour would get past this line and fail the
        // check on b.
        if (topKey >= threshold) return topKey;

        heapRemove(m, a);
        const std::int32_t b = cand(m, a).nearest;
        EngineCheck(b >= 0, "merge candidate is not a group");
        if (!isHead(m, b)) {
            // The candidate was dropped by KeepGroups since it was found: look again.
            computeCandidate(ctx, m, a, distance, searchWindow);
            continue;
        }
        // Copied before either list is cleared: the groups that chose a or b hold distances from
        // before the join.
        collected = cand(m, a).dependants;
        collected.insert(collected.end(), cand(m, b).dependants.begin(), cand(m, b).dependants.end());
        clearCandidate(m, a);

        // Both groups leave the grid before join changes them, and a returns only afterwards, so
        // that it is filed by its reference point after the join.
        GridRemove(*m.MergeGrid, a);
        GridRemove(*m.MergeGrid, b);
        join(a, b);
        joinChains(m, a, b, order);

        // From here on b is an inner node of a's chain and no longer counts as a group.
        m.MergeNodes[static_cast<std::size_t>(b)].last = -1;
        --m.MergeLiveCount;
        GridInsert(ctx, a, *m.MergeGrid);
        // Must follow the return to the grid and the removal of b, so that the search sees the
        // groups as they now stand.
        computeCandidate(ctx, m, a, distance, searchWindow);
        heapRemove(m, b);
        clearCandidate(m, b);

        // Removes repeats, so a group is searched once per join, and fixes the order of the
        // updates, which affects the heap order among equal keys.
        std::sort(collected.begin(), collected.end());
        collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
        // Passes over a, which is already done, and over groups that have since been joined or
        // dropped. Groups that chose neither a nor b keep their candidates.
        for (std::int32_t d : collected)
            if (d != a && d != b && isHead(m, d)) computeCandidate(ctx, m, d, distance, searchWindow);
    }
}

void RecomputeCandidates(RecognitionContext& ctx, const MergeDistanceFunction& distance,
                         const MergeWindowFunction& searchWindow) {
    MergeState& m = state(ctx);
    EngineCheck(m.itemsCollected && distance && searchWindow, "merge not set up");
    const auto count = static_cast<std::int32_t>(m.MergeNodes.size());
    // Needs a pass of its own: computing one candidate adds to another node's list, which a
    // combined loop could clear again.
    for (std::int32_t i = 0; i < count; ++i) cand(m, i).dependants.clear();
    for (std::int32_t i = 0; i < count; ++i)
        if (isHead(m, i)) computeCandidate(ctx, m, i, distance, searchWindow);
}

void ForEachGroup(RecognitionContext& ctx, const std::function<void(std::int32_t head)>& visit) {
    MergeState& m = state(ctx);
    const auto count = static_cast<std::int32_t>(m.MergeNodes.size());
    for (std::int32_t i = 0; i < count; ++i)
        if (isHead(m, i)) visit(i);
}

// Recounts the heads and compares them with the running count, which catches a join or drop that
// updated only one of the two.
std::int32_t CountGroups(RecognitionContext& ctx) {
    MergeState& m = state(ctx);
    std::int32_t live = 0;
    for (const MergeState::Node& n : m.MergeNodes) live += n.last >= 0 ? 1 : 0;
    EngineCheck(live == m.MergeLiveCount, "merge group count does not match");
    return live;
}

// Groups that had chosen a dropped one are not updated here; RunMerge notices the missing head
// when they reach the top and searches again.
void KeepGroups(RecognitionContext& ctx, const std::function<bool(std::int32_t head)>& test) {
    MergeState& m = state(ctx);
    const auto count = static_cast<std::int32_t>(m.MergeNodes.size());
    for (std::int32_t i = 0; i < count; ++i) {
        if (!isHead(m, i) || test(i)) continue;
        m.MergeNodes[static_cast<std::size_t>(i)].last = -1;
        --m.MergeLiveCount;
        heapRemove(m, i);
        if (m.MergeGrid) GridRemove(*m.MergeGrid, i);
    }
}

// Follows the links from the head to the -1 that ends the chain, so the items come in the order
// joinChains left them.
std::vector<std::int32_t> MergeGroupItems(const RecognitionContext& ctx, std::int32_t head) {
    const MergeState& m = state(ctx);
    EngineCheck(head >= 0 && static_cast<std::size_t>(head) < m.MergeNodes.size() && isHead(m, head), "not a group");
    std::vector<std::int32_t> items;
    for (std::int32_t n = head; n >= 0; n = m.MergeNodes[static_cast<std::size_t>(n)].next)
        items.push_back(m.MergeNodes[static_cast<std::size_t>(n)].item);
    return items;
}

// Accepts nodes inside a chain and dropped ones as well, since a node keeps its item until
// FreeMerge.
std::int32_t MergeNodeItem(const RecognitionContext& ctx, std::int32_t node) {
    const MergeState& m = state(ctx);
    EngineCheck(node >= 0 && static_cast<std::size_t>(node) < m.MergeNodes.size(), "no such merge node");
    return m.MergeNodes[static_cast<std::size_t>(node)].item;
}

void FreeMerge(RecognitionContext& ctx) { ctx.merge.reset(); }

}  // namespace recognition

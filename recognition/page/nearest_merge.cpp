/*
 * Does the bookkeeping for greedy nearest-pair merging, while the search and merge loops are
 * templates in the header that call into merge_detail here. The setup turns the collected items
 * into one-node chains, files them in a point grid and prepares an empty heap; each search then
 * records a node's nearest group and its distance through recordCandidate. A join empties or
 * relinks these structures and searches again from the nodes whose nearest was one of the two
 * joined. All of it shares the one state in the context, where a node is a live group exactly
 * while its last field is not negative.
 */
#include "recognition/page/nearest_merge.h"

#include <algorithm>

#include "recognition/frame/recognition_context.h"

namespace recognition {

namespace merge_detail {

namespace {

// Fills slot 0 so that real entries start at position 1 and the children of p sit at 2p and 2p +
// 1.
constexpr std::int32_t kHeapSentinelKey = std::numeric_limits<std::int32_t>::min();

MergeState::Candidate& cand(MergeState& m, std::int32_t node) {
    return m.MergeCandidate[static_cast<std::size_t>(node)];
}

std::int32_t& heapPositionOf(MergeState& m, std::int32_t node) {
    return m.heapPosition[static_cast<std::size_t>(node)];
}

// Every write of a real entry while sifting goes through here, because heapPosition must follow
// each move for recordCandidate and heapRemove to find a node.
void place(MergeState& m, std::size_t position, MergeState::HeapEntry entry) {
    m.MergeHeap[position] = entry;
    heapPositionOf(m, entry.node) = static_cast<std::int32_t>(position);
}

// Among equal keys the newest entry rises to the top.
void siftUp(MergeState& m, std::size_t position) {
    MergeState::HeapEntry* heap = m.MergeHeap.data();
    const MergeState::HeapEntry entry = heap[position];
    // With keys 3, 5, 4 in positions 1 to 3 and a new 3 at position 4, the 5 and then the equal 3
    // move down, and the new entry ends at position 1.
    while (position > 1 && heap[position / 2].key >= entry.key) {
        place(m, position, heap[position / 2]);
        position /= 2;
    }
    place(m, position, entry);
}

// Moves smaller children up until none is below the entry. It stops at an equal child, so an entry
// whose key did not change keeps its place.
void siftDown(MergeState& m, std::size_t position) {
    MergeState::HeapEntry* heap = m.MergeHeap.data();
    const std::size_t top = m.MergeHeap.size() - 1;
    const MergeState::HeapEntry entry = heap[position];
    for (;;) {
        std::size_t child = position * 2;
        if (child > top) break;
        if (child + 1 <= top && heap[child + 1].key < heap[child].key) ++child;
        if (heap[child].key >= entry.key) break;
        place(m, position, heap[child]);
        position = child;
    }
    place(m, position, entry);
}

// Appends node to target's list, taking a link from the free list before growing the pool. Links
// are indices rather than pointers because growth may move the pool.
void addDependant(RecognitionContext& ctx, MergeState& m, std::int32_t target, std::int32_t node) {
    std::int32_t link = m.freeLink;
    if (link >= 0) {
        m.freeLink = m.dependantLinks[static_cast<std::size_t>(link)].next;
        m.dependantLinks[static_cast<std::size_t>(link)] = {node, -1};
    } else {
        link = static_cast<std::int32_t>(m.dependantLinks.size());
        AppendGrowing(ctx, m.dependantLinks, MergeState::DependantLink{node, -1}, kGrowMergeItems);
    }
    const auto t = static_cast<std::size_t>(target);
    if (m.dependantsFirst[t] < 0)
        m.dependantsFirst[t] = link;
    else
        m.dependantLinks[static_cast<std::size_t>(m.dependantsLast[t])].next = link;
    m.dependantsLast[t] = link;
}

// Splices the whole list in front of the free list without walking it: a list 4, 7 and a free list
// starting at 2 give the free list 4, 7, 2.
void clearDependants(MergeState& m, std::int32_t node) {
    const auto n = static_cast<std::size_t>(node);
    if (m.dependantsFirst[n] < 0) return;
    m.dependantLinks[static_cast<std::size_t>(m.dependantsLast[n])].next = m.freeLink;
    m.freeLink = m.dependantsFirst[n];
    m.dependantsFirst[n] = -1;
    m.dependantsLast[n] = -1;
}

void appendDependants(const MergeState& m, std::int32_t node, std::vector<std::int32_t>& out) {
    for (std::int32_t link = m.dependantsFirst[static_cast<std::size_t>(node)]; link >= 0;) {
        const MergeState::DependantLink& l = m.dependantLinks[static_cast<std::size_t>(link)];
        out.push_back(l.node);
        link = l.next;
    }
}

}  // namespace

MergeState& runningMerge(RecognitionContext& ctx) {
    EngineCheck(ctx.merge != nullptr, "no merger running");
    return *ctx.merge;
}

// The header's templates report failed conditions through this function.
void checkRun(bool ok, const char* what) {
    EngineCheck(ok, what);
}

// The joined chain keeps a's head in front, so a's first item must not come after b's; otherwise
// the merged chain would start out of order.
void checkChainOrder(bool inOrder) {
    EngineCheck(inOrder, "merge of chains out of order");
}

// Node i takes the i-th item, and the per-node tables are sized from the item list, so this runs
// once per merger. The reference function is already called here for each node, so the data it
// reads must be ready.
void setupNodes(RecognitionContext& ctx, MergeState& m, std::int32_t cellHint, MergeReferenceFunction reference,
                std::int32_t cellHint2) {
    EngineCheck(!m.itemsCollected, "merge set up twice");
    m.itemsCollected = true;
    const auto count = static_cast<std::int32_t>(m.MergeItems.size());
    try {
        m.MergeNodes.resize(m.MergeItems.size());
        m.MergeCandidate.resize(m.MergeItems.size());
        m.heapPosition.assign(m.MergeItems.size(), -1);
        m.dependantsFirst.assign(m.MergeItems.size(), -1);
        m.dependantsLast.assign(m.MergeItems.size(), -1);
        // The first search of each node files at most one link, so the links of the whole setup
        // fit in this reservation.
        m.dependantLinks.reserve(m.MergeItems.size() + kGrowMergeItems);
        m.MergeHeap.reserve(m.MergeItems.size() + 1);
    } catch (const std::bad_alloc&) {
        if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("merge node allocation failed");
        InternalFailure("merge node allocation failed");
    }
    // Each node starts as a group of one: no next node, and itself as the last.
    for (std::int32_t i = 0; i < count; ++i)
        m.MergeNodes[static_cast<std::size_t>(i)] = {m.MergeItems[static_cast<std::size_t>(i)], -1, i};
    m.MergeItems.clear();
    m.MergeItems.shrink_to_fit();
    m.MergeLiveCount = count;
    m.reference = std::move(reference);
    m.MergeHeap.assign(1, MergeState::HeapEntry{kHeapSentinelKey, -1});  // the sentinel

    std::int32_t width = 0;
    std::int32_t height = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        // The grid extent is one more than the largest coordinate: points (0, 4) and (9, 2) give
        // width 10 and height 5. Without items it is 1 by 1.
        const GridPoint p = m.reference(i);
        EngineCheck(p.x >= 0 && p.y >= 0, "merge reference point outside the page");
        width = std::max(width, p.x + 1);
        height = std::max(height, p.y + 1);
    }
    CreatePointGrid(ctx, cellHint, cellHint2, m.MergeGrid, m.reference, std::max(width, 1), std::max(height, 1));
    GridReserve(ctx, *m.MergeGrid, count);
    // All nodes must be in the grid before the caller's first search, or early nodes would miss
    // later ones.
    for (std::int32_t i = 0; i < count; ++i) GridInsert(ctx, i, *m.MergeGrid);
}

// While a node is in the heap, its candidate distance equals its heap key; this function changes
// both together. A node without a neighbour is entered too, with the largest key, so it stays
// behind all real distances.
void recordCandidate(RecognitionContext& ctx, MergeState& m, std::int32_t a, std::int32_t nearest, std::int32_t best) {
    MergeState::Candidate& c = cand(m, a);
    // Read before c is overwritten, since it decides below which way the entry must move.
    const std::int32_t oldKey = c.distance;
    c.nearest = nearest;
    c.distance = best;
    if (nearest >= 0) addDependant(ctx, m, nearest, a);
    const std::int32_t position = heapPositionOf(m, a);
    if (position < 1) {
        // The heap has room for every node from the setup on.
        m.MergeHeap.push_back(MergeState::HeapEntry{best, a});
        siftUp(m, m.MergeHeap.size() - 1);
    } else {
        m.MergeHeap[static_cast<std::size_t>(position)].key = best;
        if (best < oldKey)
            siftUp(m, static_cast<std::size_t>(position));
        else
            siftDown(m, static_cast<std::size_t>(position));
    }
}

// Fills the gap with the last heap entry. Does nothing for a node that is not in the heap.
void heapRemove(MergeState& m, std::int32_t node) {
    const std::int32_t position = heapPositionOf(m, node);
    if (position < 1) return;
    const MergeState::HeapEntry lastEntry = m.MergeHeap.back();
    m.MergeHeap.pop_back();
    heapPositionOf(m, node) = -1;
    // The removed entry was itself the last one, so its position no longer exists and nothing
    // needs to move.
    if (lastEntry.node == node) return;
    place(m, static_cast<std::size_t>(position), lastEntry);
    // The last entry may come from another branch and be smaller than its new parent. With keys 1,
    // 10, 2, 11, 12, 3, removing the 11 puts the 3 under the 10, and it must rise. Otherwise it
    // may have to sink, so both directions are tried.
    siftUp(m, static_cast<std::size_t>(position));
    siftDown(m, static_cast<std::size_t>(heapPositionOf(m, lastEntry.node)));
}

// Leaves the heap alone, so the node must be taken out of it first; otherwise its key and its
// candidate distance would disagree.
void clearCandidate(MergeState& m, std::int32_t node) {
    MergeState::Candidate& c = cand(m, node);
    c.nearest = -1;
    c.distance = kMergeNoDistance;
    clearDependants(m, node);
}

// Covers absorbed and dropped nodes as well. RecomputeCandidates needs this because each live node
// files itself again, and old links would otherwise pile up.
void clearAllDependants(MergeState& m) {
    const auto count = static_cast<std::int32_t>(m.MergeNodes.size());
    for (std::int32_t i = 0; i < count; ++i) clearDependants(m, i);
}

// Copies the nodes out because the join clears both lists, and their links can be reused by the
// very next search. Links of nodes absorbed since then may still be included; RunMerge skips them
// by its head test.
void collectDependants(MergeState& m, std::int32_t a, std::int32_t b) {
    m.collected.clear();
    appendDependants(m, a, m.collected);
    appendDependants(m, b, m.collected);
    // Ascending node order fixes the order of the repeated searches, which matters because the
    // heap favours the newest of equal keys.
    std::sort(m.collected.begin(), m.collected.end());
    m.collected.erase(std::unique(m.collected.begin(), m.collected.end()), m.collected.end());
}

// Both nodes must still be heads. Joining chain 3, 7 to chain 2, 5 sets the next of 5 to 3 and the
// last of 2 to 7. The caller then ends b's life as a head.
void appendChain(MergeState& m, std::int32_t a, std::int32_t b) {
    auto& nodes = m.MergeNodes;
    nodes[static_cast<std::size_t>(nodes[static_cast<std::size_t>(a)].last)].next = b;
    nodes[static_cast<std::size_t>(a)].last = nodes[static_cast<std::size_t>(b)].last;
}

}  // namespace merge_detail

namespace {

const MergeState& state(const RecognitionContext& ctx) {
    EngineCheck(ctx.merge != nullptr, "no merger running");
    return *ctx.merge;
}

// A node loses this status when its group is joined to another or dropped by KeepGroups.
bool isHead(const MergeState& m, std::int32_t node) {
    return m.MergeNodes[static_cast<std::size_t>(node)].last >= 0;
}

}  // namespace

void StartMergeItems(RecognitionContext& ctx) {
    EngineCheck(ctx.merge == nullptr, "a merger is already running");
    auto m = std::make_unique<MergeState>();
    try {
        m->MergeItems.reserve(kGrowMergeItems);
        // Sized to the limit that each search passes to the grid query.
        m->MergeQueryBuffer.assign(kMergeQueryLimit, 0);
    } catch (const std::bad_alloc&) {
        if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("merge item list allocation failed");
        InternalFailure("merge item list allocation failed");
    }
    ctx.merge = std::move(m);
}

void AddMergeItem(RecognitionContext& ctx, std::int32_t item) {
    MergeState& m = merge_detail::runningMerge(ctx);
    EngineCheck(!m.itemsCollected, "merge items added after the setup");
    AppendGrowing(ctx, m.MergeItems, item, kGrowMergeItems);
}

// The explicit template arguments are essential in these three wrappers: a plain call with
// std::function arguments would choose the wrapper again and never end.
void RunMergeSetup(RecognitionContext& ctx, std::int32_t cellHint, MergeDistanceFunction distance,
                   MergeReferenceFunction reference, MergeWindowFunction searchWindow, std::int32_t cellHint2) {
    RunMergeSetup<MergeDistanceFunction, MergeReferenceFunction, MergeWindowFunction>(
        ctx, cellHint, distance, std::move(reference), searchWindow, cellHint2);
}

// An empty order makes each join append b's chain to a's instead of merging the two by item order.
std::int32_t RunMerge(RecognitionContext& ctx, const MergeDistanceFunction& distance, const MergeJoinFunction& join,
                      const MergeWindowFunction& searchWindow, const MergeOrderFunction& order,
                      std::int32_t threshold) {
    return RunMerge<MergeDistanceFunction, MergeJoinFunction, MergeWindowFunction, MergeOrderFunction>(
        ctx, distance, join, searchWindow, order, threshold);
}

void RecomputeCandidates(RecognitionContext& ctx, const MergeDistanceFunction& distance,
                         const MergeWindowFunction& searchWindow) {
    RecomputeCandidates<MergeDistanceFunction, MergeWindowFunction>(ctx, distance, searchWindow);
}

void ForEachGroup(RecognitionContext& ctx, const std::function<void(std::int32_t head)>& visit) {
    MergeState& m = merge_detail::runningMerge(ctx);
    const auto count = static_cast<std::int32_t>(m.MergeNodes.size());
    for (std::int32_t i = 0; i < count; ++i)
        if (isHead(m, i)) visit(i);
}

// Recounts the heads as a check on the running count, which joins and KeepGroups lower one at a
// time.
std::int32_t CountGroups(RecognitionContext& ctx) {
    MergeState& m = merge_detail::runningMerge(ctx);
    std::int32_t live = 0;
    for (const MergeState::Node& n : m.MergeNodes) live += n.last >= 0 ? 1 : 0;
    EngineCheck(live == m.MergeLiveCount, "merge group count does not match");
    return live;
}

// Other nodes may still name a dropped group as their nearest. They are not corrected here;
// RunMerge searches again when such a node reaches the top of the heap.
void KeepGroups(RecognitionContext& ctx, const std::function<bool(std::int32_t head)>& test) {
    MergeState& m = merge_detail::runningMerge(ctx);
    const auto count = static_cast<std::int32_t>(m.MergeNodes.size());
    for (std::int32_t i = 0; i < count; ++i) {
        if (!isHead(m, i) || test(i)) continue;
        m.MergeNodes[static_cast<std::size_t>(i)].last = -1;
        --m.MergeLiveCount;
        // Leaving the heap keeps the group from being picked for a join, and leaving the grid
        // keeps later searches from finding it.
        merge_detail::heapRemove(m, i);
        if (m.MergeGrid) GridRemove(*m.MergeGrid, i);
    }
}

std::vector<std::int32_t> MergeGroupItems(const RecognitionContext& ctx, std::int32_t head) {
    const MergeState& m = state(ctx);
    // An absorbed node still has its next link, so starting from one would return only the tail of
    // another group.
    EngineCheck(head >= 0 && static_cast<std::size_t>(head) < m.MergeNodes.size() && isHead(m, head), "not a group");
    std::vector<std::int32_t> items;
    for (std::int32_t n = head; n >= 0; n = m.MergeNodes[static_cast<std::size_t>(n)].next)
        items.push_back(m.MergeNodes[static_cast<std::size_t>(n)].item);
    return items;
}

// Also answers for nodes that are no longer heads, since a node keeps its item after a join or a
// drop.
std::int32_t MergeNodeItem(const RecognitionContext& ctx, std::int32_t node) {
    const MergeState& m = state(ctx);
    EngineCheck(node >= 0 && static_cast<std::size_t>(node) < m.MergeNodes.size(), "no such merge node");
    return m.MergeNodes[static_cast<std::size_t>(node)].item;
}

// Ends the merger, so that StartMergeItems can be called again. References into its state are
// invalid afterwards.
void FreeMerge(RecognitionContext& ctx) {
    ctx.merge.reset();
}

}  // namespace recognition

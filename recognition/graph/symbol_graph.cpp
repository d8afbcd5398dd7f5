/*
 * Holds the candidates as nodes in one pool, with the relations between them as edge lists inside
 * the nodes, and answers questions about a node and its neighbours. Adding a node only appends it
 * and marks the index stale; the next lookup by (type, id) sorts the new nodes in before it
 * searches. LinkSymbols writes a relation into both nodes, and UnlinkFromStem takes both halves
 * out again. Dropping a node removes it from its neighbours' lists but leaves it in the pool, so
 * node numbers stay usable. Save and restore swap the whole pool around a trial and rely on its
 * size staying the same.
 */
#include "recognition/graph/symbol_graph.h"

#include <algorithm>
#include <utility>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/graph/other_symbols.h"

namespace recognition {

namespace {

bool keyLess(std::int32_t typeA, std::int32_t idA, std::int32_t typeB, std::int32_t idB) {
    if (typeA != typeB) return typeA < typeB;
    return idA < idB;
}

// (type, id) as one number in the same order: the type (never negative) above the id made unsigned in order.
std::uint64_t packedKey(std::int32_t type, std::int32_t id) {
    // Flipping the sign bit puts negative ids below the others: id -1 becomes 0x7FFFFFFF and id 0
    // becomes 0x80000000. Type 2 with id 5 packs to 0x0000000280000005, so plain unsigned
    // comparison gives the order of keyLess.
    return (std::uint64_t{static_cast<std::uint32_t>(type)} << 32) | (static_cast<std::uint32_t>(id) ^ 0x80000000u);
}

SymbolEdge& edgeAt(RecognitionContext& ctx, std::int32_t node, std::int32_t position) {
    SymbolNode& n = SymbolNodeAt(ctx, node);
    EngineCheck(position >= 0 && at(position) < n.edges.size(), "edge position outside the list");
    return n.edges[at(position)];
}

const SymbolEdge& edgeAt(const RecognitionContext& ctx, std::int32_t node, std::int32_t position) {
    const SymbolNode& n = SymbolNodeAt(ctx, node);
    EngineCheck(position >= 0 && at(position) < n.edges.size(), "edge position outside the list");
    return n.edges[at(position)];
}

// Tells the stage that owns the candidate that it is rejected.
void notifyOwner(RecognitionContext& ctx, std::int32_t type, std::int32_t id) {
    switch (type) {
    case kNodeStem: UnindexStem(ctx, id); return;
    case kNodeHead: UnindexNoteHead(ctx, id); return;
    case kNodeBeam: UnindexBeam(ctx, id); return;
    case kNodeSlur: UnindexSlur(ctx, id); return;
    case kNodeBarLine: RemoveBarEndpoints(ctx, id); return;
    case kNodeLedger: RemoveLedgerEndpoints(ctx, id); return;
    case kNodeChordSecond: CheckLineWordId(ctx, TextList::Components, id); return;
    case kNodeChordFirst: ClearTextItemKept(ctx, TextList::Clusters, id); return;
    default: break;
    }
    // Other symbols carry their own code as the node type, so they are recognised by range instead
    // of by a case. The two chord types, 29 and 30, lie below that range and must keep their own
    // cases.
    if (type >= kNodeOtherFirst && type <= kNodeOtherLast) {
        DropOtherSymbol(ctx, id);
        return;
    }
    InternalFailure("notified drop of an unknown node type");
}

// Grows a list by whole steps of 1000 while fewer than two spare entries are left.
template <typename T>
void reserveNodes(std::vector<T>& list, std::size_t count) {
    // A capacity of 1000 serves counts up to 998; a count of 999 needs 1001 and moves the list to
    // 2000.
    if (list.capacity() >= count + 2) return;
    std::size_t capacity = std::max(list.capacity(), kGraphGrowNodes);
    while (capacity < count + 2) capacity += kGraphGrowNodes;
    list.reserve(capacity);
}

}  // namespace

std::int32_t SymbolNodeCount(const RecognitionContext& ctx) { return static_cast<std::int32_t>(ctx.graph.nodes.size()); }

// The reference lasts only until the pool reallocates, which AddSymbolNode can cause. Code that
// adds nodes should hold on to the number and ask again.
SymbolNode& SymbolNodeAt(RecognitionContext& ctx, std::int32_t node) {
    EngineCheck(node >= 0 && node < SymbolNodeCount(ctx), "symbol node outside the pool");
    return ctx.graph.nodes[at(node)];
}

const SymbolNode& SymbolNodeAt(const RecognitionContext& ctx, std::int32_t node) {
    EngineCheck(node >= 0 && node < SymbolNodeCount(ctx), "symbol node outside the pool");
    return ctx.graph.nodes[at(node)];
}

bool CompareSymbolNodes(const SymbolNode& a, const SymbolNode& b) { return keyLess(a.type, a.id, b.type, b.id); }

std::int32_t AddSymbolNode(RecognitionContext& ctx, std::int32_t type, std::int32_t id) {
    EngineCheck(type >= 0, "negative symbol node type");
    SymbolGraphState& g = ctx.graph;
    // All three lists get their room here, before anything changes. The push_back below and the
    // resizing of index and keys in SortSymbolNodes then fit the reserved capacity, and a failed
    // reservation is reported with the pool still intact.
    try {
        reserveNodes(g.nodes, g.nodes.size());
        reserveNodes(g.index, g.nodes.size());
        reserveNodes(g.keys, g.nodes.size());
    } catch (const std::bad_alloc&) {
        if (ctx.AllocFailureHandler) ctx.AllocFailureHandler("symbol graph allocation failed");
        InternalFailure("symbol graph allocation failed");
    }
    SymbolNode n;
    n.type = type;
    n.id = id;
    g.nodes.push_back(std::move(n));
    g.sorted = false;
    return static_cast<std::int32_t>(g.nodes.size() - 1);
}

// The index always orders the nodes before its size (nodes keep their key and are never removed): the nodes
// added since are sorted apart and merged in from the back, the earlier nodes first among equal keys, which
// gives the order a stable sort of all of them gives. Only the entries that move are written.
void SortSymbolNodes(RecognitionContext& ctx) {
    SymbolGraphState& g = ctx.graph;
    if (g.sorted) return;
    // Number of leading nodes the index already covers. If index and keys disagree in length, or
    // are longer than the pool, it becomes 0 and the whole pool is sorted afresh.
    const std::size_t old = g.index.size() <= g.nodes.size() && g.keys.size() == g.index.size() ? g.index.size() : 0;
    std::vector<std::pair<std::uint64_t, std::int32_t>> added;
    added.reserve(g.nodes.size() - old);
    for (std::size_t i = old; i < g.nodes.size(); ++i)
        added.emplace_back(packedKey(g.nodes[i].type, g.nodes[i].id), static_cast<std::int32_t>(i));
    // Node numbers rise with i: equal keys keep the order they were added in.
    std::sort(added.begin(), added.end());
    g.index.resize(g.nodes.size());
    g.keys.resize(g.nodes.size());
    std::size_t from = old, rest = added.size(), out = g.nodes.size();
    // Before each step out equals from + rest, so the slot written is never an old entry still to
    // be read. With old keys 10, 20, 30 and added keys 20, 25, the 30 moves to slot 4, then 25
    // goes to slot 3 and the new 20 to slot 2. The loop ends there, because the old 10 and 20
    // already stand in place.
    while (rest > 0) {
        --out;
        // The comparison must stay strict: on equal keys the added node is written first, from the
        // back, and so ends up behind the older one.
        if (from > 0 && g.keys[from - 1] > added[rest - 1].first) {
            --from;
            g.keys[out] = g.keys[from];
            g.index[out] = g.index[from];
        } else {
            --rest;
            g.keys[out] = added[rest].first;
            g.index[out] = added[rest].second;
        }
    }
    g.sorted = true;
}

// Among nodes with the same key the search lands on the one added first. Dropped nodes are found
// too, so a caller that cares has to test the flag itself.
std::int32_t LookupSymbolNode(RecognitionContext& ctx, std::int32_t type, std::int32_t id) {
    SortSymbolNodes(ctx);
    const SymbolGraphState& g = ctx.graph;
    const std::uint64_t key = packedKey(type, id);
    const auto it = std::lower_bound(g.keys.begin(), g.keys.end(), key);
    if (it == g.keys.end() || *it != key) return -1;
    return g.index[static_cast<std::size_t>(it - g.keys.begin())];
}

std::int32_t FindSymbolNode(RecognitionContext& ctx, std::int32_t type, std::int32_t id) {
    const std::int32_t n = LookupSymbolNode(ctx, type, id);
    EngineCheck(n >= 0, "symbol node not in the graph");
    return n;
}

void AddSymbolEdge(RecognitionContext& ctx, std::int32_t node, std::int32_t code, std::int32_t target, std::int32_t weight) {
    SymbolNode& n = SymbolNodeAt(ctx, node);
    for (const SymbolEdge& e : n.edges)
        if (e.target == target) return;
    n.edges.push_back(SymbolEdge{target, code, weight});
}

// Each code is stored in the list of its own node: codeA in a's edge, codeB in b's. Since
// AddSymbolEdge keeps the first edge to a target, two nodes already joined by a support relation
// do not also get a conflict, and the order in which relations are added decides which one stays.
void LinkSymbols(RecognitionContext& ctx, std::int32_t weight, std::int32_t typeA, std::int32_t idA, std::int32_t codeA,
                 std::int32_t typeB, std::int32_t idB, std::int32_t codeB) {
    const std::int32_t a = FindSymbolNode(ctx, typeA, idA);
    const std::int32_t b = FindSymbolNode(ctx, typeB, idB);
    AddSymbolEdge(ctx, a, codeA, b, weight);
    AddSymbolEdge(ctx, b, codeB, a, weight);
}

// Removes one half of a link only; the back edge in the target's list stays. Later edges move down
// by one position, so a loop that removes while counting upwards must not advance after a removal.
void RemoveSymbolEdge(RecognitionContext& ctx, std::int32_t node, std::int32_t position) {
    // Called for its range checks alone; the result is not needed.
    edgeAt(ctx, node, position);
    std::vector<SymbolEdge>& edges = ctx.graph.nodes[at(node)].edges;
    edges.erase(edges.begin() + position);
}

// Takes out support and conflict edges alike, at both ends, and keeps the order of the remaining
// edges. If the two are not joined nothing changes, but both must be in the graph.
void UnlinkFromStem(RecognitionContext& ctx, std::int32_t type, std::int32_t id, std::int32_t stemId) {
    const std::int32_t a = FindSymbolNode(ctx, type, id);
    const std::int32_t s = FindSymbolNode(ctx, kNodeStem, stemId);
    auto drop = [&](std::int32_t from, std::int32_t to) {
        std::vector<SymbolEdge>& edges = ctx.graph.nodes[at(from)].edges;
        edges.erase(std::remove_if(edges.begin(), edges.end(), [to](const SymbolEdge& e) { return e.target == to; }),
                    edges.end());
    };
    drop(a, s);
    drop(s, a);
}

void DropSymbolNode(RecognitionContext& ctx, std::int32_t node, std::int32_t notify) {
    if (SymbolNodeAt(ctx, node).dropped) return;
    for (const SymbolEdge& e : ctx.graph.nodes[at(node)].edges) {
        std::vector<SymbolEdge>& back = SymbolNodeAt(ctx, e.target).edges;
        // One match is enough, because AddSymbolEdge admits a single edge per target. A missing
        // back edge is tolerated, as RemoveSymbolEdge may have taken it.
        const auto it = std::find_if(back.begin(), back.end(), [node](const SymbolEdge& b) { return b.target == node; });
        if (it != back.end()) back.erase(it);
    }
    // While the owner is told, the neighbours have already forgotten this node but its dropped
    // flag is still clear.
    if (notify != 0) {
        const SymbolNode& n = ctx.graph.nodes[at(node)];
        notifyOwner(ctx, n.type, n.id);
    }
    ctx.graph.nodes[at(node)].dropped = 1;
}

namespace graph_detail {

SymbolGraphState& sortedGraph(RecognitionContext& ctx) {
    SortSymbolNodes(ctx);
    return ctx.graph;
}

std::size_t positionAfter(RecognitionContext& ctx, std::int32_t type, std::int32_t id) {
    SortSymbolNodes(ctx);
    const SymbolGraphState& g = ctx.graph;
    // The upper bound steps past every entry with this key, which keeps the walk from meeting the
    // node it has just visited again. With keys (1,4), (2,0), (2,3) and last key (2,0) the result
    // is 2.
    return static_cast<std::size_t>(std::upper_bound(g.keys.begin(), g.keys.end(), packedKey(type, id)) - g.keys.begin());
}

}  // namespace graph_detail

std::int32_t GetEdgeTarget(const RecognitionContext& ctx, std::int32_t node, std::int32_t position) {
    return edgeAt(ctx, node, position).target;
}

std::int32_t GetEdgeWeight(const RecognitionContext& ctx, std::int32_t node, std::int32_t position) {
    return edgeAt(ctx, node, position).weight;
}

// Reads the code that the node at the far end stores for this relation. It depends on both halves
// being present: a dropped node keeps its own edges but has lost the back edges, so asking about
// one of them ends in InternalFailure.
std::int32_t GetReverseEdgeCode(const RecognitionContext& ctx, std::int32_t node, std::int32_t position) {
    const SymbolEdge& e = edgeAt(ctx, node, position);
    for (const SymbolEdge& b : SymbolNodeAt(ctx, e.target).edges)
        if (b.target == node) return b.code;
    InternalFailure("edge without its back edge");
}

std::int32_t FindBestNeighbour(RecognitionContext& ctx, std::int32_t id, std::int32_t type, std::int32_t neighbourType,
                               std::int32_t code) {
    const std::int32_t node = FindSymbolNode(ctx, type, id);
    std::int32_t best = -1, bestWeight = 0;
    for (const SymbolEdge& e : ctx.graph.nodes[at(node)].edges) {
        // Conflict edges weigh -1 and would otherwise win the search for the smallest weight.
        // Dropped neighbours need no test here, since DropSymbolNode has erased the edges leading
        // to them.
        if (e.weight <= 0 || (code != kAnyCode && e.code != code)) continue;
        const SymbolNode& t = ctx.graph.nodes[at(e.target)];
        if (t.type != neighbourType) continue;
        if (best < 0 || e.weight < bestWeight) {
            best = t.id;
            bestWeight = e.weight;
        }
    }
    return best;
}

// A result equal to max does not tell whether further neighbours were left out. The order is that
// of the edge list, not of the weights.
std::int32_t CollectNeighbours(RecognitionContext& ctx, std::int32_t id, std::int32_t type, std::int32_t neighbourType,
                               std::int32_t* out, std::int32_t max) {
    const std::int32_t node = FindSymbolNode(ctx, type, id);
    std::int32_t count = 0;
    for (const SymbolEdge& e : ctx.graph.nodes[at(node)].edges) {
        if (count >= max) break;
        const SymbolNode& t = ctx.graph.nodes[at(e.target)];
        if (e.weight > 0 && t.type == neighbourType) out[count++] = t.id;
    }
    return count;
}

// Like FindBestNeighbour, but the predicate chooses among neighbour types and the code is ignored.
// With no match both fields of the result stay -1.
NeighbourRef FindBestNeighbourBy(RecognitionContext& ctx, std::int32_t id, std::int32_t type,
                                 const std::function<bool(std::int32_t type)>& predicate) {
    const std::int32_t node = FindSymbolNode(ctx, type, id);
    NeighbourRef best;
    std::int32_t bestWeight = 0;
    for (const SymbolEdge& e : ctx.graph.nodes[at(node)].edges) {
        if (e.weight <= 0) continue;
        const SymbolNode& t = ctx.graph.nodes[at(e.target)];
        if (!predicate(t.type)) continue;
        if (best.id < 0 || e.weight < bestWeight) {
            best = {t.type, t.id};
            bestWeight = e.weight;
        }
    }
    return best;
}

void SaveSymbolGraph(RecognitionContext& ctx) {
    SymbolGraphState& g = ctx.graph;
    EngineCheck(!g.hasSnapshot, "second symbol graph snapshot");
    // Only the nodes are copied. Index and keys need no copy, because a node keeps its type and id
    // and its place in the pool.
    g.snapshot = g.nodes;
    g.hasSnapshot = true;
}

// Brings back the graph only: whatever notifyOwner changed in the owning stages is not undone
// here. A trial that may be reverted therefore has to drop its nodes with notify 0.
void RestoreSymbolGraph(RecognitionContext& ctx) {
    SymbolGraphState& g = ctx.graph;
    EngineCheck(g.hasSnapshot, "restore without a snapshot");
    // Equal size is what lets index and keys, which are not restored, go on matching the pool.
    EngineCheck(g.snapshot.size() == g.nodes.size(), "node added between save and restore");
    const std::size_t capacity = g.nodes.capacity();
    g.nodes = std::move(g.snapshot);
    // The move brings along the snapshot's own capacity, which may be smaller, so the room
    // reserved earlier is asked for again.
    g.nodes.reserve(capacity);
    FreeGraphSnapshot(ctx);
}

// Leaves a snapshot and its flag alone; FreeGraphSnapshot clears those. Node numbers handed out
// before this call no longer refer to anything.
void FreeSymbolGraph(RecognitionContext& ctx) {
    SymbolGraphState& g = ctx.graph;
    g.nodes = {};
    g.index = {};
    g.keys = {};
    g.sorted = false;
    g.pairs = {};
    g.queryOuter = {};
    g.queryInner = {};
}

// Called without a restore, this keeps the current state of the graph and allows the next
// SaveSymbolGraph.
void FreeGraphSnapshot(RecognitionContext& ctx) {
    ctx.graph.snapshot = {};
    ctx.graph.hasSnapshot = false;
}

// Works from the candidate's own geometry and does not consult the graph, so it needs no node for
// the pair.
NodeCentre GetNodeCentre(const RecognitionContext& ctx, std::int32_t type, std::int32_t id) {
    // The sum is formed in 64 bits so that two large coordinates cannot overflow. Halves are cut
    // towards zero: 3 and 6 give 4.
    auto mid = [](std::int32_t a, std::int32_t b) { return static_cast<std::int32_t>((std::int64_t{a} + b) / 2); };
    switch (type) {
    case kNodeStem: {
        const StemEnd t = GetStemTop(ctx, id), b = GetStemBottom(ctx, id);
        return {mid(t.y, b.y), mid(t.x, b.x)};
    }
    case kNodeHead: return {GetHeadY(ctx, id), mid(GetHeadLeft(ctx, id), GetHeadRight(ctx, id))};
    case kNodeBeam: {
        const BeamEnd l = GetBeamLeftEnd(ctx, id), r = GetBeamRightEnd(ctx, id);
        return {mid(l.y, r.y), mid(l.x, r.x)};
    }
    case kNodeSlur: {
        const SlurEnd s = GetSlurStart(ctx, id), e = GetSlurEnd(ctx, id);
        return {mid(s.y, e.y), mid(s.x, e.x)};
    }
    case kNodeBarLine: {
        const BarEnd t = BarTopEnd(ctx, id), b = BarBottomEnd(ctx, id);
        return {mid(t.y, b.y), mid(t.x, b.x)};
    }
    case kNodeLedger: {
        EngineCheck(id >= 0 && at(id) < ctx.LedgerLines.size(), "ledger line index out of range");
        const LedgerLine& l = ctx.LedgerLines[at(id)];
        // EndX is one past the last column, hence the -1: a line with FirstX 10 and EndX 20 covers
        // 10 to 19 and has its centre at 14.
        return {l.Row, mid(l.FirstX, l.EndX - 1)};
    }
    case kNodeChordSecond:
    case kNodeChordFirst: {
        const TextBox b = GetLineWordBox(ctx, type == kNodeChordFirst ? TextList::Clusters : TextList::Components, id);
        return {mid(b.top, b.bottom), mid(b.left, b.right)};
    }
    default: break;
    }
    if (type >= kNodeOtherFirst && type <= kNodeOtherLast) {
        const OtherSymbol& s = OtherSymbolAt(ctx, id);
        return {mid(s.y0, s.y1), mid(s.x0, s.x1)};
    }
    InternalFailure("centre of an unknown node type");
}

// Adds nothing while the text lists are not set. It does not look for existing nodes, so a second
// call would enter every character twice.
void RegisterChordCharacters(RecognitionContext& ctx) {
    if (!ctx.text.listsSet) return;
    for (const auto& [list, type] : {std::pair{TextList::Clusters, kNodeChordFirst}, std::pair{TextList::Components, kNodeChordSecond}}) {
        const std::int32_t lines = GetLineCount(ctx, list);
        for (std::int32_t j = 0; j < lines; ++j) {
            const std::int32_t words = GetLineWordCount(ctx, list, j);
            for (std::int32_t k = 0; k < words; ++k) AddSymbolNode(ctx, type, j * kTextItemFactor + k);
        }
    }
}

}  // namespace recognition

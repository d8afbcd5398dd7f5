// The symbol graph (steps 52 to 98): every candidate of the earlier stages (stems, heads, beams, slurs, bar
// lines, ledger lines, chord-symbol characters, other symbols) is a node; support relations are edges of
// weight 1..1024 (lower is better) and conflicts are edges of weight -1. Dropping a node hides it from every
// walk and, when told, removes the candidate from its owning stage.
//
// Node numbers are positions in the pool and never change. The index orders the nodes by (type, id) and is
// merged lazily with the nodes added since, at the first lookup after an addition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace recognition {

struct RecognitionContext;

// Node types; other symbols use their own code (32..1999) as type.
enum SymbolNodeType : std::int32_t {
    kNodeStem = 1,
    kNodeHead = 2,
    kNodeBeam = 3,
    kNodeSlur = 5,
    kNodeBarLine = 6,
    kNodeLedger = 7,
    kNodeChordSecond = 29,  // chord-symbol character of the second text list
    kNodeChordFirst = 30,   // chord-symbol character of the first text list
    kNodeOtherFirst = 32,
    kNodeOtherLast = 1999,
};

inline constexpr std::int32_t kConflictCode = -1;
inline constexpr std::int32_t kConflictWeight = -1;
inline constexpr std::int32_t kAnyCode = 999;  // FindBestNeighbour: any code at this end

struct SymbolEdge {
    std::int32_t target = 0;  // node number
    std::int32_t code = 0;    // relation code at this end; -1 on conflicts
    std::int32_t weight = 0;  // 1..1024 for support (lower is better); -1 for a conflict
};

struct SymbolNode {
    std::int32_t type = 0;
    std::int32_t id = 0;  // item index in the owner's list (chord characters: line * 1000 + character)
    std::vector<SymbolEdge> edges;
    std::uint8_t doubt = 0;    // trial pass mark
    std::uint8_t touched = 0;  // conflict-resolution round mark
    std::int32_t dropped = 0;  // 1: skipped by every walk; keeps its own edges
};

struct ConflictPair {
    std::int32_t drop = 0;  // node with the lower belief
    double gap = 0;         // |logit(b1) - logit(b2)|
};

struct SymbolGraphState {
    std::vector<SymbolNode> nodes;     // the pool; capacity grows by 1000
    std::vector<std::int32_t> index;   // node numbers by (type, id): all while `sorted`, else those before its size
    std::vector<std::uint64_t> keys;   // per index entry its node's (type, id) packed in order, for the searches
    bool sorted = false;
    bool hasSnapshot = false;
    std::vector<SymbolNode> snapshot;  // SaveSymbolGraph .. RestoreSymbolGraph
    std::vector<ConflictPair> pairs;   // ResolveConflicts; capacity grows by 1000
    bool finalMode = false;            // set for the last resolution of step 97
    std::int32_t lastRounds = 0;       // rounds of the last ResolveConflicts
    std::vector<std::int32_t> queryOuter;  // rectangle query buffers, reused by every query
    std::vector<std::int32_t> queryInner;
};

inline constexpr std::size_t kGraphGrowNodes = 1000;

std::int32_t SymbolNodeCount(const RecognitionContext& ctx);
// Checked access by node number.
SymbolNode& SymbolNodeAt(RecognitionContext& ctx, std::int32_t node);
const SymbolNode& SymbolNodeAt(const RecognitionContext& ctx, std::int32_t node);

// Appends a node with no edges and clear marks; returns its number. A negative type is an internal failure;
// an existing (type, id) is not looked for.
std::int32_t AddSymbolNode(RecognitionContext& ctx, std::int32_t type, std::int32_t id);
void SortSymbolNodes(RecognitionContext& ctx);
// (type, id) order without subtraction.
bool CompareSymbolNodes(const SymbolNode& a, const SymbolNode& b);
// The node of (type, id); a pair not in the graph is an internal failure.
std::int32_t FindSymbolNode(RecognitionContext& ctx, std::int32_t type, std::int32_t id);
// -1 when the pair is not in the graph.
std::int32_t LookupSymbolNode(RecognitionContext& ctx, std::int32_t type, std::int32_t id);

// The first edge to a target wins: a second edge to the same target changes nothing.
void AddSymbolEdge(RecognitionContext& ctx, std::int32_t node, std::int32_t code, std::int32_t target, std::int32_t weight);
void LinkSymbols(RecognitionContext& ctx, std::int32_t weight, std::int32_t typeA, std::int32_t idA, std::int32_t codeA,
                 std::int32_t typeB, std::int32_t idB, std::int32_t codeB);
void RemoveSymbolEdge(RecognitionContext& ctx, std::int32_t node, std::int32_t position);
void UnlinkFromStem(RecognitionContext& ctx, std::int32_t type, std::int32_t id, std::int32_t stemId);
// Removes the back edges, tells the owner when notify is non-zero, sets the dropped flag. A dropped node is
// left alone.
void DropSymbolNode(RecognitionContext& ctx, std::int32_t node, std::int32_t notify);

// Calls f(node) for every live node in (type, id) order. Each live node is visited at most once; nodes the
// callback adds are visited when they sort after the node being visited, never otherwise (a node added
// before the current position would otherwise shift the current node into a second visit). A template, so
// that the callback inlines into the walk.
template <typename F>
void ForEachLiveNode(RecognitionContext& ctx, const F& f);

std::int32_t GetEdgeTarget(const RecognitionContext& ctx, std::int32_t node, std::int32_t position);
std::int32_t GetEdgeWeight(const RecognitionContext& ctx, std::int32_t node, std::int32_t position);
std::int32_t GetReverseEdgeCode(const RecognitionContext& ctx, std::int32_t node, std::int32_t position);

// Item id of the support neighbour of neighbourType with this end's code (kAnyCode: any) and the smallest
// weight, the first on ties; -1 when none.
std::int32_t FindBestNeighbour(RecognitionContext& ctx, std::int32_t id, std::int32_t type, std::int32_t neighbourType,
                               std::int32_t code);
// Item ids of the support neighbours of neighbourType in edge order, at most max; returns how many.
std::int32_t CollectNeighbours(RecognitionContext& ctx, std::int32_t id, std::int32_t type, std::int32_t neighbourType,
                               std::int32_t* out, std::int32_t max);
struct NeighbourRef {
    std::int32_t type = -1;
    std::int32_t id = -1;
};
NeighbourRef FindBestNeighbourBy(RecognitionContext& ctx, std::int32_t id, std::int32_t type,
                                 const std::function<bool(std::int32_t type)>& predicate);

// Deep copy of the pool (a second snapshot is an internal failure); the restore gives back the saved nodes,
// marks and edges and frees the snapshot. No node may be added in between.
void SaveSymbolGraph(RecognitionContext& ctx);
void RestoreSymbolGraph(RecognitionContext& ctx);
void FreeSymbolGraph(RecognitionContext& ctx);
void FreeGraphSnapshot(RecognitionContext& ctx);

struct NodeCentre {
    std::int32_t y = 0;
    std::int32_t x = 0;
};
NodeCentre GetNodeCentre(const RecognitionContext& ctx, std::int32_t type, std::int32_t id);

// Step 52: a node per character of the two chord-symbol text lists (30 for the first, 29 for the second).
void RegisterChordCharacters(RecognitionContext& ctx);

// ---- implementation of the template ------------------------------------------------------------------

namespace graph_detail {

// The graph with its index sorted.
SymbolGraphState& sortedGraph(RecognitionContext& ctx);
// Sorts the index and returns the position of the first node that sorts after (type, id).
std::size_t positionAfter(RecognitionContext& ctx, std::int32_t type, std::int32_t id);

}  // namespace graph_detail

// The walk remembers the key of the node it visited last and, after a callback that added nodes, finds its
// place again by that key: nodes added before it are not visited and no node is visited twice.
template <typename F>
void ForEachLiveNode(RecognitionContext& ctx, const F& f) {
    SymbolGraphState& g = graph_detail::sortedGraph(ctx);
    std::size_t position = 0;
    std::int32_t lastType = 0, lastId = 0;
    while (position < g.nodes.size()) {
        if (!g.sorted) {
            position = graph_detail::positionAfter(ctx, lastType, lastId);
            if (position >= g.nodes.size()) break;
        }
        const std::int32_t node = g.index[position++];
        const SymbolNode& n = g.nodes[static_cast<std::size_t>(node)];
        if (n.dropped) continue;
        lastType = n.type;
        lastId = n.id;
        f(node);
    }
}

}  // namespace recognition

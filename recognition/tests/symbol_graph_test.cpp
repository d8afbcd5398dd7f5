/*
 * Checks a graph of nodes keyed by type and id, in which a link is held as one edge on either
 * side, weight shared and code its own. Some tests add nodes straight to a bare
 * RecognitionContext; others draw symbols through GraphBuilder first, because notified drops and
 * centre lookups read the symbol tables behind the nodes. Adding a node returns an index that edge
 * reads and drops take, while linking and neighbour queries name nodes by type and id. Nodes are
 * added before they are linked.
 */
#include "recognition/graph/symbol_graph.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "recognition/graph/other_symbols.h"
#include "recognition/tests/graph_builder.h"

namespace recognition {
namespace {

using testing::GraphBuilder;

// Gives node indices, not symbol ids, in stored edge order, so comparing the result also checks
// that order.
std::vector<std::int32_t> targets(const RecognitionContext& ctx, std::int32_t node) {
    std::vector<std::int32_t> out;
    for (const SymbolEdge& e : SymbolNodeAt(ctx, node).edges) out.push_back(e.target);
    return out;
}

TEST(SymbolGraph, LinkingTwiceKeepsTheFirstWeightAndCodesOnBothSides) {
    RecognitionContext ctx;
    const std::int32_t head = AddSymbolNode(ctx, kNodeHead, 0);
    const std::int32_t stem = AddSymbolNode(ctx, kNodeStem, 0);
    LinkSymbols(ctx, 300, kNodeHead, 0, 4, kNodeStem, 0, 9);
    LinkSymbols(ctx, 120, kNodeHead, 0, 6, kNodeStem, 0, 10);
    // The same pair named from the stem's side, with the conflict weight -1, still counts as
    // already linked: neither the order of the ends nor the weight makes it a new link.
    LinkSymbols(ctx, -1, kNodeStem, 0, -1, kNodeHead, 0, -1);
    ASSERT_EQ(SymbolNodeAt(ctx, head).edges.size(), 1u);
    ASSERT_EQ(SymbolNodeAt(ctx, stem).edges.size(), 1u);
    EXPECT_EQ(GetEdgeWeight(ctx, head, 0), 300);
    EXPECT_EQ(GetEdgeWeight(ctx, stem, 0), 300);
    EXPECT_EQ(SymbolNodeAt(ctx, head).edges[0].code, 4);
    // The reverse code is read from the partner's edge: the head's edge holds 4 and the stem's
    // holds 9, so asking from the head gives 9 and from the stem 4.
    EXPECT_EQ(GetReverseEdgeCode(ctx, head, 0), 9);
    EXPECT_EQ(GetReverseEdgeCode(ctx, stem, 0), 4);
    // With one edge, position 0 is the whole valid range; 1 and -1 must throw rather than read
    // outside the list.
    EXPECT_THROW(GetEdgeWeight(ctx, head, 1), RecognitionFailure);
    EXPECT_THROW(GetEdgeTarget(ctx, head, -1), RecognitionFailure);
}

TEST(SymbolGraph, LookupsOrderByTypeThenIdWithoutOverflow) {
    RecognitionContext ctx;
    // Ids whose difference overflows 32 bits.
    const std::int32_t ids[] = {INT32_MAX, INT32_MIN, 0, -1, INT32_MAX - 1, 5};
    std::vector<std::int32_t> nodes;
    for (std::int32_t id : ids) nodes.push_back(AddSymbolNode(ctx, kNodeHead, id));
    // Reuses an id that a head already has, so the lookup must compare the type as well as the id.
    const std::int32_t big = AddSymbolNode(ctx, 1999, INT32_MIN);
    // Comparing ids by subtraction would fail here: INT32_MAX - INT32_MIN wraps to -1 in 32 bits,
    // which would sort the largest id before the smallest.
    for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(FindSymbolNode(ctx, kNodeHead, ids[i]), nodes[i]);
    EXPECT_EQ(FindSymbolNode(ctx, 1999, INT32_MIN), big);
    EXPECT_THROW(FindSymbolNode(ctx, kNodeHead, 6), RecognitionFailure);
    EXPECT_THROW(FindSymbolNode(ctx, kNodeStem, 0), RecognitionFailure);
    EXPECT_THROW(AddSymbolNode(ctx, -1, 0), RecognitionFailure);
    std::vector<std::int32_t> order;
    ForEachLiveNode(ctx, [&](std::int32_t n) { order.push_back(SymbolNodeAt(ctx, n).id); });
    // The second INT32_MIN belongs to type 1999: the type is compared first, so even the smallest
    // id comes after the heads.
    EXPECT_EQ(order, (std::vector<std::int32_t>{INT32_MIN, -1, 0, 5, INT32_MAX - 1, INT32_MAX, INT32_MIN}));
}

TEST(SymbolGraph, DropRemovesBackEdgesKeepsItsOwnAndTellsTheOwnerOnce) {
    GraphBuilder b;
    b.start();
    const std::int32_t h = b.head(100, 120, 400);
    const std::int32_t s = b.stem(340, 120, 400, 120);
    const std::int32_t other = b.stem(340, 200, 400, 200);
    AddSymbolNode(b.ctx, kNodeHead, h);
    AddSymbolNode(b.ctx, kNodeStem, s);
    AddSymbolNode(b.ctx, kNodeStem, other);
    LinkSymbols(b.ctx, 100, kNodeHead, h, 6, kNodeStem, s, 10);
    LinkSymbols(b.ctx, -1, kNodeHead, h, -1, kNodeStem, other, -1);
    const std::int32_t hn = b.node(kNodeHead, h);

    DropSymbolNode(b.ctx, hn, 1);
    EXPECT_TRUE(SymbolNodeAt(b.ctx, b.node(kNodeStem, s)).edges.empty());
    EXPECT_TRUE(SymbolNodeAt(b.ctx, b.node(kNodeStem, other)).edges.empty());
    // The dropped node keeps its own edges, link and conflict alike, so its former neighbours can
    // still be read from it although they no longer point back.
    EXPECT_EQ(targets(b.ctx, hn), (std::vector<std::int32_t>{b.node(kNodeStem, s), b.node(kNodeStem, other)}));
    EXPECT_EQ(SymbolNodeAt(b.ctx, hn).dropped, 1);
    std::vector<std::int32_t> ids;
    // The notified drop also takes the head out of the endpoint registry, under both of its
    // endpoint kinds.
    EXPECT_EQ(FindEndpoints(b.ctx, ids, kEndpointHeadFirst, 0, 0, 1200, 1000), 0);
    EXPECT_EQ(FindEndpoints(b.ctx, ids, kEndpointHeadLast, 0, 0, 1200, 1000), 0);

    // A second drop changes nothing, even after an edge to the dropped node was (wrongly) made again.
    LinkSymbols(b.ctx, 100, kNodeStem, s, 10, kNodeHead, h, 6);
    DropSymbolNode(b.ctx, hn, 1);
    EXPECT_EQ(SymbolNodeAt(b.ctx, b.node(kNodeStem, s)).edges.size(), 1u);

    // A drop without notify leaves the registry alone.
    DropSymbolNode(b.ctx, b.node(kNodeStem, other), 0);
    // Both stems are still found, including the one just dropped, because the last argument was 0.
    EXPECT_EQ(FindEndpoints(b.ctx, ids, kEndpointStemFirst, 0, 0, 1200, 1000), 2);
    // The walk skips dropped nodes.
    std::vector<std::int32_t> live;
    ForEachLiveNode(b.ctx, [&](std::int32_t n) { live.push_back(n); });
    EXPECT_EQ(live, (std::vector<std::int32_t>{b.node(kNodeStem, s)}));
}

TEST(SymbolGraph, NotifiedDropTellsEachOwner) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::int32_t id;
        bool fails;
    };
    const Case cases[] = {
        {"first text list: kept flag cleared", kNodeChordFirst, 1, false},
        {"second text list: id checked only", kNodeChordSecond, 1000, false},
        {"second text list: unknown id", kNodeChordSecond, 5, true},
        {"other symbol: dropped flag set", 300, 0, false},
        {"other symbol outside the table", 300, 3, true},
        {"type never created", 4, 0, true},
        {"type 31", 31, 0, true},
        {"type 2000", 2000, 0, true},
        {"ledger line outside the list", kNodeLedger, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b;
        b.start();
        b.textLine({{10, 10, 20, 20}, {30, 10, 40, 20}});
        b.textLine({{10, 10, 20, 20}}, TextList::Components);
        b.textLine({{10, 40, 20, 50}}, TextList::Components);
        AddOtherSymbol(b.ctx, 100, 100, 110, 110, 300, 0, 105);
        // Adding the node succeeds even for ids and types that no table knows; the notified drop
        // is where the owner is looked up and the mismatch throws. Ids in the text lists are line
        // * 1000 + item, so 1000 is the first item of the second Components line, while 5 would be
        // a sixth item in a first line that has one.
        const std::int32_t n = AddSymbolNode(b.ctx, c.type, c.id);
        if (c.fails) {
            EXPECT_THROW(DropSymbolNode(b.ctx, n, 1), RecognitionFailure);
            continue;
        }
        DropSymbolNode(b.ctx, n, 1);
        EXPECT_EQ(SymbolNodeAt(b.ctx, n).dropped, 1);
        if (c.type == kNodeChordFirst) {
            EXPECT_FALSE(IsTextItemKept(b.ctx, TextList::Clusters, 1));
            // The neighbouring item in the same line must keep its flag.
            EXPECT_TRUE(IsTextItemKept(b.ctx, TextList::Clusters, 0));
        }
        if (c.type == 300) {
            EXPECT_EQ(OtherSymbolAt(b.ctx, 0).dropped, 1);
        }
    }
}

TEST(SymbolGraph, WalkVisitsAddedNodesThatSortAfterTheCurrentOneOnce) {
    RecognitionContext ctx;
    AddSymbolNode(ctx, kNodeHead, 10);
    AddSymbolNode(ctx, kNodeHead, 20);
    AddSymbolNode(ctx, kNodeHead, 30);
    std::vector<std::int32_t> visited;
    ForEachLiveNode(ctx, [&](std::int32_t n) {
        // The id is copied out before nodes are added, since a growing node vector may move its
        // elements and leave a reference dangling.
        const std::int32_t id = SymbolNodeAt(ctx, n).id;
        visited.push_back(id);
        if (id == 20) {
            AddSymbolNode(ctx, kNodeHead, 25);  // after the current node: visited
            // This shifts the sorted order under the walk: 20 moves from position 1 to position 2,
            // so a walk that went on to position 1 + 1 would visit 20 again. It has to continue
            // from the current key instead.
            AddSymbolNode(ctx, kNodeHead, 5);   // before it: not visited, and 20 is not visited again
            AddSymbolNode(ctx, kNodeHead, 40);
        }
        // Runs at the last head, so a walk that merely went on to newly added nodes would wrongly
        // visit this stem.
        if (id == 40) AddSymbolNode(ctx, kNodeStem, 1);  // another type before: not visited
    });
    EXPECT_EQ(visited, (std::vector<std::int32_t>{10, 20, 25, 30, 40}));
}

TEST(SymbolGraph, LookupsFindNodesAddedAfterAnEarlierLookup) {
    RecognitionContext ctx;
    struct Key {
        std::int32_t type, id;
    };
    // Each batch is added after the lookups of the batches before it, with keys before, between and after theirs.
    const std::vector<std::vector<Key>> batches = {
        {{kNodeHead, 10}, {kNodeStem, 3}},
        {{kNodeHead, -4}, {kNodeHead, 11}, {kNodeBeam, INT32_MIN}, {kNodeStem, INT32_MAX}},
        {{kNodeStem, 2}, {1999, 0}, {kNodeHead, 10 + 1000}},
    };
    std::vector<std::pair<Key, std::int32_t>> added;
    for (const std::vector<Key>& batch : batches) {
        for (const Key& k : batch) added.push_back({k, AddSymbolNode(ctx, k.type, k.id)});
        // Rechecks the keys of earlier batches too: later additions that sort before them must not
        // change the index a key leads to.
        for (const auto& [k, node] : added) EXPECT_EQ(LookupSymbolNode(ctx, k.type, k.id), node) << k.type << " " << k.id;
        // A missing key gives -1 here, where FindSymbolNode throws.
        EXPECT_EQ(LookupSymbolNode(ctx, kNodeHead, 12), -1);
        // Id 10 exists, but under the head type.
        EXPECT_EQ(LookupSymbolNode(ctx, kNodeSlur, 10), -1);
    }
}

TEST(SymbolGraph, RestoreGivesBackTheSavedNodesMarksAndEdges) {
    RecognitionContext ctx;
    const std::int32_t a = AddSymbolNode(ctx, kNodeHead, 0);
    const std::int32_t s = AddSymbolNode(ctx, kNodeStem, 0);
    const std::int32_t c = AddSymbolNode(ctx, kNodeStem, 1);
    LinkSymbols(ctx, 200, kNodeHead, 0, 4, kNodeStem, 0, 9);
    LinkSymbols(ctx, -1, kNodeStem, 0, -1, kNodeStem, 1, -1);
    SymbolNodeAt(ctx, a).touched = 1;
    const std::vector<SymbolNode> saved = ctx.graph.nodes;
    SaveSymbolGraph(ctx);
    EXPECT_THROW(SaveSymbolGraph(ctx), RecognitionFailure);
    // The stem is linked to both other nodes, so this drop removes edges from their lists as well;
    // the restore has to bring those back along with the dropped mark.
    DropSymbolNode(ctx, s, 0);
    SymbolNodeAt(ctx, c).doubt = 1;
    // Marks are changed both ways after the save, doubt from 0 to 1 and touched from 1 to 0, so a
    // restore that merely cleared marks would fail.
    SymbolNodeAt(ctx, a).touched = 0;
    RestoreSymbolGraph(ctx);
    ASSERT_EQ(ctx.graph.nodes.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const SymbolNode& n = ctx.graph.nodes[i];
        EXPECT_EQ(n.type, saved[i].type);
        EXPECT_EQ(n.id, saved[i].id);
        EXPECT_EQ(n.dropped, saved[i].dropped);
        EXPECT_EQ(n.doubt, saved[i].doubt);
        EXPECT_EQ(n.touched, saved[i].touched);
        ASSERT_EQ(n.edges.size(), saved[i].edges.size());
        for (std::size_t k = 0; k < n.edges.size(); ++k) {
            EXPECT_EQ(n.edges[k].target, saved[i].edges[k].target);
            EXPECT_EQ(n.edges[k].code, saved[i].edges[k].code);
            EXPECT_EQ(n.edges[k].weight, saved[i].edges[k].weight);
        }
    }
    EXPECT_FALSE(ctx.graph.hasSnapshot);
    SaveSymbolGraph(ctx);  // a new snapshot is allowed after the restore
    RestoreSymbolGraph(ctx);
    // A restore uses up the snapshot, so a second one without a new save has nothing to return to.
    EXPECT_THROW(RestoreSymbolGraph(ctx), RecognitionFailure);
}

TEST(SymbolGraph, ChordCharactersAreNumberedByLineAndItem) {
    GraphBuilder b;
    b.start();
    b.textLine({{10, 10, 20, 20}, {30, 10, 40, 20}, {50, 10, 60, 20}});
    // The empty line adds no node but still takes a line number, so the next line's item gets 2 *
    // 1000 + 0 = 2000.
    b.textLine({});
    b.textLine({{10, 40, 20, 50}});
    b.textLine({{10, 10, 20, 20}}, TextList::Components);
    RegisterChordCharacters(b.ctx);
    std::vector<std::pair<std::int32_t, std::int32_t>> nodes;
    for (const SymbolNode& n : b.ctx.graph.nodes) nodes.emplace_back(n.type, n.id);
    // Nodes are stored in the order they were added, Clusters before Components, and not sorted by
    // type.
    EXPECT_EQ(nodes, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                         {30, 0}, {30, 1}, {30, 2}, {30, 2000}, {29, 0}}));
}

TEST(SymbolGraph, NodeCentres) {
    GraphBuilder b;
    b.start();
    b.stem(100, 10, 141, 13);
    b.head(20, 31, 50);
    b.beam(100, 40, 150, 51);
    b.ledger(280, 60, 81, -6);
    b.barLine(200, 203);
    b.textLine({{10, 10, 21, 31}});
    AddOtherSymbol(b.ctx, 5, 6, 9, 16, 48, 0, 10);
    struct Case {
        std::int32_t type, id, y, x;
    };
    // Centres are midpoints rounded down: the stem's rows 100 and 141 give 241 / 2 = 120 and its
    // columns 10 and 13 give 11. A head or ledger line has a single y, which is taken as it is.
    const Case cases[] = {
        {kNodeStem, 0, 120, 11},   {kNodeHead, 0, 50, 25},      {kNodeBeam, 0, 45, 125},
        {kNodeLedger, 0, 280, 70}, {kNodeBarLine, 0, 340, 201}, {kNodeChordFirst, 0, 20, 15},
        {48, 0, 11, 7},
    };
    for (const Case& c : cases) {
        const NodeCentre centre = GetNodeCentre(b.ctx, c.type, c.id);
        EXPECT_EQ(centre.y, c.y) << c.type;
        EXPECT_EQ(centre.x, c.x) << c.type;
    }
    EXPECT_THROW(GetNodeCentre(b.ctx, 4, 0), RecognitionFailure);
    EXPECT_THROW(GetNodeCentre(b.ctx, kNodeStem, 1), RecognitionFailure);
}

TEST(SymbolGraph, NeighbourQueries) {
    RecognitionContext ctx;
    AddSymbolNode(ctx, kNodeHead, 0);
    for (std::int32_t s = 0; s < 4; ++s) AddSymbolNode(ctx, kNodeStem, s);
    AddSymbolNode(ctx, 48, 0);
    LinkSymbols(ctx, 500, kNodeHead, 0, 4, kNodeStem, 0, 9);
    LinkSymbols(ctx, 200, kNodeHead, 0, 6, kNodeStem, 1, 10);
    LinkSymbols(ctx, 200, kNodeHead, 0, 4, kNodeStem, 2, 9);
    LinkSymbols(ctx, -1, kNodeHead, 0, -1, kNodeStem, 3, -1);
    LinkSymbols(ctx, 700, kNodeHead, 0, 11, 48, 0, 11);
    // The lowest weight wins: code 4 leads to stem 0 at 500 and stem 2 at 200. The result is the
    // stem's id, not its node index.
    EXPECT_EQ(FindBestNeighbour(ctx, 0, kNodeHead, kNodeStem, 4), 2);
    // Stem 3 has the lowest number, -1, but that marks a conflict and must be left out before
    // weights are compared.
    EXPECT_EQ(FindBestNeighbour(ctx, 0, kNodeHead, kNodeStem, kAnyCode), 1);  // the first of equal weights
    EXPECT_EQ(FindBestNeighbour(ctx, 0, kNodeHead, kNodeStem, 11), -1);
    std::int32_t out[4];
    EXPECT_EQ(CollectNeighbours(ctx, 0, kNodeHead, kNodeStem, out, 4), 3);  // the conflict is no neighbour
    EXPECT_EQ(out[2], 2);
    // The last argument is the capacity of the output array; collecting stops there, and the count
    // returned is what was written.
    EXPECT_EQ(CollectNeighbours(ctx, 0, kNodeHead, kNodeStem, out, 2), 2);
    // The predicate sees the neighbour's type, so the edge of weight 700 wins although the stems
    // have lower weights.
    const NeighbourRef r = FindBestNeighbourBy(ctx, 0, kNodeHead, [](std::int32_t t) { return t == 48; });
    EXPECT_EQ(r.type, 48);
    EXPECT_EQ(r.id, 0);
    EXPECT_EQ(FindBestNeighbourBy(ctx, 0, kNodeHead, [](std::int32_t t) { return t == 5; }).id, -1);
    // Removes the link on both sides; the tie at 200 is then gone and stem 2 becomes the best.
    UnlinkFromStem(ctx, kNodeHead, 0, 1);
    EXPECT_EQ(FindBestNeighbour(ctx, 0, kNodeHead, kNodeStem, kAnyCode), 2);
    EXPECT_TRUE(SymbolNodeAt(ctx, FindSymbolNode(ctx, kNodeStem, 1)).edges.empty());
}

}  // namespace
}  // namespace recognition

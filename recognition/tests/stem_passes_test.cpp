#include "recognition/graph/stem_passes.h"

#include <gtest/gtest.h>

#include "recognition/graph/survival.h"
#include "recognition/tests/graph_builder.h"

namespace recognition {
namespace {

using testing::GraphBuilder;
using testing::at;
using testing::kWeakHeadScore;
using testing::kWeakStemScore;

// A stem at x 200 from row 300 to 400 (spacing 20), with heads left of it near its bottom.
TEST(StemPasses, StemIsConfident) {
    struct Case {
        const char* name;
        std::int32_t heads;  // filled heads on the left, 20 rows apart from the bottom up
        bool weak;           // weak heads and stem
        bool beam;           // an ordinary beam at the top
        bool confident;
    };
    const Case cases[] = {
        {"two heads of one kind, both weak, no beam", 2, true, false, true},
        {"one weak head", 1, true, false, false},
        {"one weak head and an ordinary beam", 1, true, true, true},
        {"one strong head on a strong stem", 1, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(20);
        b.start();
        const std::int32_t stem = b.stem(300, 200, 400, 200, c.weak ? kWeakStemScore : 0);
        for (std::int32_t k = 0; k < c.heads; ++k) {
            const std::int32_t h = b.head(178, 200, 395 - 20 * k, kHeadFilled, 2 - 2 * k);
            if (c.weak) b.ctx.noteHeads.heads[at(h)].score = kWeakHeadScore;
        }
        if (c.beam) b.beam(200, 302, 260, 302);
        ConnectSymbols(b.ctx);
        EXPECT_EQ(StemIsConfident(b.ctx, b.node(kNodeStem, stem)), c.confident);
    }
    GraphBuilder b(20);
    b.start();
    const std::int32_t bare = b.stem(300, 200, 400, 200);
    ConnectSymbols(b.ctx);
    EXPECT_THROW(StemIsConfident(b.ctx, b.node(kNodeStem, bare)), RecognitionFailure);
}

TEST(StemPasses, SecondsOnBothSidesCarryAStem) {
    GraphBuilder b(20);
    b.start();
    const std::int32_t stem = b.stem(300, 200, 400, 200, kWeakStemScore);
    const std::int32_t left = b.head(178, 200, 360, kHeadFilled, 1);
    const std::int32_t right = b.head(200, 222, 350, kHeadFilled, 0);
    b.ctx.noteHeads.heads[at(left)].score = kWeakHeadScore;
    b.ctx.noteHeads.heads[at(right)].score = kWeakHeadScore;
    ConnectSymbols(b.ctx);
    EXPECT_TRUE(StemIsConfident(b.ctx, b.node(kNodeStem, stem)));
}

TEST(StemPasses, SplitSharedStems) {
    // The pair of a second meets at row 355; a quarter spacing is 5 rows.
    struct Case {
        const char* name;
        std::int32_t rightPosition;  // 0: a second with the left head at position 1
        bool split;
    };
    const Case cases[] = {{"second", 0, true}, {"no second", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(20);
        b.start();
        const std::int32_t stem = b.stem(300, 200, 400, 200);
        const std::int32_t lower = b.head(178, 200, 360, kHeadFilled, 1);
        const std::int32_t upper = b.head(200, 222, 350, kHeadFilled, c.rightPosition);
        ConnectSymbols(b.ctx);
        const std::int32_t stemNode = b.node(kNodeStem, stem);
        SplitSharedStems(b.ctx, stemNode);
        if (!c.split) {
            EXPECT_EQ(b.ctx.stems.stems.size(), 1u);
            EXPECT_EQ(SymbolNodeAt(b.ctx, stemNode).dropped, 0);
            continue;
        }
        ASSERT_EQ(b.ctx.stems.stems.size(), 3u);
        EXPECT_NE(SymbolNodeAt(b.ctx, stemNode).dropped, 0);
        EXPECT_EQ(StemAt(b.ctx, 1).Bottom, 355);
        EXPECT_EQ(StemAt(b.ctx, 2).Top, 356);
        EXPECT_NE(b.edge(kNodeHead, upper, kNodeStem, 1), nullptr);
        EXPECT_EQ(b.edge(kNodeHead, upper, kNodeStem, 2), nullptr);
        EXPECT_NE(b.edge(kNodeHead, lower, kNodeStem, 2), nullptr);
        EXPECT_EQ(b.edge(kNodeHead, lower, kNodeStem, 1), nullptr);
    }
    // Heads and other nodes pass untouched.
    GraphBuilder b(20);
    b.start();
    const std::int32_t h = b.head(178, 200, 360);
    ConnectSymbols(b.ctx);
    SplitSharedStems(b.ctx, b.node(kNodeHead, h));
    EXPECT_TRUE(b.ctx.stems.stems.empty());
}

// A chord of two heads on a stem rising from x 200 and a chord of two on a stem falling from x 178 share the
// head at row 340: it is given to one stem, and each stem ends at its outer head.
TEST(StemPasses, HeadBetweenTwoStemsGoesToOne) {
    GraphBuilder b(20);
    b.start();
    const std::int32_t up = b.stem(240, 200, 345, 200);
    const std::int32_t down = b.stem(335, 178, 440, 178);
    const std::int32_t high = b.head(178, 200, 300, kHeadFilled, -4);
    const std::int32_t shared = b.head(178, 200, 340, kHeadFilled, 0);
    const std::int32_t low = b.head(178, 200, 380, kHeadFilled, 4);
    ConnectSymbols(b.ctx);
    ASSERT_EQ(FindBestNeighbour(b.ctx, shared, kNodeHead, kNodeStem, 6), up);
    ASSERT_EQ(FindBestNeighbour(b.ctx, shared, kNodeHead, kNodeStem, 4), down);
    ASSERT_NE(b.edge(kNodeHead, high, kNodeStem, up), nullptr);
    ASSERT_NE(b.edge(kNodeHead, low, kNodeStem, down), nullptr);
    BalanceHeadStems(b.ctx, b.node(kNodeHead, shared));
    const bool onUp = b.edge(kNodeHead, shared, kNodeStem, up) != nullptr;
    const bool onDown = b.edge(kNodeHead, shared, kNodeStem, down) != nullptr;
    EXPECT_NE(onUp, onDown) << "the shared head stays on exactly one stem";
    EXPECT_EQ(StemAt(b.ctx, up).Bottom, onUp ? 340 : 300);
    EXPECT_EQ(StemAt(b.ctx, down).Top, onDown ? 340 : 380);
    const SymbolEdge* outer = b.edge(kNodeStem, up, kNodeHead, onUp ? shared : high);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->code, 10);
    // A head with a single stem is left alone.
    BalanceHeadStems(b.ctx, b.node(kNodeHead, high));
    EXPECT_NE(b.edge(kNodeHead, high, kNodeStem, up), nullptr);
}

}  // namespace
}  // namespace recognition

#include "recognition/graph/trial_pass.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/graph/survival.h"
#include "recognition/graph/symbol_regions.h"
#include "recognition/strokes/slurs.h"
#include "recognition/tests/graph_builder.h"

namespace recognition {
namespace {

using testing::GraphBuilder;
using testing::at;
using testing::kWeakHeadScore;
using testing::kWeakStemScore;

struct NodeState {
    std::int32_t type, id, dropped, doubt;
    std::vector<std::int32_t> edges;  // target, code, weight
    bool operator==(const NodeState&) const = default;
};

std::vector<NodeState> graphState(const RecognitionContext& ctx) {
    std::vector<NodeState> out;
    for (std::int32_t n = 0; n < SymbolNodeCount(ctx); ++n) {
        const SymbolNode& s = SymbolNodeAt(ctx, n);
        NodeState st{s.type, s.id, s.dropped, s.doubt, {}};
        for (const SymbolEdge& e : s.edges) st.edges.insert(st.edges.end(), {e.target, e.code, e.weight});
        out.push_back(st);
    }
    return out;
}

// Spacing 20. A chord of two filled heads on a stem at x 200 (confident), a weak head on a weak stem at x 500
// (a doubtful pair; its ink may start lower than the candidate), and a weak whole head at x 800.
struct TrialPage {
    GraphBuilder b{20, 300};
    std::int32_t chordStem = 0, doubtStem = 0, doubtHead = 0, loneHead = 0;

    explicit TrialPage(std::int32_t doubtStemTop = 300) {
        DrawVerticalStroke(b.page, 200, 2, 300, 400);
        DrawNoteHead(b.page, 189, 395, 11, 8);
        DrawNoteHead(b.page, 189, 375, 11, 8);
        DrawVerticalStroke(b.page, 500, 2, doubtStemTop, 400);
        DrawNoteHead(b.page, 489, 395, 11, 8);
        DrawNoteHead(b.page, 811, 350, 11, 8);
        b.start();
        chordStem = b.stem(300, 200, 400, 200);
        b.head(178, 200, 395, kHeadFilled, 2);
        b.head(178, 200, 375, kHeadFilled, 0);
        doubtStem = b.stem(300, 500, 400, 500, kWeakStemScore);
        doubtHead = b.head(478, 500, 395, kHeadFilled, 2);
        loneHead = b.head(800, 822, 350, kHeadWhole, -1);
        b.ctx.noteHeads.heads[at(doubtHead)].score = kWeakHeadScore;
        b.ctx.noteHeads.heads[at(loneHead)].score = kWeakHeadScore;
        ConnectSymbols(b.ctx);
    }
};

TEST(TrialPass, ConfidentInkGoesDoubtfulInkBecomesRegionsGraphIsRestored) {
    TrialPage p;
    RecognitionContext& ctx = p.b.ctx;
    const std::vector<NodeState> before = graphState(ctx);
    RunTrialPass(ctx);
    EXPECT_EQ(graphState(ctx), before);
    EXPECT_FALSE(ctx.graph.hasSnapshot);
    EXPECT_EQ(CountRectBlack(ctx, 280, 160, 420, 230), 0) << "confident chord";
    EXPECT_EQ(CountRectBlack(ctx, 280, 460, 420, 530), 0) << "doubtful pair";
    EXPECT_EQ(CountRectBlack(ctx, 330, 780, 370, 840), 0) << "doubtful head";

    ASSERT_GE(SymbolRegionCount(ctx), 3);
    const SymbolRegion& stem = SymbolRegionAt(ctx, 0);
    const SymbolRegion& head = SymbolRegionAt(ctx, 1);
    EXPECT_EQ(stem.type, kNodeStem);
    EXPECT_EQ(stem.id, p.doubtStem);
    EXPECT_EQ(stem.kind, kRegionPairHalf);
    EXPECT_EQ(stem.score, kRegionPairScore);
    EXPECT_EQ(head.type, kNodeHead);
    EXPECT_EQ(head.id, p.doubtHead);
    EXPECT_EQ(head.kind, kRegionPairHalf);
    const RegionPair* pair = FindRegionPair(ctx, 0, 1);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->value, (GetHeadQuality(ctx, p.doubtHead) + kWeakStemScore) / 2);
    EXPECT_EQ(FindRegionPair(ctx, 1, 0), nullptr);
    for (std::int32_t r = 2; r < SymbolRegionCount(ctx); ++r) {
        EXPECT_EQ(SymbolRegionAt(ctx, r).type, kNodeHead);
        EXPECT_EQ(SymbolRegionAt(ctx, r).id, p.loneHead);
    }
    EXPECT_EQ(ctx.trial.capacity, 2u);
    EXPECT_EQ(ctx.trial.pairs.size(), 1u);
}

TEST(TrialPass, ShortDoubtfulStemGivesNoRegionItsHeadOne) {
    // The stem's ink is shorter than one spacing: only the head's ink becomes a region.
    TrialPage p(385);
    RecognitionContext& ctx = p.b.ctx;
    RunTrialPass(ctx);
    ASSERT_GE(SymbolRegionCount(ctx), 1);
    const SymbolRegion& head = SymbolRegionAt(ctx, 0);
    EXPECT_EQ(head.type, kNodeHead);
    EXPECT_EQ(head.id, p.doubtHead);
    EXPECT_EQ(head.kind, kRegionCandidate);
    EXPECT_EQ(head.score, GetHeadQuality(ctx, p.doubtHead));
    for (std::int32_t r = 0; r < SymbolRegionCount(ctx); ++r) EXPECT_NE(SymbolRegionAt(ctx, r).type, kNodeStem);
    EXPECT_EQ(CountRectBlack(ctx, 280, 460, 420, 530), 0);
}

// A bar line with no link to another staff is doubtful; its ink under the staff-high outline becomes a
// region when it is at least two spacings high. Shorter ink (a natural's or sharp's upright read as a bar)
// stays on the page for the components that the symbol classification reads.
struct DoubtfulBarCase {
    const char* name;
    std::int32_t top, bottom;  // the drawn stroke's rows; the staff's lines lie at rows 300 to 380
    bool region;
};

TEST(TrialPass, DoubtfulBarInkTooShortForABarStaysOnThePage) {
    const DoubtfulBarCase cases[] = {
        {"bar over the staff", 300, 381, true},
        {"natural upright inside the staff", 328, 362, false},
        {"upright just short of two spacings", 326, 365, false},
    };
    for (const DoubtfulBarCase& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b;
        DrawVerticalStroke(b.page, 600, 3, c.top, c.bottom);
        b.start();
        const std::int32_t bar = b.barLine(600, 602);
        ConnectSymbols(b.ctx);
        RunTrialPass(b.ctx);
        std::int32_t barRegions = 0;
        for (std::int32_t r = 0; r < SymbolRegionCount(b.ctx); ++r)
            if (SymbolRegionAt(b.ctx, r).type == kNodeBarLine && SymbolRegionAt(b.ctx, r).id == bar) ++barRegions;
        EXPECT_EQ(barRegions, c.region ? 1 : 0);
        EXPECT_EQ(CountRectBlack(b.ctx, c.top, 598, c.bottom, 606), c.region ? 0 : 3 * (c.bottom - c.top));
    }
}

// A confident slur's ink goes from the page over its whole length, not only where it crosses the staff's
// lines (rows 300 to 380), so that an upright it crosses (a natural's, rows 360 to 430 at x 600) stays a
// component of its own; the upright keeps its ink above and below the slur.
struct ConfidentSlurCase {
    const char* name;
    std::int32_t top;  // the slur's rows top .. top + 5, columns 400 to 800
};

TEST(TrialPass, ConfidentSlurInkGoesOverItsWholeLength) {
    const ConfidentSlurCase cases[] = {
        {"slur below the staff", 400},
        {"slur between two lines", 367},
    };
    for (const ConfidentSlurCase& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b;
        b.page.fillRect(400, c.top, 800, c.top + 5);
        DrawVerticalStroke(b.page, 600, 3, 360, 430);
        b.start();
        Slur s;
        s.StartX = 400;
        s.StartY = c.top + 2;
        s.EndX = 799;
        s.EndY = c.top + 2;
        s.Radius = 2000;
        s.columns.assign(400, SlurColumn{c.top, c.top + 5, 0});
        b.ctx.slurs.slurs.push_back(s);
        AddEndpoint(b.ctx, s.StartX, s.StartY, kEndpointSlurStart, 0);
        AddEndpoint(b.ctx, s.EndX, s.EndY, kEndpointSlurEnd, 0);
        ConnectSymbols(b.ctx);
        RunTrialPass(b.ctx);
        EXPECT_EQ(CountRectBlack(b.ctx, c.top, 400, c.top + 5, 590), 0) << "slur left of the upright";
        EXPECT_EQ(CountRectBlack(b.ctx, c.top, 610, c.top + 5, 800), 0) << "slur right of the upright";
        EXPECT_EQ(CountRectBlack(b.ctx, 360, 600, 430, 603), 3 * (70 - 5)) << "the upright outside the slur";
    }
}

TEST(TrialPass, ShapesHaveMinimumSizesAndOutlinesExistOnlyForFourTypes) {
    GraphBuilder b(20, 300);
    DrawVerticalStroke(b.page, 200, 2, 300, 400);
    b.start();
    const std::int32_t stem = b.stem(300, 200, 400, 200);
    const CandidateBitmap shape = BuildCandidateShape(b.ctx, kNodeStem, stem);
    EXPECT_EQ(shape.height, 100);
    EXPECT_GE(shape.width, 2);
    EXPECT_EQ(CountRectBlack(b.ctx, 290, 190, 410, 210), 0);
    // Built again on the erased page: no ink, no bitmap.
    EXPECT_EQ(BuildCandidateShape(b.ctx, kNodeStem, stem).width, 0);
    Outline outline;
    EXPECT_THROW(CandidateOutline(b.ctx, kNodeBeam, 0, outline), RecognitionFailure);
    EXPECT_THROW(BuildCandidateShape(b.ctx, kNodeLedger, 0), RecognitionFailure);
    EXPECT_THROW(EraseCandidate(b.ctx, 5, kNodeStem), RecognitionFailure);
}

TEST(SymbolRegions, PairsAreFoundAfterEveryAppend) {
    RecognitionContext ctx;
    for (std::int32_t k = 0; k < 6; ++k) {
        CandidateBitmap b;
        b.y = k;
        b.x = 2 * k;
        b.height = 2;
        b.width = 3;
        b.bits.assign(CandidateBitmap::wordsFor(2, 3), 0x3F);
        EXPECT_EQ(AddSymbolRegion(ctx, std::move(b), kNodeHead, k, 10, kRegionCandidate), k);
    }
    AddRegionPair(ctx, 4, 5, 7);
    AddRegionPair(ctx, 0, 1, 3);
    ASSERT_NE(FindRegionPair(ctx, 0, 1), nullptr);
    EXPECT_EQ(FindRegionPair(ctx, 0, 1)->value, 3);
    AddRegionPair(ctx, 2, 3, 9);  // appended after a lookup: sorted again before the next one
    ASSERT_NE(FindRegionPair(ctx, 2, 3), nullptr);
    EXPECT_EQ(FindRegionPair(ctx, 2, 3)->value, 9);
    EXPECT_EQ(FindRegionPair(ctx, 4, 5)->value, 7);
    EXPECT_EQ(FindRegionPair(ctx, 5, 4), nullptr);
    EXPECT_THROW(AddRegionPair(ctx, 0, 6, 1), RecognitionFailure);
    EXPECT_THROW(SymbolRegionAt(ctx, 6), RecognitionFailure);
    CandidateBitmap empty;
    EXPECT_THROW(AddSymbolRegion(ctx, std::move(empty), kNodeHead, 0, 0, kRegionCandidate), RecognitionFailure);
    FreeSymbolRegions(ctx);
    EXPECT_EQ(SymbolRegionCount(ctx), 0);
}

}  // namespace
}  // namespace recognition

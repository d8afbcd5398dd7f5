#include "recognition/graph/survival.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "recognition/graph/other_symbol_codes.h"
#include "recognition/graph/other_symbol_relations.h"
#include "recognition/tests/graph_builder.h"

namespace recognition {
namespace {

using testing::GraphBuilder;

TEST(Survival, BaseBeliefAndSupportUpdates) {
    for (double w : {std::exp(2.5), std::exp(4.5), 1.5}) {
        EXPECT_DOUBLE_EQ(BaseBelief(w, 0), w / (w + 1));
        EXPECT_DOUBLE_EQ(BaseBelief(w, 1024), 0.5);
    }
    EXPECT_DOUBLE_EQ(BaseBelief(std::exp(2.0), 512), std::exp(2.0) / (std::exp(2.0) + std::exp(1.0)));
    EXPECT_NEAR(SupportUpdate(0.5, 0.8, 0.25), 0.74, 1e-12);
    EXPECT_DOUBLE_EQ(SupportUpdate(0.3, 0.0, 0.5), 0.3);  // no belief in the supporter: no change
    EXPECT_DOUBLE_EQ(SupportUpdate(0.3, 0.9, 1.0), 0.3);  // the worst edge: no change
    EXPECT_NEAR(SupportUpdate2(0.5, 0.8, 0.25, 0.6, 0.5), 0.5 * (0.48 / 0.5625 + 0.32 / 0.625 + 0.12 / 0.75 + 0.08), 1e-12);
    // With one supporter absent (r = 0) the two-supporter update is the single one.
    EXPECT_NEAR(SupportUpdate2(0.4, 0.7, 0.3, 0.0, 0.9), SupportUpdate(0.4, 0.7, 0.3), 1e-12);
}

// A stem at x 200 rising from a filled head at its bottom left (position 2), and a second head right of the
// stem, nearer its top.
TEST(Survival, HeadRule) {
    struct Case {
        const char* name;
        std::int32_t kind, position;
        bool dropped;
    };
    const Case cases[] = {
        {"displaced head of a second", kHeadFilled, 1, false},
        {"displaced head of a second, other direction", kHeadOpen, 3, false},
        {"small head on the wrong side", kHeadSmall, 1, true},
        {"not a second", kHeadFilled, -1, true},
        {"whole head without a stem", kHeadWhole, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(20);
        b.start();
        const std::int32_t stem = b.stem(300, 200, 400, 200);
        const std::int32_t base = b.head(178, 200, 395, kHeadFilled, 2);
        const std::int32_t second = b.head(200, 222, 385, c.kind, c.position);
        const std::int32_t lone = b.head(600, 622, 385);
        ConnectSymbols(b.ctx);
        EXPECT_EQ(FailsSurvivalRule(b.ctx, b.node(kNodeHead, second)), c.dropped);
        EXPECT_FALSE(FailsSurvivalRule(b.ctx, b.node(kNodeHead, base)));
        EXPECT_FALSE(FailsSurvivalRule(b.ctx, b.node(kNodeStem, stem)));
        EXPECT_TRUE(FailsSurvivalRule(b.ctx, b.node(kNodeHead, lone)));
        const std::int32_t stemNode = b.node(kNodeStem, stem);
        EXPECT_TRUE(StemRisesFromBottom(b.ctx, stemNode, 385, stem));
        StemHeadList heads;
        ListStemHeads(b.ctx, stemNode, heads);
        ASSERT_EQ(heads.count, c.kind == kHeadWhole ? 1 : 2);
        EXPECT_EQ(heads.heads[static_cast<std::size_t>(heads.count - 1)].head, base);  // sorted by y
    }
}

TEST(Survival, StemCarriesSecondAndRisesFromBottom) {
    GraphBuilder b(20);
    b.start();
    const std::int32_t stem = b.stem(300, 200, 400, 200);
    b.head(178, 200, 360, kHeadFilled, 1);  // along the stem, left
    b.head(200, 222, 350, kHeadFilled, 0);  // along the stem, right, one higher
    ConnectSymbols(b.ctx);
    const std::int32_t node = b.node(kNodeStem, stem);
    EXPECT_EQ(StemCarriesSecond(b.ctx, stem, node), 1);
    EXPECT_FALSE(FailsSurvivalRule(b.ctx, node));
    // No end head: the stem rises when its middle lies above the head.
    EXPECT_TRUE(StemRisesFromBottom(b.ctx, node, 351, stem));
    EXPECT_FALSE(StemRisesFromBottom(b.ctx, node, 350, stem));

    GraphBuilder c(20);
    c.start();
    const std::int32_t lonely = c.stem(300, 200, 400, 200);
    c.head(178, 200, 360, kHeadFilled, 1);
    c.head(200, 222, 350, kHeadFilled, 2);  // one lower on the right: no second
    ConnectSymbols(c.ctx);
    EXPECT_EQ(StemCarriesSecond(c.ctx, lonely, c.node(kNodeStem, lonely)), 0);
    EXPECT_TRUE(FailsSurvivalRule(c.ctx, c.node(kNodeStem, lonely)));
}

// A stem at x 200 with a filled head at each end: one left of it at its bottom (the head of a rising stem) and one
// right of it at its top (the head of a hanging stem), a second stem at x 300, and a beam over both stems' tops or
// under their bottoms, or none. Where a beam meets the stem at one end, a head read at that end is the beam's join
// with the stem, however well it is read: the stem belongs to the head at its other end. Without a beam the better
// read head decides.
TEST(Survival, AHeadWhereABeamMeetsTheStemGivesWayToTheOtherEnd) {
    struct Case {
        const char* name;
        std::int32_t beamRow;  // 0: no beam
        std::int32_t topScore, bottomScore;
        bool rises;
    };
    const Case cases[] = {
        {"beam at the top, the head there read better", 302, 0, 100000, true},
        {"beam at the top, the heads read alike", 302, 0, 0, true},
        {"beam at the bottom, the head there read better", 398, 100000, 0, false},
        {"no beam, the bottom head read better", 0, 100000, 0, true},
        {"no beam, the top head read better", 0, 0, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(20);
        b.start();
        const std::int32_t stem = b.stem(300, 200, 400, 200);
        b.stem(300, 300, 400, 300);
        const std::int32_t top = b.head(200, 222, 305, kHeadFilled, -4);
        const std::int32_t bottom = b.head(178, 200, 395, kHeadFilled, 6);
        b.ctx.noteHeads.heads[testing::at(top)].score = c.topScore;
        b.ctx.noteHeads.heads[testing::at(bottom)].score = c.bottomScore;
        if (c.beamRow != 0) b.beam(200, c.beamRow, 300, c.beamRow);
        ConnectSymbols(b.ctx);
        const std::int32_t stemNode = b.node(kNodeStem, stem);
        EXPECT_EQ(StemRisesFromBottom(b.ctx, stemNode, 350, stem), c.rises);
        EXPECT_EQ(FailsSurvivalRule(b.ctx, b.node(kNodeHead, top)), c.rises);
        EXPECT_EQ(FailsSurvivalRule(b.ctx, b.node(kNodeHead, bottom)), !c.rises);
    }
}

TEST(Survival, OuterLedgerLineWithoutHeadFalls) {
    GraphBuilder b(20);
    b.start();
    const std::int32_t inner = b.ledger(280, 500, 530, -6);
    const std::int32_t outer = b.ledger(260, 500, 530, -8);
    const std::int32_t alone = b.ledger(280, 800, 830, -6);
    ConnectSymbols(b.ctx);
    EXPECT_FALSE(FailsSurvivalRule(b.ctx, b.node(kNodeLedger, inner)));
    EXPECT_TRUE(FailsSurvivalRule(b.ctx, b.node(kNodeLedger, outer)));
    EXPECT_TRUE(FailsSurvivalRule(b.ctx, b.node(kNodeLedger, alone)));
}

TEST(Survival, RelaxationRepeatsUntilNothingFalls) {
    GraphBuilder b(20);
    b.start();
    const std::int32_t inner = b.ledger(280, 500, 530, -6);
    b.ledger(260, 500, 530, -8);
    b.head(503, 527, 260);  // on the outer line, without a stem
    const std::int32_t kept = b.head(703, 727, 400, kHeadWhole);
    ConnectSymbols(b.ctx);
    // The head falls first, then the outer line, and only in the next pass the inner one.
    EXPECT_FALSE(FailsSurvivalRule(b.ctx, b.node(kNodeLedger, inner)));
    RelaxSymbolGraph(b.ctx, 1);
    std::int32_t live = 0;
    ForEachLiveNode(b.ctx, [&](std::int32_t) { ++live; });
    EXPECT_EQ(live, 1);
    EXPECT_EQ(SymbolNodeAt(b.ctx, b.node(kNodeHead, kept)).dropped, 0);
    std::vector<std::int32_t> ids;
    EXPECT_EQ(FindEndpoints(b.ctx, ids, kEndpointLedgerLeft, 0, 0, 1200, 1000), 0);
    EXPECT_EQ(FindEndpoints(b.ctx, ids, kEndpointHeadFirst, 0, 0, 1200, 1000), 1);
}

TEST(Survival, MarkRules) {
    struct Case {
        const char* name;
        std::int32_t code;
        std::vector<std::int32_t> neighbourTypes;
        bool dropped;
    };
    const Case cases[] = {
        {"118 with a bar line and a second 118", 118, {kNodeBarLine, 118}, false},
        {"118 with a bar line only", 118, {kNodeBarLine}, true},
        {"118 with a second 118 only", 118, {118}, true},
        {"dot after a head", 48, {kNodeHead}, false},
        {"dot after a rest", 48, {55}, false},
        {"dot after a stem", 48, {kNodeStem}, true},
        {"head mark on a stem", 81, {kNodeStem}, false},
        {"head mark alone", 50, {}, true},
        {"dynamic mark alone", 300, {}, false},
        {"flat before a head", kCodeFlat, {kNodeHead}, false},
        {"flat under a chord name, no head", kCodeFlat, {kNodeChordFirst}, true},
        {"sharp alone", kCodeSharp, {}, true},
        {"sharp beside a stem only", kCodeSharp, {kNodeStem}, true},
        {"natural alone, as a key change prints it", kCodeNatural, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecognitionContext ctx;
        const std::int32_t node = AddSymbolNode(ctx, c.code, 0);
        std::int32_t id = 1;
        for (std::int32_t type : c.neighbourTypes) {
            AddSymbolNode(ctx, type, id);
            LinkSymbols(ctx, 1024, c.code, 0, 11, type, id, 11);
            ++id;
        }
        EXPECT_EQ(FailsSurvivalRule(ctx, node), c.dropped);
    }
}

// Stems at x 200 and 300 with heads at their bottoms; a beam over their tops.
TEST(Survival, BeamRule) {
    struct Case {
        const char* name;
        bool secondStem, secondHead;
        std::int32_t secondGap;
        bool dropped;
    };
    const Case cases[] = {
        {"both ends on stems", true, true, 0, false},
        {"no stem at the right end", false, false, 0, true},
        {"a stem with a free end", true, false, 0, true},
        {"a broken stem is not a free end", true, false, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(20);
        b.start();
        b.stem(300, 200, 400, 200);
        b.head(178, 200, 395);
        if (c.secondStem) b.stem(300, 300, 400, 300, 0, c.secondGap);
        if (c.secondHead) b.head(278, 300, 395);
        const std::int32_t beam = b.beam(200, 302, 300, 302);
        ConnectSymbols(b.ctx);
        EXPECT_EQ(FailsSurvivalRule(b.ctx, b.node(kNodeBeam, beam)), c.dropped);
    }
}

// Three stems at x 200, 260 and 320 with heads at their bottoms, and two overlapping readings of the ink over
// their tops: the whole beam from the first stem to the third, its left end a few pixels short of the first stem
// (rated a little worse there), and a piece of it over the first two stems only, which the whole beam takes in.
// The piece gives way, so the third stem keeps its beam; readings of which neither takes in the other are
// decided by belief.
TEST(Survival, APieceOfABeamGivesWayToTheWholeBeam) {
    struct Case {
        const char* name;
        std::int32_t pieceLeft, pieceRight;  // the second reading's ends
        bool pieceKept, wholeKept;
    };
    const Case cases[] = {
        {"a piece over the first two stems", 197, 262, false, true},
        {"a piece over the last two stems", 258, 322, false, true},
        {"a reading past the whole beam's end is no piece of it", 197, 382, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(20);
        b.page.fillRect(196, 300, std::max(324, c.pieceRight + 2), 305);
        for (const std::int32_t x : {200, 260, 320, 380}) b.page.fillRect(x - 1, 300, x + 1, 400);
        b.start();
        for (const std::int32_t x : {200, 260, 320, 380}) {
            b.stem(300, x, 400, x);
            b.head(x - 22, x, 395);
        }
        const std::int32_t whole = b.beam(204, 298, 320, 302);
        const std::int32_t piece = b.beam(c.pieceLeft, 302, c.pieceRight, 302);
        ConnectSymbols(b.ctx);
        ResolveConflicts(b.ctx, 1);
        EXPECT_EQ(SymbolNodeAt(b.ctx, b.node(kNodeBeam, piece)).dropped == 0, c.pieceKept);
        EXPECT_EQ(SymbolNodeAt(b.ctx, b.node(kNodeBeam, whole)).dropped == 0, c.wholeKept);
    }
}

TEST(Survival, ShortBeamNeedsAChainToAnOrdinaryBeam) {
    for (const bool ordinary : {true, false}) {
        SCOPED_TRACE(ordinary);
        GraphBuilder b(20);
        b.start();
        b.stem(300, 200, 400, 200, 0, 20);
        b.head(178, 200, 395);
        b.stem(300, 300, 400, 300);
        b.head(278, 300, 395);
        if (ordinary) b.beam(200, 302, 300, 302);
        const std::int32_t hook = b.beam(200, 325, 240, 325, 1);
        ConnectSymbols(b.ctx);
        EXPECT_EQ(FailsSurvivalRule(b.ctx, b.node(kNodeBeam, hook)), !ordinary);
    }
}

// Other symbols of code 300 have no rule: their beliefs come from their quality and box alone.
struct Marks {
    GraphBuilder b{20};
    explicit Marks(std::initializer_list<std::int32_t> qualities) {
        b.start();
        std::int32_t id = 0;
        for (std::int32_t q : qualities) {
            AddOtherSymbol(b.ctx, 100 + 30 * id, 100, 120 + 30 * id, 120, 300, q, 110);
            AddSymbolNode(b.ctx, 300, id++);
        }
    }
    void conflict(std::int32_t a, std::int32_t c) { LinkSymbols(b.ctx, -1, 300, a, -1, 300, c, -1); }
    bool dropped(std::int32_t id) { return OtherSymbolAt(b.ctx, id).dropped != 0; }
};

TEST(Survival, ConflictResolution) {
    {
        SCOPED_TRACE("equal beliefs: the later node goes");
        Marks m({100, 100});
        m.conflict(1, 0);
        EXPECT_EQ(ResolveConflicts(m.b.ctx, 1), 1);
        EXPECT_FALSE(m.dropped(0));
        EXPECT_TRUE(m.dropped(1));
    }
    {
        SCOPED_TRACE("the lower belief goes");
        Marks m({900, 100});
        m.conflict(0, 1);
        ResolveConflicts(m.b.ctx, 1);
        EXPECT_TRUE(m.dropped(0));
        EXPECT_FALSE(m.dropped(1));
    }
    {
        SCOPED_TRACE("equal gaps: every untouched loser in one round");
        Marks m({0, 0, 0, 0, 0, 0});
        m.conflict(0, 1);
        m.conflict(2, 3);
        m.conflict(4, 5);
        EXPECT_EQ(ResolveConflicts(m.b.ctx, 1), 1);
        for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(m.dropped(i), i % 2 == 1) << i;
    }
    {
        SCOPED_TRACE("a touched loser waits: a chain loses its middle only");
        Marks m({0, 0, 0});
        m.conflict(0, 1);
        m.conflict(1, 2);
        EXPECT_EQ(ResolveConflicts(m.b.ctx, 1), 1);
        EXPECT_FALSE(m.dropped(0));
        EXPECT_TRUE(m.dropped(1));
        EXPECT_FALSE(m.dropped(2));
    }
    {
        SCOPED_TRACE("gaps below 0.9 x the largest - 0.1 wait for the next round");
        Marks m({0, 1024, 0, 512});  // gaps 4.0 and 2.0
        m.conflict(0, 1);
        m.conflict(2, 3);
        EXPECT_EQ(ResolveConflicts(m.b.ctx, 1), 2);
        EXPECT_TRUE(m.dropped(1));
        EXPECT_TRUE(m.dropped(3));
        EXPECT_FALSE(m.dropped(0));
        EXPECT_FALSE(m.dropped(2));
    }
    {
        SCOPED_TRACE("mode 0 only hides the node");
        Marks m({0, 0});
        m.conflict(0, 1);
        ResolveConflicts(m.b.ctx, 0);
        EXPECT_FALSE(m.dropped(1));
        EXPECT_EQ(SymbolNodeAt(m.b.ctx, 1).dropped, 1);
    }
}

TEST(Survival, DropUnlikelyNodes) {
    GraphBuilder b(20);
    b.start();
    const std::int32_t poor = b.barLine(200, 203);
    const std::int32_t good = b.barLine(400, 403);
    b.ctx.BarLines[static_cast<std::size_t>(poor)].Cost = 1100;
    b.ctx.BarLines[static_cast<std::size_t>(good)].Cost = 1000;
    ConnectSymbols(b.ctx);
    EXPECT_LT(GetBelief(b.ctx, b.node(kNodeBarLine, poor)), 0.5);
    DropUnlikelyNodes(b.ctx);
    EXPECT_EQ(SymbolNodeAt(b.ctx, b.node(kNodeBarLine, poor)).dropped, 1);
    EXPECT_EQ(SymbolNodeAt(b.ctx, b.node(kNodeBarLine, good)).dropped, 0);
    std::vector<std::int32_t> ids;
    EXPECT_EQ(FindEndpoints(b.ctx, ids, kEndpointBarTop, 0, 0, 1200, 1000), 1);
    EXPECT_EQ(ids[0], good);
}

// A clef of a quality that alone is not believed (its base belief under one half), inside a staff far from
// its start (spacing 16, middle line at row 332): where its box stands at its kind's height it is kept.
TEST(Survival, AClefInsideAStaffIsBelievedWhereItStandsAtItsHeight) {
    struct Case {
        const char* name;
        std::int32_t code, top, bottom;  // rows of the box
        bool kept;
    };
    const Case cases[] = {
        {"treble clef centred on the middle line", 58, 288, 380, true},
        {"treble clef a spacing and a half low", 58, 312, 404, false},
        {"treble clef two spacings high", 58, 256, 348, false},
        {"bass clef from the top line to below the middle", 60, 302, 341, true},
        {"bass clef centred on the middle line", 60, 312, 352, false},
        {"alto clef centred on the middle line", 59, 300, 364, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(16);
        b.start();
        const std::int32_t id = AddOtherSymbol(b.ctx, 600, c.top, 632, c.bottom, c.code, 1100, (c.top + c.bottom) / 2);
        const std::int32_t node = AddSymbolNode(b.ctx, c.code, id);
        EXPECT_LT(GetBaseBelief(b.ctx, node), 0.5);
        EXPECT_EQ(GetBelief(b.ctx, node) > 0.5, c.kept);
        DropUnlikelyNodes(b.ctx);
        EXPECT_EQ(OtherSymbolAt(b.ctx, id).dropped == 0, c.kept);
    }
}

// Signs read as a key signature of two flats (staff lines at rows 300..380) in front of a note whose head
// spans columns headLeft..headLeft + 20 at row 340: right against the note, with no clef beside them, they
// are a chord's accidentals, no key.
TEST(Survival, AKeySignatureRightAgainstANoteWithoutAClefIsNotBelieved) {
    struct Case {
        const char* name;
        std::int32_t code, headLeft;
        bool stem, clef, believed;
    };
    const Case cases[] = {
        {"right against a note on a stem", 512, 180, true, false, false},
        {"after a clef", 512, 180, true, true, true},
        {"the note half a spacing and more away", 512, 187, true, false, true},
        {"a head without a stem", 512, 180, false, false, true},
        {"a natural is an accidental anyway", 47, 180, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(20);
        b.start();
        if (c.stem) b.stem(270, c.headLeft + 20, 345, c.headLeft + 20);
        b.head(c.headLeft, c.headLeft + 20, 340);
        ConnectSymbols(b.ctx);
        const std::int32_t key = AddOtherSymbol(b.ctx, 150, 310, 175, 375, c.code, 100, 340);
        const std::int32_t keyNode = AddSymbolNode(b.ctx, c.code, key);
        if (c.clef) {
            const std::int32_t clef = AddOtherSymbol(b.ctx, 100, 280, 130, 400, 58, 100, 360);
            AddSymbolNode(b.ctx, 58, clef);
        }
        LinkKeySignatures(b.ctx);
        EXPECT_EQ(GetBelief(b.ctx, keyNode) > 0.5, c.believed);
    }
}

TEST(Survival, QualityAndPriorOfUnknownTypesFail) {
    RecognitionContext ctx;
    ctx.PageSpacing = 20 * 1024;
    for (std::int32_t type : {4, 8, 28, 31, 2000}) {
        EXPECT_THROW(GetCandidateQuality(ctx, type, 0), RecognitionFailure) << type;
        EXPECT_THROW(GetPriorWeight(ctx, type, 0), RecognitionFailure) << type;
    }
}

}  // namespace
}  // namespace recognition

#include "recognition/graph/symbol_connection.h"

#include <gtest/gtest.h>

#include <climits>

#include "recognition/tests/graph_builder.h"

namespace recognition {
namespace {

using testing::GraphBuilder;

TEST(SymbolConnection, SegmentGeometry) {
    // A segment from bottom (y 100) to top (y 0) at x 50.
    const GraphPoint bottom{100, 50}, top{0, 50};
    EXPECT_EQ(SignedLineDistance({40, 47}, bottom, top), 3);    // left: positive
    EXPECT_EQ(SignedLineDistance({40, 53}, bottom, top), -3);
    EXPECT_EQ(SignedLineDistance({40, 53}, top, bottom), 3);    // the other way round
    EXPECT_EQ(SignedLineDistance({4, 3}, {0, 0}, {0, 0}), 5);   // length 0: distance to the point
    EXPECT_EQ(ProjectOnSegment(bottom, top, {100, 10}), 0);
    EXPECT_EQ(ProjectOnSegment(bottom, top, {0, 10}), 1024);
    EXPECT_EQ(ProjectOnSegment(bottom, top, {75, 10}), 256);
    EXPECT_EQ(ProjectOnSegment(bottom, top, {110, 10}), -102);  // -102.4
    EXPECT_EQ(ProjectOnSegment(top, top, {5, 5}), INT32_MAX);
}

TEST(SymbolConnection, InkGapCost) {
    GraphBuilder b(20);
    b.page.fillRect(0, 100, 200, 103);  // ink along row 100
    b.start();
    EXPECT_EQ(InkGapCost(b.ctx, 8, 100, 10, 100, 10), 0.0);
    EXPECT_EQ(InkGapCost(b.ctx, 8, 100, 10, 100, 15), 2.0);   // L = 40: half of it is one spacing
    EXPECT_DOUBLE_EQ(InkGapCost(b.ctx, 1, 100, 10, 100, 30), 0.5 * std::sqrt(0.5));  // inked: (L / 2s)^1.5
    // Over white every step adds 1.3 x the stretched step: m = (5 + 1.3 x 10) / 20.
    EXPECT_DOUBLE_EQ(InkGapCost(b.ctx, 1, 200, 10, 200, 20), 0.9 * std::sqrt(0.9));
    EXPECT_EQ(GapWeight(0), 100);
    EXPECT_EQ(GapWeight(1.0), 1024);
    EXPECT_EQ(GapWeight(0.5), 562);
}

TEST(SymbolConnection, StemEndsNearTheHeadNeverLink) {
    struct Case {
        std::int32_t top, bottom, headCode;
    };
    // u = 150% of 20 = 30.
    const Case cases[] = {{375, 425, 0}, {371, 429, 0}, {370, 425, 6}, {375, 430, 6}};
    for (const Case& c : cases) {
        GraphBuilder b(20);
        b.start();
        const std::int32_t h = b.head(100, 120, 400);
        const std::int32_t s = b.stem(c.top, 120, c.bottom, 120);
        EXPECT_EQ(RateHeadStem(b.ctx, h, s).codeA, c.headCode) << c.top << ".." << c.bottom;
    }
}

TEST(SymbolConnection, LeftEdgeHeadLimitIsEighteenPercent) {
    struct Case {
        std::int32_t offset, headCode, stemCode;
    };
    const Case cases[] = {{18, 4, 11}, {19, 0, 0}, {-35, 4, 11}, {-36, 0, 0}};
    for (const Case& c : cases) {
        GraphBuilder b(100);
        b.page.fillRect(460, 548, 700, 553);  // ink joins head and stem
        b.start();
        const std::int32_t s = b.stem(300, 500, 600, 500);
        const std::int32_t h = b.head(500 + c.offset, 620 + c.offset, 550);
        const RelationRating r = RateHeadStem(b.ctx, h, s);
        EXPECT_EQ(r.codeA, c.headCode) << c.offset;
        EXPECT_EQ(r.codeB, c.stemCode) << c.offset;
        if (r.codeA != 0) {
            EXPECT_LE(r.weight, 1024);
        }
    }
}

TEST(SymbolConnection, HeadStemCodesAtTheStemsEnds) {
    GraphBuilder b(20);
    b.start();
    const std::int32_t s = b.stem(300, 200, 400, 200);
    const std::int32_t top = b.head(200, 222, 305);     // right of the stem, near its top
    const std::int32_t bottom = b.head(178, 200, 395);  // left of the stem, near its bottom
    const std::int32_t kind2 = b.head(200, 222, 305, kHeadWhole);
    const RelationRating t = RateHeadStem(b.ctx, top, s);
    EXPECT_EQ(t.codeA, 4);
    EXPECT_EQ(t.codeB, 9);
    EXPECT_EQ(t.weight, 100);
    const RelationRating u = RateHeadStem(b.ctx, bottom, s);
    EXPECT_EQ(u.codeA, 6);
    EXPECT_EQ(u.codeB, 10);
    EXPECT_EQ(RateHeadStem(b.ctx, kind2, s).codeA, 0);
}

TEST(SymbolConnection, BeamEndLimitsAtTheStem) {
    struct Case {
        std::int32_t offset, beamCode;
    };
    // The end may lie 30% right and 50% left of the stem.
    const Case cases[] = {{30, 4}, {31, 0}, {-50, 4}, {-51, 0}};
    for (const Case& c : cases) {
        GraphBuilder b(100);
        b.page.fillRect(440, 349, 900, 356);
        b.start();
        const std::int32_t s = b.stem(300, 500, 600, 500);
        const std::int32_t beam = b.beam(500 + c.offset, 350, 850, 350);
        const RelationRating r = RateBeamStem(b.ctx, beam, s);
        EXPECT_EQ(r.codeA, c.beamCode) << c.offset;
        if (r.codeA != 0) {
            EXPECT_EQ(r.codeB, 1);  // within one spacing of the stem's top
            EXPECT_LT(r.weight, 1024);
        }
    }
    // A stem inside the beam, by its bottom end.
    GraphBuilder b(100);
    b.page.fillRect(0, 599, 1000, 606);
    b.start();
    const std::int32_t s = b.stem(300, 500, 600, 500);
    const RelationRating r = RateBeamStem(b.ctx, b.beam(300, 600, 700, 600), s);
    EXPECT_EQ(r.codeA, 11);
    EXPECT_EQ(r.codeB, 3);
}

// A stem between half and three quarters of a spacing inside a beam's end, with no stem at that end, belongs
// to no beam; beside a stem standing at the end (from the other side of a beam between staves) it meets the
// beam along its length, as a stem further inside does.
TEST(SymbolConnection, AStemBesideTheEndStemMeetsTheBeamAlongIt) {
    struct Case {
        const char* name;
        std::int32_t offset;  // of the stem inside the beam's left end
        bool endStem;         // a stem hangs down to the beam's left end from above
        std::int32_t beamCode;
    };
    const Case cases[] = {
        {"alone, 51 inside", 51, false, 0},
        {"alone, 74 inside", 74, false, 0},
        {"alone, 80 inside", 80, false, 11},
        {"beside an end stem, 51 inside", 51, true, 11},
        {"beside an end stem, 74 inside", 74, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(100);
        b.page.fillRect(500, 349, 900, 356);
        b.page.fillRect(500 + c.offset, 350, 500 + c.offset + 2, 600);
        b.start();
        if (c.endStem) b.stem(100, 500, 352, 500);
        const std::int32_t s = b.stem(350, 500 + c.offset, 600, 500 + c.offset);
        const RelationRating r = RateBeamStem(b.ctx, b.beam(500, 352, 900, 352), s);
        EXPECT_EQ(r.codeA, c.beamCode);
        if (r.codeA != 0) {
            EXPECT_LT(r.weight, 1024);
        }
    }
}

TEST(SymbolConnection, LedgerPairs) {
    struct Case {
        std::int32_t posA, posB, firstB, endB, codeA, codeB;
    };
    const Case cases[] = {
        {-6, -8, 100, 130, 7, 8},  {-8, -6, 100, 130, 8, 7},   {8, 6, 129, 160, 8, 7},
        {1, -1, 100, 130, 0, 0},   {6, 8, 130, 160, 0, 0},     {6, 10, 100, 130, 0, 0},
    };
    for (const Case& c : cases) {
        GraphBuilder b(20);
        b.start();
        const std::int32_t a = b.ledger(280, 100, 130, c.posA);
        const std::int32_t o = b.ledger(260, c.firstB, c.endB, c.posB);
        const RelationRating r = RateLedgerPair(b.ctx, a, o);
        EXPECT_EQ(r.codeA, c.codeA) << c.posA << " " << c.posB;
        EXPECT_EQ(r.codeB, c.codeB) << c.posA << " " << c.posB;
    }
    // Above the staff a head y lies strictly between the line - 75% and the line + 25%.
    GraphBuilder b(20);
    b.start();
    const std::int32_t line = b.ledger(280, 100, 130, -6);
    EXPECT_EQ(RateLedgerHead(b.ctx, line, b.head(103, 127, 266)).codeA, 11);
    EXPECT_EQ(RateLedgerHead(b.ctx, line, b.head(103, 127, 265)).codeA, 0);
    EXPECT_EQ(RateLedgerHead(b.ctx, line, b.head(103, 127, 284)).codeA, 11);
    EXPECT_EQ(RateLedgerHead(b.ctx, line, b.head(103, 127, 285)).codeA, 0);
    EXPECT_EQ(RateLedgerHead(b.ctx, line, b.head(96, 120, 280)).codeA, 0);  // 4 pixels left of the line
}

TEST(SymbolConnection, ConnectLinksAndConflicts) {
    GraphBuilder b(20);
    b.start();
    const std::int32_t whole = b.head(100, 124, 400, kHeadWhole);
    const std::int32_t filled = b.head(300, 324, 400, kHeadFilled);
    const std::int32_t through1 = b.stem(330, 112, 410, 112);
    const std::int32_t through2 = b.stem(330, 312, 410, 312);
    const std::int32_t twin = b.stem(331, 113, 405, 113);  // overlaps through1
    const std::int32_t inner = b.ledger(280, 500, 530, -6);
    const std::int32_t outer = b.ledger(260, 500, 530, -8);
    const std::int32_t onLedger = b.head(503, 527, 260);
    const std::int32_t beamA = b.beam(600, 500, 700, 510);
    const std::int32_t beamB = b.beam(650, 503, 760, 520);  // shares 650..700, ys 5 and 2 apart
    ConnectSymbols(b.ctx);
    EXPECT_EQ(SymbolNodeCount(b.ctx), 3 + 3 + 2 + 2);
    const SymbolEdge* e = b.edge(kNodeHead, whole, kNodeStem, through1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->weight, -1);
    EXPECT_EQ(e->code, -1);
    EXPECT_EQ(b.edge(kNodeHead, filled, kNodeStem, through2), nullptr);
    ASSERT_NE(b.edge(kNodeStem, through1, kNodeStem, twin), nullptr);
    EXPECT_EQ(b.edge(kNodeStem, through1, kNodeStem, twin)->weight, -1);
    ASSERT_NE(b.edge(kNodeLedger, inner, kNodeLedger, outer), nullptr);
    EXPECT_EQ(b.edge(kNodeLedger, inner, kNodeLedger, outer)->code, 7);
    EXPECT_EQ(b.edge(kNodeLedger, outer, kNodeLedger, inner)->code, 8);
    ASSERT_NE(b.edge(kNodeLedger, outer, kNodeHead, onLedger), nullptr);
    EXPECT_EQ(b.edge(kNodeLedger, outer, kNodeHead, onLedger)->code, 11);
    EXPECT_EQ(b.edge(kNodeLedger, inner, kNodeHead, onLedger), nullptr);
    ASSERT_NE(b.edge(kNodeBeam, beamA, kNodeBeam, beamB), nullptr);
    EXPECT_EQ(b.edge(kNodeBeam, beamA, kNodeBeam, beamB)->weight, -1);
}

TEST(SymbolConnection, TextItemMustCoverAHeadByMoreThanOneSpacing) {
    struct Case {
        std::int32_t x0;
        bool conflict;
    };
    const Case cases[] = {{110, false}, {109, true}};
    for (const Case& c : cases) {
        GraphBuilder b(20);
        b.start();
        const std::int32_t h = b.head(100, 130, 400);
        b.textLine({{c.x0, 390, 300, 410}});
        RegisterChordCharacters(b.ctx);
        RegisterGraphNodes(b.ctx);
        AddChordCharacterConflicts(b.ctx);
        EXPECT_EQ(b.edge(kNodeChordFirst, 0, kNodeHead, h) != nullptr, c.conflict) << c.x0;
    }
    // The head's y must lie in the box's rows, the bottom row excluded.
    GraphBuilder b(20);
    b.start();
    const std::int32_t h = b.head(100, 130, 400);
    b.textLine({{90, 380, 300, 400}});
    RegisterChordCharacters(b.ctx);
    RegisterGraphNodes(b.ctx);
    AddChordCharacterConflicts(b.ctx);
    EXPECT_EQ(b.edge(kNodeChordFirst, 0, kNodeHead, h), nullptr);
}

}  // namespace
}  // namespace recognition

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/page/probes.h"
#include "recognition/strokes/stems.h"
#include "recognition/tests/stroke_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

// One staff; stems are drawn above it, clear of its lines (the top of the drawing area is `top`).
struct StemPage {
    double spacing;
    SyntheticPage page;
    StaffSpec staff;

    explicit StemPage(double s)
        : spacing(s), page(1400, static_cast<std::int32_t>(20 * s) + 200), staff{12 * s + 40, s, 2, 60, 1340, 0} {
        DrawStaff(page, staff);
    }
    std::int32_t top() const { return static_cast<std::int32_t>(staff.top - 9 * spacing); }
    std::int32_t rows(double spacings) const { return static_cast<std::int32_t>(std::lround(spacings * spacing)); }
};

const char* runStems(const SyntheticPage& page, RecognitionContext& ctx) {
    page.loadInto(ctx);
    if (const char* r = RunThroughBarLines(ctx)) return r;
    return FindStems(ctx, 0);
}

std::vector<Stem> stemsNear(const RecognitionContext& ctx, std::int32_t x) {
    std::vector<Stem> found;
    for (std::int32_t i = 0; i < StemCount(ctx); ++i) {
        const Stem& s = StemAt(ctx, i);
        if (std::abs(s.TopX - x) <= 3 || std::abs(s.BottomX - x) <= 3) found.push_back(s);
    }
    return found;
}

TEST(Stems, AGroupOfAtMostFourRowsIsNoStem) {
    // A thin neck between two wide blocks: only the neck is stem-wide, so it is the whole group; the ends
    // then run on through the blocks, which are long enough for a stem.
    for (const std::int32_t neck : {3, 4, 5, 6}) {
        SCOPED_TRACE("neck rows " + std::to_string(neck));
        StemPage p(10);
        const std::int32_t x = 500, y = p.top();
        p.page.fillRect(x - 4, y, x + 6, y + 30);
        DrawVerticalStroke(p.page, x, 2, y + 30, y + 30 + neck);
        p.page.fillRect(x - 4, y + 30 + neck, x + 6, y + 60 + neck);
        RecognitionContext ctx;
        ASSERT_EQ(runStems(p.page, ctx), nullptr);
        const std::vector<Stem> found = stemsNear(ctx, x);
        ASSERT_EQ(found.size(), neck > 4 ? 1u : 0u);
        if (neck > 4) {
            EXPECT_EQ(found[0].Top, y);
            EXPECT_EQ(found[0].Bottom, y + 59 + neck);
        }
    }
}

struct CrossingCase {
    const char* name;
    bool beam;       // a beam crosses the stem's middle; otherwise a white gap of one spacing cuts it
    std::size_t stems;
};

class StemGaps : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(StemGaps, AStemContinuesThroughABeamButNotThroughWhite) {
    const CrossingCase c = GetParam();
    StemPage p(20);
    const std::int32_t x = 500, y0 = p.top(), y1 = y0 + p.rows(5);
    DrawVerticalStroke(p.page, x, 2, y0, y1);
    const std::int32_t middle = (y0 + y1) / 2;
    if (c.beam)
        DrawBeam(p.page, x - 60, middle - 5, x + 60, middle - 5, 10);
    else
        p.page.fillRect(0, middle - 10, p.page.width(), middle + 10, false);
    RecognitionContext ctx;
    ASSERT_EQ(runStems(p.page, ctx), nullptr);
    const std::vector<Stem> found = stemsNear(ctx, x);
    ASSERT_EQ(found.size(), c.stems);
    if (c.beam) {
        EXPECT_EQ(found[0].Top, y0);
        EXPECT_EQ(found[0].Bottom, y1 - 1);
        EXPECT_EQ(found[0].LongestGap, 0);
        EXPECT_NEAR(found[0].Width / 1024.0, 2, 0.01);
    } else {
        for (const Stem& s : found) EXPECT_TRUE(s.Bottom < middle - 10 || s.Top >= middle + 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Crossings, StemGaps,
                         ::testing::Values(CrossingCase{"Beam", true, 1}, CrossingCase{"WhiteGap", false, 2}),
                         [](const ::testing::TestParamInfo<CrossingCase>& info) { return std::string(info.param.name); });

struct SideCase {
    const char* name;
    std::int32_t leftGap, rightGap;  // white columns between the line and a wide block; 0: no block
    std::size_t stems;
};

class StemSides : public ::testing::TestWithParam<SideCase> {};

TEST_P(StemSides, InkBesideTheLineFailsTheShapeScore) {
    // The cross-section samples reach about a sixth of a spacing beyond the line; a block within that
    // reach on either side makes the rows look like no stem.
    const SideCase c = GetParam();
    StemPage p(20);
    const std::int32_t x = 500, y0 = p.top(), y1 = y0 + p.rows(3.5);
    DrawVerticalStroke(p.page, x, 2, y0, y1);
    if (c.leftGap > 0) p.page.fillRect(x - c.leftGap - 10, y0, x - c.leftGap, y1);
    if (c.rightGap > 0) p.page.fillRect(x + 2 + c.rightGap, y0, x + 12 + c.rightGap, y1);
    RecognitionContext ctx;
    ASSERT_EQ(runStems(p.page, ctx), nullptr);
    EXPECT_EQ(stemsNear(ctx, x).size(), c.stems);
}

INSTANTIATE_TEST_SUITE_P(Sides, StemSides,
                         ::testing::Values(SideCase{"Clear", 0, 0, 1}, SideCase{"InkNearLeft", 1, 0, 0},
                                           SideCase{"InkNearRight", 0, 1, 0}, SideCase{"InkNearBothSides", 1, 1, 0},
                                           SideCase{"InkFarOnBothSides", 6, 6, 1}),
                         [](const ::testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

TEST(Stems, RowEvidenceOfTypicalCrossSections) {
    // x is a deskewed 22.10 centre: a 2-pixel stem in columns 100 and 101 has its centre at 101.
    struct Row {
        const char* name;
        std::int32_t inkFrom, inkTo;  // columns
        double value;
    };
    const Row rows[] = {
        {"clean stem", 100, 102, 1.0},
        {"solid ink", 80, 120, 0.5},
        {"white", 0, 0, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SyntheticPage page(200, 20);
        page.fillRect(r.inkFrom, 5, r.inkTo, 15);
        RecognitionContext ctx;
        page.loadInto(ctx);
        ctx.PageSpacing = 20 * 1024;
        EXPECT_NEAR(StemRowEvidence(ctx, 101 * 1024, 10, 2048), r.value, 0.002);
    }
}

// A context with a page and the endpoint registry, for stems put into the list by hand.
struct StemList {
    RecognitionContext ctx;
    StemList() {
        SyntheticPage(200, 200).loadInto(ctx);
        StartEndpointRegistry(ctx);
    }
    std::int32_t add(const Stem& s) {
        ctx.stems.stems.push_back(s);
        const auto id = static_cast<std::int32_t>(ctx.stems.stems.size() - 1);
        AddEndpoint(ctx, s.TopX, s.Top, kEndpointStemFirst, id);
        AddEndpoint(ctx, s.BottomX, s.Bottom, kEndpointStemLast, id);
        return id;
    }
    std::vector<std::int32_t> idsAt(std::int32_t kind, StemEnd e) {
        std::vector<std::int32_t> ids;
        FindEndpoints(ctx, ids, kind, e.x, e.y, e.x + 1, e.y + 1);
        return ids;
    }
};

TEST(Stems, SplitStemAppendsBothHalvesAndKeepsTheOld) {
    struct Case {
        Stem stem;
        std::int32_t row;
        std::int32_t upperBottomX, lowerTopX;
    };
    // x along the stem: TopX + (BottomX - TopX)(row - Top) / (Bottom - Top), halves away from zero.
    const Case cases[] = {
        {{10, 50, 12, 51, 2048, 700, 3}, 11, 51, 51},  // 50.5 -> 51 at row 11, 51 at row 12
        {{10, 51, 12, 50, 2048, 700, 3}, 11, 50, 50},  // 50.5 -> 50 (away from zero on the way down)
        {{10, 40, 30, 47, 1536, 900, 7}, 19, 43, 44},  // 43.15 -> 43 at row 19, 43.5 -> 44 at row 20
        {{10, 40, 30, 40, 1024, 100, 0}, 10, 40, 40},  // split right under the top
    };
    for (const Case& c : cases) {
        StemList list;
        list.add({1, 1, 5, 1, 1024, 0, 0});
        const std::int32_t old = list.add(c.stem);
        list.ctx.stems.stems.shrink_to_fit();  // as step 69 leaves the list
        const auto [upper, lower] = SplitStem(list.ctx, old, c.row);
        EXPECT_EQ(upper, 2);
        EXPECT_EQ(lower, 3);
        ASSERT_EQ(StemCount(list.ctx), 4);
        const Stem& u = StemAt(list.ctx, upper);
        const Stem& l = StemAt(list.ctx, lower);
        EXPECT_EQ(u.Top, c.stem.Top);
        EXPECT_EQ(u.TopX, c.stem.TopX);
        EXPECT_EQ(u.Bottom, c.row);
        EXPECT_EQ(u.BottomX, c.upperBottomX);
        EXPECT_EQ(l.Top, c.row + 1);
        EXPECT_EQ(l.TopX, c.lowerTopX);
        EXPECT_EQ(l.Bottom, c.stem.Bottom);
        EXPECT_EQ(l.BottomX, c.stem.BottomX);
        for (const Stem* s : {&u, &l}) {
            EXPECT_EQ(s->Width, c.stem.Width);
            EXPECT_EQ(s->Score, c.stem.Score);
            EXPECT_EQ(s->LongestGap, c.stem.LongestGap);
        }
        EXPECT_EQ(StemAt(list.ctx, old).Top, c.stem.Top);
        EXPECT_EQ(StemAt(list.ctx, old).Bottom, c.stem.Bottom);
        for (const std::int32_t id : {upper, lower}) {
            EXPECT_THAT(list.idsAt(kEndpointStemFirst, GetStemTop(list.ctx, id)), ::testing::Contains(id));
            EXPECT_THAT(list.idsAt(kEndpointStemLast, GetStemBottom(list.ctx, id)), ::testing::Contains(id));
        }
    }
}

TEST(Stems, SplitOutsideTheStemIsAnInternalFailure) {
    StemList list;
    const std::int32_t id = list.add({10, 50, 20, 50, 1024, 0, 0});
    EXPECT_THROW(SplitStem(list.ctx, id, 20), RecognitionFailure);
    EXPECT_THROW(SplitStem(list.ctx, id, 9), RecognitionFailure);
    EXPECT_THROW(SplitStem(list.ctx, 5, 15), RecognitionFailure);
    EXPECT_EQ(StemCount(list.ctx), 1);
}

TEST(Stems, EndsAreFiledAndUnindexedTogether) {
    StemPage p(20);
    DrawVerticalStroke(p.page, 400, 2, p.top(), p.top() + p.rows(3.5));
    DrawVerticalStroke(p.page, 600, 3, p.top(), p.top() + p.rows(3.5));
    RecognitionContext ctx;
    ASSERT_EQ(runStems(p.page, ctx), nullptr);
    ASSERT_EQ(StemCount(ctx), 2);
    std::vector<std::int32_t> ids;
    auto idsAt = [&](std::int32_t kind, StemEnd e) {
        FindEndpoints(ctx, ids, kind, e.x, e.y, e.x + 1, e.y + 1);
        return ids;
    };
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(idsAt(kEndpointStemFirst, GetStemTop(ctx, i)), std::vector<std::int32_t>{i});
        EXPECT_EQ(idsAt(kEndpointStemLast, GetStemBottom(ctx, i)), std::vector<std::int32_t>{i});
        EXPECT_LT(GetStemScore(ctx, i), 1380);
    }
    UnindexStem(ctx, 1);
    EXPECT_TRUE(idsAt(kEndpointStemFirst, GetStemTop(ctx, 1)).empty());
    EXPECT_TRUE(idsAt(kEndpointStemLast, GetStemBottom(ctx, 1)).empty());
    EXPECT_EQ(idsAt(kEndpointStemFirst, GetStemTop(ctx, 0)), std::vector<std::int32_t>{0});
    EXPECT_THROW(GetStemTop(ctx, 2), RecognitionFailure);
    EXPECT_THROW(GetStemScore(ctx, -1), RecognitionFailure);
    EXPECT_THROW(UnindexStem(ctx, 2), RecognitionFailure);
}

TEST(Stems, OutlineCoversTheStemAndAPixelAround) {
    StemList list;
    const std::int32_t id = list.add({20, 50, 60, 50, 3072, 0, 0});
    Outline outline;
    StemOutline(list.ctx, id, outline);
    OutlineResult box;
    RasterizeOutline(list.ctx, outline, static_cast<std::int32_t>(OutlineAction::WidenBox), box);
    ASSERT_FALSE(box.boxEmpty);
    // Half the width rounded (2) + 1 each side, one row above the top; bottom and right are exclusive.
    EXPECT_EQ(box.boxTop, 19);
    EXPECT_EQ(box.boxBottom, 61);
    EXPECT_EQ(box.boxLeft, 47);
    EXPECT_EQ(box.boxRight, 54);
}

}  // namespace
}  // namespace recognition::testing

/*
 * Checks how curved strokes become slurs, in two ways: by drawing arcs on a synthetic page and
 * running the recognition stages over it, or by passing hand-made columns and slurs straight to
 * the scoring, radius, overlap and outline functions. SlurPage supplies the page and its
 * coordinates, and runSlurs loads it and runs the stages up to slur finding. Results travel in the
 * RecognitionContext, so drawn cases start with a fresh one, and the stages must succeed before
 * the slurs are read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/page/probes.h"
#include "recognition/strokes/slurs.h"
#include "recognition/tests/stroke_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

// One staff; slurs are drawn above it, clear of its lines.
struct SlurPage {
    // The declaration order matters: page is sized from the spacing, and staff takes its right end
    // from page.width(), so page must be constructed first.
    double spacing;
    SyntheticPage page;
    StaffSpec staff;

    // Everything vertical scales with the spacing. For s = 20 the page is 1400 by 600 and the
    // staff's top is at 280; the width exceeds 1400 only when 40 * s + 200 does, as at s = 49,
    // which gives 2160.
    explicit SlurPage(double s)
        : spacing(s),
          page(std::max<std::int32_t>(1400, static_cast<std::int32_t>(40 * s) + 200), static_cast<std::int32_t>(20 * s) + 200),
          staff{12 * s + 40, s, 2, 60, page.width() - 60, 0} {
        DrawStaff(page, staff);
    }
    // The baseline for drawn arcs: at spacing 20 it is 280 - 80 = 200, which leaves 80 rows for
    // arcs that bulge down towards the staff.
    double row() const { return staff.top - 4 * spacing; }
    std::int32_t columns(double spacings) const { return static_cast<std::int32_t>(std::lround(spacings * spacing)); }
};

// Returns null on success, otherwise the message of the first stage that failed. Slur finding
// works on what the earlier stages left in ctx, so it is skipped after a failure.
const char* runSlurs(const SyntheticPage& page, RecognitionContext& ctx) {
    page.loadInto(ctx);
    if (const char* r = RunThroughBarLines(ctx)) return r;
    return FindSlurs(ctx, 0);
}

// Each column holds rows y0 to y1 - 1, so y1 is exclusive. Rounding turns a slope into steps: at
// 0.35 the first columns start at 100, 100, 101, 101. The final 0 marks a column as traced, not
// interpolated.
std::vector<SlurColumn> straightColumns(std::int32_t count, double slope, std::int32_t thickness) {
    std::vector<SlurColumn> columns;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto y0 = static_cast<std::int32_t>(std::lround(100 + slope * i));
        columns.push_back({y0, y0 + thickness, 0});
    }
    return columns;
}

TEST(Slurs, StraightLinesScore3000AndAreNotStored) {
    for (const double slope : {0.0, 0.1, 0.35, -0.5}) {
        SCOPED_TRACE("slope " + std::to_string(slope));
        const std::vector<SlurColumn> line = straightColumns(120, slope, 3);
        // The area argument matches the columns, 120 of them with 3 rows each, and the result must
        // not depend on the slope.
        EXPECT_EQ(SlurScore(line, 3 * 120, 120, 20 * 1024), 3000);
        SlurPage p(20);
        // The same line as ink: 6 spacings are 120 columns here, so slope -0.5 ends 60 rows
        // higher. The pipeline must reject what the direct call scored 3000.
        DrawBeam(p.page, 300, p.row(), 300 + p.columns(6), p.row() + slope * p.columns(6), 3);
        RecognitionContext ctx;
        ASSERT_EQ(runSlurs(p.page, ctx), nullptr);
        EXPECT_EQ(SlurCount(ctx), 0);
    }
}

struct ChainCase {
    double spacing;
    std::int32_t extra;  // columns beyond one spacing
    std::int32_t slurs;
};

class SlurChains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(SlurChains, AChainOfAtMostOneSpacingIsNotTraced) {
    const ChainCase c = GetParam();
    SlurPage p(c.spacing);
    // A separate context measures the spacing on the page before the arc is drawn. The limit under
    // test is exact to one column, so the length has to come from the measured spacing and not
    // from the drawn one.
    RecognitionContext probe;
    p.page.loadInto(probe);
    ASSERT_EQ(RunThroughBarLines(probe), nullptr);
    const std::int32_t runs = ScaleFixed(100, probe.PageSpacing) + c.extra;  // one run per column
    // Scales with the staff but never falls below 2 rows: spacing 10 gives 1.2, raised to 2, while
    // 49 gives 5.88, rounded to 6.
    const auto thickness = std::max<std::int32_t>(2, static_cast<std::int32_t>(std::lround(0.12 * c.spacing)));
    // The end column is part of the arc, hence the - 1. With a measured spacing of 20, extra 0
    // covers columns 400 to 419 and extra 1 reaches 420.
    DrawArc(p.page, 400, 400 + runs - 1, p.row(), 0.2 * c.spacing, thickness, thickness + 1);
    RecognitionContext ctx;
    ASSERT_EQ(runSlurs(p.page, ctx), nullptr);
    EXPECT_EQ(SlurCount(ctx), c.slurs);
    if (c.slurs > 0) {
        EXPECT_EQ(GetSlurScore(ctx, 0), 1023) << "short slurs score at least 1023";
    }
}

// Each spacing comes as a pair on either side of the limit: exactly one spacing gives no slur, one
// column more gives one.
INSTANTIATE_TEST_SUITE_P(Spacings, SlurChains,
                         ::testing::Values(ChainCase{10, 0, 0}, ChainCase{10, 1, 1}, ChainCase{20, 0, 0},
                                           ChainCase{20, 1, 1}, ChainCase{49, 0, 0}, ChainCase{49, 1, 1}));

TEST(Slurs, ArcsAreTracedWithTheirEndsSideAndRadius) {
    struct Case {
        const char* name;
        double length;   // spacings
        double sagitta;  // spacings; negative bulges downwards
        std::int32_t above;
    };
    // A long tie bends little: 16 spacings long, 0.6 high.
    for (const Case& c : {Case{"over", 8, 1.0, 1}, Case{"under", 8, -1.0, 0}, Case{"flat over", 8, 0.8, 1},
                          Case{"long flat tie", 16, 0.6, 1}, Case{"long flat tie under", 16, -0.6, 0}}) {
        SCOPED_TRACE(c.name);
        SlurPage p(20);
        const std::int32_t x0 = 300, x1 = x0 + p.columns(c.length);
        const double s = c.sagitta * p.spacing;
        DrawArc(p.page, x0, x1, p.row(), s, 2, 4);
        RecognitionContext ctx;
        ASSERT_EQ(runSlurs(p.page, ctx), nullptr);
        ASSERT_EQ(SlurCount(ctx), 1);
        const Slur& slur = SlurAt(ctx, 0);
        EXPECT_NEAR(slur.StartX, x0, 2);
        EXPECT_NEAR(slur.EndX, x1, 2);
        EXPECT_NEAR(slur.StartY, p.row(), 2);
        EXPECT_NEAR(slur.EndY, p.row(), 2);
        EXPECT_EQ(slur.Above, c.above);
        // Both ends are inclusive and no column is missing, so column x is found at index x -
        // StartX.
        EXPECT_EQ(static_cast<std::int32_t>(slur.columns.size()), slur.EndX - slur.StartX + 1);
        const double half = (x1 - x0) / 2.0;
        // Radius of the circle through both ends and the top of the arc. For "over", half = 80 and
        // s = 20 give (6400 + 400) / 40 = 170, so up to 8.5 either way is accepted.
        const double radius = (half * half + s * s) / (2 * std::abs(s));
        EXPECT_NEAR(slur.Radius, radius, radius * 0.05);
        EXPECT_LT(slur.Score, 1024);
    }
}

// A slur from one staff to another bends one way and then the other: the S is one slur when both its
// arcs are long; a short S (a letter, a flourish) is none.
TEST(Slurs, AnSOfTwoLongArcsIsOneSlur) {
    struct Case {
        const char* name;
        // The sign only chooses which way the first arc bends; lengths use the absolute value.
        double halfLength;  // spacings per arc
        std::int32_t slurs;
    };
    for (const Case& c : {Case{"long", 5, 1}, Case{"long, opposite", -5, 1}, Case{"short", 1.2, 0}}) {
        SCOPED_TRACE(c.name);
        SlurPage p(20);
        const std::int32_t x0 = 300, xm = x0 + p.columns(std::abs(c.halfLength)), x1 = xm + p.columns(std::abs(c.halfLength));
        // Short arcs are flattened in proportion, so they keep the shape of the long ones: 5
        // spacings give 16 rows, 1.2 give 16 * 0.24 = 3.84. Length is then what separates the
        // cases.
        const double s = (c.halfLength > 0 ? 0.8 : -0.8) * p.spacing * std::min(std::abs(c.halfLength) / 5, 1.0);
        DrawArc(p.page, x0, xm, p.row(), s, 2, 4);
        // Starts in the column and row where the first arc ends, with the opposite bulge, so the
        // two form one continuous S.
        DrawArc(p.page, xm, x1, p.row(), -s, 2, 4);
        RecognitionContext ctx;
        ASSERT_EQ(runSlurs(p.page, ctx), nullptr);
        ASSERT_EQ(SlurCount(ctx), c.slurs);
        if (c.slurs == 0) continue;
        const Slur& slur = SlurAt(ctx, 0);
        EXPECT_NEAR(slur.StartX, x0, 2);
        EXPECT_NEAR(slur.EndX, x1, 2);
        EXPECT_LT(slur.Score, 1023);
    }
}

TEST(Slurs, TracingContinuesThroughACrossingStem) {
    SlurPage p(20);
    const std::int32_t x0 = 300, x1 = x0 + p.columns(10);
    DrawArc(p.page, x0, x1, p.row(), 1.5 * p.spacing, 2, 4);
    // A stem crossing the arc breaks its chain of runs; the columns it covers are filled in between.
    const std::int32_t cut = x0 + p.columns(7);
    DrawVerticalStroke(p.page, cut, 3, static_cast<std::int32_t>(p.row() - 3 * p.spacing), static_cast<std::int32_t>(p.row()));
    RecognitionContext ctx;
    ASSERT_EQ(runSlurs(p.page, ctx), nullptr);
    ASSERT_EQ(SlurCount(ctx), 1);
    const Slur& slur = SlurAt(ctx, 0);
    EXPECT_NEAR(slur.StartX, x0, 2);
    // The stem starts at column 440, so an end beyond 460 shows that tracing went on past it
    // rather than stopping there.
    EXPECT_GT(slur.EndX, cut + p.columns(1));
    for (std::int32_t x = slur.StartX; x <= slur.EndX; ++x) {
        // Columns 440 to 442 must be marked as interpolated, since the ink there belongs to the
        // stem as well.
        const bool underStem = x >= cut && x < cut + 3;
        if (underStem) {
            EXPECT_EQ(slur.columns[static_cast<std::size_t>(x - slur.StartX)].interpolated, 1) << x;
        }
    }
}

TEST(Slurs, RadiusFromChordAndSagitta) {
    struct Case {
        std::int32_t dx, dy;
        std::int64_t sagittaSquared;
        std::int32_t radius;
    };
    // With h as half the chord, the expected value is (s * s + h * h) / (2 * s + 1), rounded and
    // kept between 9 h / 8 and 8 h. The third and fourth cases lie inside those bounds and show
    // the rounding; the point has h = 0 and yields 0 without a division by zero.
    const Case cases[] = {
        {100, 0, 50 * 50, 56},  // half circle: (2500 + 2500) / 101 = 50, raised to 9 h / 8 = 56
        {100, 0, 1, 400},       // flat: (1 + 2500) / 3 = 834, cut to 8 h = 400
        {100, 0, 20 * 20, 71},  // (400 + 2500) / 41 = 70.7
        {80, 60, 10 * 10, 124}, // chord 100, h = 50: (100 + 2500) / 21 = 123.8
        {0, 0, 0, 0},           // a point
    };
    for (const Case& c : cases) EXPECT_EQ(SlurRadius(c.dx, c.dy, c.sagittaSquared), c.radius) << c.dx << " " << c.dy;
}

// Slurs put into the list by hand, for the overlap rule.
Slur slurOver(std::int32_t x0, std::int32_t x1, std::int32_t y) {
    Slur s;
    s.StartX = x0;
    s.EndX = x1;
    // The middle of the three rows y to y + 2.
    s.StartY = s.EndY = y + 1;
    for (std::int32_t x = x0; x <= x1; ++x) s.columns.push_back({y, y + 3, 0});
    // MinY0 and MaxY1 must enclose all columns, so whoever changes the columns has to update them
    // too, as tall does.
    s.MinY0 = y;
    s.MaxY1 = y + 3;
    return s;
}

// A slur whose columns all hold rows y0..y1-1.
Slur tall(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) {
    Slur s = slurOver(x0, x1, y0);
    for (SlurColumn& c : s.columns) c.y1 = y1;
    s.MaxY1 = y1;
    return s;
}

TEST(Slurs, OfTwoOverlappingSlursTheLongerStays) {
    struct Case {
        const char* name;
        std::vector<Slur> slurs;
        std::vector<std::int32_t> kept;  // StartX of the slurs left, in order
    };
    // Slurs conflict only when they share a column and a row; rows 50 to 52 and 53 to 55 merely
    // touch. In the last case the tall slur meets the first in row 52 and the second in row 60. It
    // loses to the first, 31 columns against 101, and once dropped it must not remove the 6-column
    // slur, although it is longer.
    const Case cases[] = {
        {"later longer", {slurOver(100, 150, 50), slurOver(120, 200, 51)}, {120}},
        {"later shorter", {slurOver(100, 200, 50), slurOver(120, 150, 51)}, {100}},
        {"equal spans: the earlier goes", {slurOver(100, 150, 50), slurOver(110, 160, 50)}, {110}},
        {"same columns, apart in rows", {slurOver(100, 150, 50), slurOver(100, 150, 60)}, {100, 100}},
        {"touching rows do not overlap", {slurOver(100, 150, 50), slurOver(100, 150, 53)}, {100, 100}},
        {"apart in columns", {slurOver(100, 150, 50), slurOver(151, 200, 50)}, {100, 151}},
        {"the others keep their order",
         {slurOver(10, 30, 50), slurOver(100, 150, 50), slurOver(200, 210, 50), slurOver(90, 180, 51)},
         {10, 200, 90}},
        {"a dropped slur takes no other with it", {slurOver(100, 200, 50), slurOver(150, 155, 60), tall(140, 170, 52, 61)},
         {100, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecognitionContext ctx;
        ctx.slurs.slurs = c.slurs;
        DropOverlappingSlurs(ctx);
        std::vector<std::int32_t> kept;
        for (const Slur& s : ctx.slurs.slurs) {
            kept.push_back(s.StartX);
            EXPECT_EQ(s.Dropped, 0);
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(Slurs, EndsAreFiledAndUnindexedTogether) {
    SlurPage p(20);
    DrawArc(p.page, 300, 300 + p.columns(6), p.row(), 20, 2, 4);
    DrawArc(p.page, 700, 700 + p.columns(6), p.row(), -20, 2, 4);
    RecognitionContext ctx;
    ASSERT_EQ(runSlurs(p.page, ctx), nullptr);
    ASSERT_EQ(SlurCount(ctx), 2);
    std::vector<std::int32_t> ids;
    // Looks up a box of one pixel at the given end. The ids buffer is reused, and the comparisons
    // rely on each lookup replacing its contents.
    auto idsAt = [&](std::int32_t kind, SlurEnd e) {
        FindEndpoints(ctx, ids, kind, e.x, e.y, e.x + 1, e.y + 1);
        return ids;
    };
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(idsAt(kEndpointSlurStart, GetSlurStart(ctx, i)), std::vector<std::int32_t>{i});
        EXPECT_EQ(idsAt(kEndpointSlurEnd, GetSlurEnd(ctx, i)), std::vector<std::int32_t>{i});
    }
    // Only the endpoint index forgets slur 0. The slur stays in the list, so its ends can still be
    // read below and slur 1 keeps its number.
    UnindexSlur(ctx, 0);
    EXPECT_TRUE(idsAt(kEndpointSlurStart, GetSlurStart(ctx, 0)).empty());
    EXPECT_TRUE(idsAt(kEndpointSlurEnd, GetSlurEnd(ctx, 0)).empty());
    EXPECT_EQ(idsAt(kEndpointSlurEnd, GetSlurEnd(ctx, 1)), std::vector<std::int32_t>{1});
    // With two slurs, 2 is the first index out of range. Bad indices throw, unlike the stages,
    // which return a message.
    EXPECT_THROW(GetSlurStart(ctx, 2), RecognitionFailure);
    EXPECT_THROW(GetSlurScore(ctx, -1), RecognitionFailure);
    EXPECT_THROW(UnindexSlur(ctx, 2), RecognitionFailure);
}

TEST(Slurs, OutlineHoldsTheOwnColumnsThatCrossAStaffLine) {
    SlurPage p(20);
    RecognitionContext ctx;
    p.page.loadInto(ctx);
    ASSERT_EQ(RunThroughBarLines(ctx), nullptr);
    const std::int32_t x0 = 500;
    const std::int32_t line = StaffLineAt(ctx, 0, x0, 1);
    Slur s;
    s.StartX = x0;
    s.EndX = x0 + 3;
    // Only columns 501 and 503 qualify: 500 ends above the line, and 502 covers the same rows as
    // 501 but is interpolated. Column 503 shows that a single row on the line is enough.
    s.columns = {{line - 5, line - 2, 0}, {line - 1, line + 2, 0}, {line - 1, line + 2, 1}, {line, line + 1, 0}};
    ctx.slurs.slurs.push_back(s);
    Outline outline;
    SlurOutline(ctx, 0, outline);
    ASSERT_EQ(outline.columns.size(), 2u);
    EXPECT_EQ(outline.columns[0].x, x0 + 1);
    EXPECT_EQ(outline.columns[0].firstRow, line - 1);
    EXPECT_EQ(outline.columns[0].endRow, line + 2);
    EXPECT_EQ(outline.columns[1].x, x0 + 3);
}

}  // namespace
}  // namespace recognition::testing

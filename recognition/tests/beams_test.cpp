/*
 * Draws synthetic staves and beams, runs the beam finder on them, and checks which beams it keeps,
 * where their ends are filed and what erasing one removes. Each test draws its ink first, because
 * loading the page into the context comes before the bar-line stages, and those come before
 * FindBeams. A stage reports success with a null pointer, so the ASSERT on its result stops a test
 * before it reads beams that were never found. Coordinates are pixels, and most sizes are
 * multiples of the staff spacing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/page/probes.h"
#include "recognition/strokes/beams.h"
#include "recognition/tests/stroke_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

// One staff on a page wide enough for any spacing; beams are drawn above it, clear of its lines.
struct BeamPage {
    // Members are initialised in declaration order, and the staff's right edge is taken from
    // page.width(), so page must stay declared before staff. For a spacing of 20 the page is 1400
    // by 520, the staff's top line is at row 200 and the beam's top edge at row 140.
    double spacing;
    SyntheticPage page;
    StaffSpec staff;

    explicit BeamPage(double s, std::int32_t lineThickness = 2)
        : spacing(s),
          page(std::max<std::int32_t>(1400, static_cast<std::int32_t>(40 * s) + 200), static_cast<std::int32_t>(16 * s) + 200),
          staff{8 * s + 40, s, lineThickness, 60, page.width() - 60, 0} {
        DrawStaff(page, staff);
    }
    // Row of the beam's top edge: three spacings above the top line.
    double beamTop() const { return staff.top - 3 * spacing; }
    // Half a spacing, with halves rounded away from zero: spacing 49 gives 24.5, so 25 pixels.
    std::int32_t thickness() const { return static_cast<std::int32_t>(std::lround(spacing / 2)); }
    std::int32_t length(double spacings) const { return static_cast<std::int32_t>(std::lround(spacings * spacing)); }
};

// Returns null when every stage succeeds, otherwise the first failure; FindBeams is then not run.
const char* runBeams(const SyntheticPage& page, RecognitionContext& ctx) {
    page.loadInto(ctx);
    if (const char* r = RunThroughBarLines(ctx)) return r;
    return FindBeams(ctx, 0);
}

// The beams whose columns overlap x0..x1-1.
std::vector<Beam> beamsOver(const RecognitionContext& ctx, std::int32_t x0, std::int32_t x1) {
    std::vector<Beam> found;
    for (std::int32_t i = 0; i < BeamCount(ctx); ++i) {
        const Beam& b = BeamAt(ctx, i);
        // RightX is one past the beam's last column, so both comparisons are strict: a beam that
        // ends exactly at x0 or starts at x1 is left out.
        if (b.LeftX < x1 && b.RightX > x0) found.push_back(b);
    }
    return found;
}

// The two flags are independent: one spacing keeps only the short copy, two spacings keep both,
// and 3.5 keep only the ordinary one.
struct LengthCase {
    double spacing;
    double spacings;  // beam length in line spacings
    bool shortCopy;   // kept as a short beam
    bool ordinary;    // kept as an ordinary beam
};

class BeamLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(BeamLengths, ShortAndOrdinaryCopiesFollowTheLength) {
    const LengthCase c = GetParam();
    BeamPage p(c.spacing);
    const std::int32_t x0 = 400, x1 = x0 + p.length(c.spacings);
    // The right end is a quarter spacing higher than the left, so the lengths are tested on a
    // slanted beam.
    DrawBeam(p.page, x0, p.beamTop(), x1, p.beamTop() - c.spacing / 4, p.thickness());
    RecognitionContext ctx;
    ASSERT_EQ(runBeams(p.page, ctx), nullptr);
    const std::vector<Beam> found = beamsOver(ctx, x0, x1);
    bool shortCopy = false, ordinary = false;
    for (const Beam& b : found) {
        EXPECT_NEAR(b.LeftX, x0, 1);
        EXPECT_NEAR(b.RightX, x1, 1);
        // Thickness is held in 1024ths of a pixel: a beam 10 pixels thick should read about 10240.
        EXPECT_NEAR(b.Thickness / 1024.0, p.thickness(), 0.5);
        EXPECT_EQ(b.Quality, 0);
        (b.Short ? shortCopy : ordinary) = true;
    }
    // The flags alone would hide duplicates, since two short copies set the same flag; the count
    // rules them out.
    EXPECT_EQ(found.size(), (c.shortCopy ? 1u : 0u) + (c.ordinary ? 1u : 0u));
    EXPECT_EQ(shortCopy, c.shortCopy);
    EXPECT_EQ(ordinary, c.ordinary);
}

INSTANTIATE_TEST_SUITE_P(Spacings, BeamLengths,
                         ::testing::Values(LengthCase{10, 1, true, false}, LengthCase{10, 2, true, true},
                                           LengthCase{10, 3.5, false, true}, LengthCase{20, 1, true, false},
                                           LengthCase{20, 2, true, true}, LengthCase{20, 3.5, false, true},
                                           LengthCase{49, 1, true, false}, LengthCase{49, 2, true, true},
                                           LengthCase{49, 3.5, false, true}));

TEST(Beams, StaffLinesNeverMakeBeams) {
    // With the run height switch the smallest beam run is one line thick, so every staff-line run would
    // qualify by its height: they must be left out because they lie on the lines.
    for (const std::int32_t thickness : {2, 3, 4}) {
        SCOPED_TRACE("line thickness " + std::to_string(thickness));
        BeamPage p(20, thickness);
        RecognitionContext ctx;
        p.page.loadInto(ctx);
        // The stages are called one by one here, not through runBeams, so that the switch can be
        // set just before FindBeams.
        ASSERT_EQ(RunThroughBarLines(ctx), nullptr);
        ctx.BeamRunHeightSwitch = 1;
        // Shows that the height limit really lets line runs through; otherwise finding no beams
        // would prove nothing about leaving out runs on the lines.
        EXPECT_LE(BeamMinRunHeight(ctx), thickness);
        ASSERT_EQ(FindBeams(ctx, 0), nullptr);
        EXPECT_EQ(BeamCount(ctx), 0);
    }
}

struct GapCase {
    const char* name;
    bool stem;     // a stem crosses the beam in the gap; otherwise the gap is white
    // Read only for a white gap; a stem is drawn 3 pixels wide whatever this says.
    double gap;    // in spacings
    bool joined;   // one beam spans both pieces
};

class BeamGaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(BeamGaps, PiecesJoinAcrossInkButNotAcrossWhite) {
    const GapCase c = GetParam();
    BeamPage p(20);
    const std::int32_t x0 = 400, x1 = x0 + p.length(4);
    DrawBeam(p.page, x0, p.beamTop(), x1, p.beamTop(), p.thickness());
    const std::int32_t gapWidth = c.stem ? 3 : p.length(c.gap);
    // Centres the gap on the beam. With x0 = 400 and x1 = 480 the white gap of 30 pixels covers
    // columns 425 to 454 and leaves 25 pixels of beam on each side; the stem covers 439 to 441.
    const std::int32_t gapX = (x0 + x1) / 2 - gapWidth / 2;
    // The stem runs from 10 rows above the beam to the staff's top line. The white gap is cut
    // through the full page height, so it interrupts the staff lines too.
    if (c.stem)
        DrawVerticalStroke(p.page, gapX, gapWidth, static_cast<std::int32_t>(p.beamTop()) - 10,
                           static_cast<std::int32_t>(p.beamTop() + 3 * p.spacing));
    else
        p.page.fillRect(gapX, 0, gapX + gapWidth, p.page.height(), false);
    RecognitionContext ctx;
    ASSERT_EQ(runBeams(p.page, ctx), nullptr);
    // Only an ordinary beam reaching both ends counts as joined; short copies and separate pieces
    // may be found without affecting the result.
    bool spanning = false;
    for (const Beam& b : beamsOver(ctx, x0, x1))
        if (!b.Short && b.LeftX <= x0 + 1 && b.RightX >= x1 - 1) spanning = true;
    EXPECT_EQ(spanning, c.joined);
}

INSTANTIATE_TEST_SUITE_P(Gaps, BeamGaps,
                         ::testing::Values(GapCase{"StemCrossing", true, 0, true}, GapCase{"WhiteGap", false, 1.5, false}),
                         [](const ::testing::TestParamInfo<GapCase>& info) { return std::string(info.param.name); });

TEST(Beams, EndsAreFiledAndUnindexedTogether) {
    BeamPage p(20);
    DrawBeam(p.page, 300, p.beamTop(), 300 + p.length(3.5), p.beamTop() - 8, p.thickness());
    DrawBeam(p.page, 700, p.beamTop(), 700 + p.length(3.5), p.beamTop() + 8, p.thickness());
    RecognitionContext ctx;
    ASSERT_EQ(runBeams(p.page, ctx), nullptr);
    // At 3.5 spacings a beam has no short copy, so two drawn beams make exactly two records and
    // the indices 0 and 1 below are complete.
    ASSERT_EQ(BeamCount(ctx), 2);
    std::vector<std::int32_t> ids;
    // Looks up a box of one pixel at the end. The buffer is reused between calls and returned by
    // copy, so the comparisons also need FindEndpoints to replace its old contents rather than add
    // to them.
    auto idsAt = [&](std::int32_t kind, BeamEnd e) {
        FindEndpoints(ctx, ids, kind, e.x, e.y, e.x + 1, e.y + 1);
        return ids;
    };
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(idsAt(kEndpointBeamStart, GetBeamLeftEnd(ctx, i)), std::vector<std::int32_t>{i});
        EXPECT_EQ(idsAt(kEndpointBeamEnd, GetBeamRightEnd(ctx, i)), std::vector<std::int32_t>{i});
    }
    // Only the index entries go: the ends of beam 0 can still be read afterwards, which the next
    // two lookups rely on, and beam 1 stays filed.
    UnindexBeam(ctx, 0);
    EXPECT_TRUE(idsAt(kEndpointBeamStart, GetBeamLeftEnd(ctx, 0)).empty());
    EXPECT_TRUE(idsAt(kEndpointBeamEnd, GetBeamRightEnd(ctx, 0)).empty());
    EXPECT_EQ(idsAt(kEndpointBeamStart, GetBeamLeftEnd(ctx, 1)), std::vector<std::int32_t>{1});
    EXPECT_EQ(idsAt(kEndpointBeamEnd, GetBeamRightEnd(ctx, 1)), std::vector<std::int32_t>{1});
    // With two beams the valid indices are 0 and 1; 2 is the first past the end.
    EXPECT_THROW(GetBeamLeftEnd(ctx, 2), RecognitionFailure);
    EXPECT_THROW(GetBeamRightEnd(ctx, -1), RecognitionFailure);
    EXPECT_THROW(UnindexBeam(ctx, 2), RecognitionFailure);
}

TEST(Beams, EraseBeamClearsItsBandAndNothingElse) {
    BeamPage p(20);
    const std::int32_t x0 = 400, x1 = x0 + p.length(3.5);
    const double top = p.beamTop();
    DrawBeam(p.page, x0, top, x1, top - 12, p.thickness());
    // A stem through the beam and marks just outside the band must stay where they leave it.
    DrawVerticalStroke(p.page, (x0 + x1) / 2, 2, static_cast<std::int32_t>(top) - 40, static_cast<std::int32_t>(top) + 60);
    p.page.fillRect(x0 - 12, static_cast<std::int32_t>(top), x0 - 8, static_cast<std::int32_t>(top) + 4);
    p.page.fillRect(x1 + 8, static_cast<std::int32_t>(top) - 12, x1 + 12, static_cast<std::int32_t>(top) - 8);
    RecognitionContext ctx;
    ASSERT_EQ(runBeams(p.page, ctx), nullptr);
    ASSERT_EQ(BeamCount(ctx), 1);
    // Copied, so the band computed below does not depend on what erasing does to the record.
    const Beam b = BeamAt(ctx, 0);
    // A separate copy of the pixels, because EraseBeam changes the page in place and the loop
    // compares both states.
    const PageImage before = [&] {
        PageImage copy;
        copy.width = ctx.page.width;
        copy.height = ctx.page.height;
        copy.stride = ctx.page.stride;
        AllocEngineTable(ctx, ctx.page.table.size(), copy.table);
        std::copy(ctx.page.table.begin(), ctx.page.table.end(), copy.table.begin());
        return copy;
    }();
    EraseBeam(ctx, 0);
    // Half the thickness plus a margin of 4 rows. Dividing by 2048 both halves and removes the
    // 1024 scale: 10240 gives 5 + 4 = 9.
    const std::int32_t half = RoundDiv(b.Thickness, 2048) + 4;
    auto lineY = [&](std::int32_t x) { return b.LeftY + (b.RightY - b.LeftY) * static_cast<double>(x - b.LeftX) / (b.RightX - b.LeftX); };
    std::int32_t cleared = 0;
    for (std::int32_t y = 0; y < ctx.page.height; ++y)
        for (std::int32_t x = 0; x < ctx.page.width; ++x) {
            const double d = std::abs(y - lineY(x));
            // The two limits leave a tolerance of one row on either side. With half = 9,
            // everything within 8 rows of the centre line must be white, including the stem's ink
            // there, and nothing beyond 10 rows may change; rows between may go either way.
            const bool insideBand = x >= b.LeftX - 2 && x < b.RightX + 2 && d <= half + 1;
            const bool deepInside = x >= b.LeftX && x < b.RightX && d <= half - 1;
            if (before.black(x, y) && !ctx.page.black(x, y)) {
                ++cleared;
                EXPECT_TRUE(insideBand) << "cleared outside the band at " << x << "," << y;
            }
            if (deepInside) {
                EXPECT_FALSE(ctx.page.black(x, y)) << "ink left in the band at " << x << "," << y;
            }
        }
    // At least half of the drawn area must have gone: more than 70 * 10 / 2 = 350 pixels.
    EXPECT_GT(cleared, (x1 - x0) * p.thickness() / 2);
}

TEST(Beams, ALongSteepBandIsScoredWithoutItsTables) {
    // A band across most of a wide page, between two staves: its edge counts would need a table of
    // (rise + tolerance) x length entries, too many to keep; they are counted line by line instead.
    SyntheticPage page(3200, 2800);
    DrawStaff(page, StaffSpec{200, 20, 2, 60, 3140, 0});
    DrawStaff(page, StaffSpec{2500, 20, 2, 60, 3140, 0});
    // Rises 1800 rows over 2800 columns, so a full table would exceed five million entries. The
    // band starts well below the upper staff, whose last line is at row 280, and ends above the
    // lower one at row 2500.
    DrawBeam(page, 200, 500, 3000, 2300, 10);
    RecognitionContext ctx;
    ASSERT_EQ(runBeams(page, ctx), nullptr);
    bool spanning = false;
    for (std::int32_t i = 0; i < BeamCount(ctx); ++i) {
        const Beam& b = BeamAt(ctx, i);
        // Each end may fall 10 pixels short, but a single beam has to cover the whole band;
        // fragments do not count.
        if (b.LeftX <= 210 && b.RightX >= 2990) spanning = true;
    }
    EXPECT_TRUE(spanning);
}

}  // namespace
}  // namespace recognition::testing

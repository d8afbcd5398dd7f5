#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "recognition/staff/staves.h"
#include "recognition/tests/staff_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

constexpr double kHalfPixel = 0.5;
constexpr double kRoundingSlack = 1.0 / 1024;  // one unit of the 22.10 line values

struct StaffCase {
    const char* name;
    double spacing;
    std::int32_t thickness;
    double slopeDegrees;
    double noise;        // probability of a flipped pixel
    bool gaps;           // white gaps cut through the lines
};

// Draws `count` staves of the case on a page wide enough for any spacing (a staff must be about 32 spacings
// wide to be kept).
std::vector<StaffSpec> drawStaves(SyntheticPage& page, const StaffCase& c, std::int32_t count, std::int32_t x0,
                                  std::int32_t x1) {
    std::vector<StaffSpec> staves;
    const double slope = std::tan(c.slopeDegrees * 3.14159265358979 / 180.0);
    double top = 3 * c.spacing + 40;
    for (std::int32_t i = 0; i < count; ++i) {
        StaffSpec s{top, c.spacing, c.thickness, x0, x1, slope};
        DrawStaff(page, s);
        staves.push_back(s);
        top += 10 * c.spacing;
    }
    if (c.gaps)
        for (std::int32_t x = x0 + 200; x < x1 - 200; x += 300) page.fillRect(x, 0, x + 3, page.height(), false);
    return staves;
}

class SyntheticStaves : public ::testing::TestWithParam<StaffCase> {};

TEST_P(SyntheticStaves, LinesSpacingAndEndsAreFound) {
    const StaffCase c = GetParam();
    const std::int32_t width = std::max<std::int32_t>(1400, static_cast<std::int32_t>(40 * c.spacing) + 200);
    const std::int32_t height = static_cast<std::int32_t>(26 * c.spacing) + 200;
    SyntheticPage page(width, height);
    const std::int32_t x0 = 60, x1 = width - 60;
    const auto staves = drawStaves(page, c, 2, x0, x1);
    if (c.noise > 0) page.addNoise(c.noise, 7);
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    ASSERT_EQ(StaffCount(ctx), 2);
    EXPECT_NEAR(ctx.PageSpacing / 1024.0, c.spacing, 1.0);
    for (std::int32_t i = 0; i < 2; ++i) {
        const StaffRecord& s = StaffAt(ctx, i);
        const StaffSpec& want = staves[static_cast<std::size_t>(i)];
        SCOPED_TRACE("staff " + std::to_string(i));
        EXPECT_NEAR(s.Spacing / 1024.0, c.spacing, 0.5);
        EXPECT_NEAR(s.FirstX, x0, 2 + c.spacing / 4);
        EXPECT_NEAR(s.EndX, x1, 2 + c.spacing / 4);
        EXPECT_EQ(s.SystemNumber, i) << "two unconnected staves are two systems";
        EXPECT_EQ(s.FewLineRuns, 0);
        std::int32_t worstColumn = -1;
        double worst = 0;
        std::int32_t places = 0, outside = 0;
        for (std::int32_t x = s.FirstX; x < s.EndX; ++x)
            for (std::int32_t k = 0; k < 5; ++k) {
                const double err = std::abs(s.LineY[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)] / 1024.0 -
                                            want.drawnCentre(k, std::clamp(x, want.x0, want.x1 - 1)));
                ++places;
                if (err > kHalfPixel + kRoundingSlack) ++outside;
                if (err > worst) {
                    worst = err;
                    worstColumn = x;
                }
            }
        if (c.noise == 0) {
            EXPECT_LE(worst, kHalfPixel + kRoundingSlack) << "worst column " << worstColumn;
        } else {
            // Noise pixels touching a line move its run centre by half a pixel in single columns; the
            // smoothed lines stay within half a pixel nearly everywhere and within a pixel everywhere.
            EXPECT_LE(worst, 2 * kHalfPixel) << "worst column " << worstColumn;
            EXPECT_LE(outside * 100, places) << outside << " of " << places << " places beyond half a pixel";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyntheticStaves,
    ::testing::Values(StaffCase{"spacing10_thin", 10, 1, 0, 0, false}, StaffCase{"spacing14", 14, 2, 0, 0, false},
                      StaffCase{"spacing20", 20, 2, 0, 0, false}, StaffCase{"spacing32_thick", 32, 4, 0, 0, false},
                      StaffCase{"spacing49_thickest", 49, 5, 0, 0, false},
                      StaffCase{"thickness3", 22, 3, 0, 0, false},
                      StaffCase{"slope_half_degree", 20, 2, 0.5, 0, false},
                      StaffCase{"slope_minus_1_5", 24, 2, -1.5, 0, false},
                      StaffCase{"slope_2_degrees", 20, 3, 2.0, 0, false},
                      StaffCase{"noise", 20, 2, 0.3, 0.004, false}, StaffCase{"gaps", 20, 2, 0, 0, true},
                      StaffCase{"slope_noise_gaps", 18, 2, -1.0, 0.002, true}),
    [](const ::testing::TestParamInfo<StaffCase>& info) { return std::string(info.param.name); });

struct OutOfRangeCase {
    double spacing;
};
class SpacingOutOfRange : public ::testing::TestWithParam<double> {};

TEST_P(SpacingOutOfRange, IsNotAStaffAndTheStepFails) {
    const double spacing = GetParam();
    SyntheticPage page(static_cast<std::int32_t>(40 * spacing) + 200, static_cast<std::int32_t>(12 * spacing) + 100);
    DrawStaff(page, StaffSpec{3 * spacing + 20, spacing, 1, 40, page.width() - 40, 0});
    RecognitionContext ctx;
    page.loadInto(ctx);
    EXPECT_STREQ(RunStaffDetection(ctx), "error");
    EXPECT_EQ(StaffCount(ctx), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpacingOutOfRange, ::testing::Values(7.0, 8.0, 57.0, 60.0));

TEST(StaffDetection, PageWithoutStaffFailsAtStep22) {
    SyntheticPage page(800, 600);
    page.fillRect(100, 100, 300, 140);  // a block of ink, no lines
    DrawNoteHead(page, 400, 300, 12, 9);
    RecognitionContext ctx;
    page.loadInto(ctx);
    EXPECT_STREQ(RunStaffDetection(ctx), "error");
}

TEST(StaffDetection, BlankPageFailsAtTheRunIndex) {
    SyntheticPage page(300, 200);
    RecognitionContext ctx;
    page.loadInto(ctx);
    EXPECT_STREQ(VerticalRunIndex(ctx), "error");
}

TEST(StaffDetection, SingleStaffIsSystemZero) {
    SyntheticPage page(1200, 300);
    DrawStaff(page, StaffSpec{100, 20, 2, 50, 1150, 0});
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    ASSERT_EQ(StaffCount(ctx), 1);
    EXPECT_EQ(StaffAt(ctx, 0).SystemNumber, 0);
    ASSERT_NE(ctx.extras, nullptr);
    EXPECT_EQ(ctx.extras->connectionCount(), 0);
}

TEST(StaffDetection, LineTwoHiddenUnderABeamIsStillFound) {
    SyntheticPage page(1400, 400);
    const StaffSpec staff{120, 20, 2, 50, 1350, 0};
    DrawStaff(page, staff);
    // A beam over line 2 for 300 columns: the line is covered by a thick run there.
    page.fillRect(500, 134, 800, 147);
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    ASSERT_EQ(StaffCount(ctx), 1);
    const StaffRecord& s = StaffAt(ctx, 0);
    for (std::int32_t x = 500; x < 800; x += 25)
        EXPECT_NEAR(s.LineY[1][static_cast<std::size_t>(x)] / 1024.0, staff.drawnCentre(1, x), 1.0) << "column " << x;
}

TEST(StaffDetection, PianoSystemIsOneSystemSeparateStavesAreTwo) {
    SyntheticPage page(1400, 1000);
    std::vector<StaffSpec> staves = {{100, 20, 2, 80, 1350, 0},
                                     {260, 20, 2, 80, 1350, 0},
                                     {560, 20, 2, 80, 1350, 0},
                                     {720, 20, 2, 80, 1350, 0}};
    for (const StaffSpec& s : staves) DrawStaff(page, s);
    // The first pair is joined by its start line and bar lines; the second pair has nothing between.
    for (std::int32_t x : {80, 500, 900, 1347}) DrawBarLine(page, staves, 0, 1, x, 3);
    for (std::int32_t x : {500, 900}) {
        DrawBarLine(page, staves, 2, 2, x, 3);
        DrawBarLine(page, staves, 3, 3, x, 3);
    }
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    ASSERT_EQ(StaffCount(ctx), 4);
    EXPECT_EQ(StaffAt(ctx, 0).SystemNumber, 0);
    EXPECT_EQ(StaffAt(ctx, 1).SystemNumber, 0);
    EXPECT_EQ(StaffAt(ctx, 2).SystemNumber, 1);
    EXPECT_EQ(StaffAt(ctx, 3).SystemNumber, 2);
}

TEST(StaffDetection, RunFlagsMarkTheLineRuns) {
    SyntheticPage page(1200, 300);
    const StaffSpec staff{100, 20, 2, 50, 1150, 0};
    DrawStaff(page, staff);
    DrawVerticalStroke(page, 600, 2, 60, 99);   // a stem ending inside line 1
    DrawVerticalStroke(page, 700, 2, 101, 112); // a stem starting inside line 1
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    auto runAt = [&ctx](std::int32_t x, std::int32_t y) -> const VerticalRun& {
        const std::int32_t i = FindVerticalRun(ctx, x, y);
        EXPECT_GE(i, 0);
        return ctx.VerticalRuns[static_cast<std::size_t>(std::max(i, 0))];
    };
    const VerticalRun& line = runAt(300, 100);
    EXPECT_EQ(line.OnLine, 1);
    const VerticalRun& ending = runAt(600, 80);
    EXPECT_EQ(ending.OnLine, 0);
    EXPECT_EQ(ending.EndsOnLine, 1);
    const VerticalRun& starting = runAt(700, 105);
    EXPECT_EQ(starting.OnLine, 0);
    EXPECT_EQ(starting.StartsOnLine, 1);
}

// Two records of one staff a few rows apart: the one with fewer line runs per root spacing goes; on equal
// quality the upper one goes.
TEST(StaffDetection, DuplicateStaffOfLowerQualityIsRemoved) {
    for (const bool equalQuality : {false, true}) {
        SCOPED_TRACE(equalQuality ? "equal quality" : "copy has fewer runs");
        SyntheticPage page(1200, 300);
        DrawStaff(page, StaffSpec{100, 20, 2, 50, 1150, 0});
        RecognitionContext ctx;
        page.loadInto(ctx);
        ASSERT_EQ(RunStaffDetection(ctx), nullptr);
        ASSERT_EQ(StaffCount(ctx), 1);
        StaffRecord copy = StaffAt(ctx, 0);
        for (auto& line : copy.LineY)
            for (auto& v : line) v += 3 * 1024;  // three rows lower
        if (!equalQuality)
            for (auto& line : copy.LineRun)
                for (std::size_t x = 0; x < line.size(); x += 2) line[x] = LineRunSpan{};
        ctx.StaffTable.push_back(copy);
        ASSERT_EQ(FinishStaves(ctx, 0), nullptr);
        ASSERT_EQ(StaffCount(ctx), 1);
        const double top = StaffAt(ctx, 0).LineY[0][600] / 1024.0;
        if (equalQuality)
            EXPECT_NEAR(top, 103, 0.01) << "the upper one goes on a tie";
        else
            EXPECT_NEAR(top, 100, 0.01) << "the copy with fewer runs goes";
    }
}

}  // namespace
}  // namespace recognition::testing

namespace recognition::testing {
namespace {

// Pages no scanner gives: the staff stages end them with "error" or find nothing odd, and never crash.
TEST(StaffDetection, HostilePagesFailCleanly) {
    struct Case {
        const char* name;
        std::int32_t width, height;
        void (*draw)(SyntheticPage&);
    };
    const Case cases[] = {
        {"tiny", 3, 3, [](SyntheticPage& p) { p.fillRect(0, 0, 3, 3); }},
        {"all black", 600, 400, [](SyntheticPage& p) { p.fillRect(0, 0, 600, 400); }},
        {"half noise", 500, 500, [](SyntheticPage& p) { p.addNoise(0.5, 3); }},
        {"dense stripes", 800, 400,
         [](SyntheticPage& p) {
             for (std::int32_t y = 0; y < 400; y += 3) p.fillRect(0, y, 800, y + 1);
         }},
        {"checkerboard", 400, 400,
         [](SyntheticPage& p) {
             for (std::int32_t y = 0; y < 400; ++y)
                 for (std::int32_t x = (y & 1); x < 400; x += 2) p.set(x, y);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticPage page(c.width, c.height);
        c.draw(page);
        RecognitionContext ctx;
        page.loadInto(ctx);
        const char* result = nullptr;
        EXPECT_NO_THROW(result = RunStaffDetection(ctx));
        if (result == nullptr) {
            EXPECT_GT(StaffCount(ctx), 0);
            EXPECT_NO_THROW(FindLedgerLines(ctx, 0));
            EXPECT_NO_THROW(FindBarLines(ctx, 0));
        } else {
            EXPECT_STREQ(result, "error");
        }
    }
}

// The vertical-line probe against its definition: the column of each row is the straight line's, truncated
// toward zero; a row is a miss when neither that column nor the one left of it is black (outside the page
// counts as a miss); more than n misses in a row fail, and all misses must be under a quarter of the rows.
TEST(StaffConnection, VerticalLineProbeFollowsItsDefinition) {
    SyntheticPage drawn(70, 90);
    drawn.addNoise(0.45, 7);
    drawn.fillRect(30, 0, 32, 90);  // a solid stroke for some probes to find
    RecognitionContext ctx;
    drawn.loadInto(ctx);
    auto expected = [&](std::int32_t top, std::int32_t k, std::int32_t bottom, std::int32_t x, std::int32_t n) {
        const std::int32_t rows = bottom - top;
        if (rows <= 0) return false;
        std::int32_t misses = 0, run = 0;
        for (std::int32_t y = top; y < bottom; ++y) {
            const auto c = k + static_cast<std::int32_t>(static_cast<std::int64_t>(x - k) * (y - top) / rows);
            if (!ctx.page.blackAt(c, y) && !ctx.page.blackAt(c - 1, y)) {
                ++misses;
                if (++run > n) return false;
            } else {
                run = 0;
            }
        }
        return 4 * misses < rows;
    };
    std::mt19937 random(3);
    std::int32_t found = 0;
    for (std::int32_t i = 0; i < 20000; ++i) {
        const auto top = static_cast<std::int32_t>(random() % 110) - 10;
        const auto bottom = static_cast<std::int32_t>(random() % 110) - 10;
        const auto k = static_cast<std::int32_t>(random() % 90) - 10;
        const auto x = i % 2 ? k + static_cast<std::int32_t>(random() % 9) - 4 : static_cast<std::int32_t>(random() % 90) - 10;
        const auto n = static_cast<std::int32_t>(random() % 6);
        const bool want = expected(top, k, bottom, x, n);
        found += want ? 1 : 0;
        ASSERT_EQ(HasVerticalLine(ctx, top, k, bottom, x, n), want) << top << " " << k << " " << bottom << " " << x << " " << n;
    }
    EXPECT_GT(found, 100);  // the cases include lines that are found
}

}  // namespace
}  // namespace recognition::testing

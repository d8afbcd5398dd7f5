/*
 * Checks that erasing staff lines leaves the ink that crosses them. The parameterized test draws
 * one staff with a stem and a note head, runs the staff detection that RemoveStaffLines needs,
 * then counts black pixels on the known line rows. The stage test compares the page table before
 * erasing, after it and after the restore, and the last test checks kernel weights by themselves.
 */
#include <gtest/gtest.h>

#include "recognition/frame/recognition_engine.h"
#include "recognition/page/components.h"
#include "recognition/staff/staff_removal.h"
#include "recognition/tests/staff_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

struct RemovalCase {
    const char* name;
    double spacing;
    std::int32_t thickness;
    double slope;
};

class StaffRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(StaffRemoval, LinesGoCrossingInkStays) {
    const RemovalCase c = GetParam();
    SyntheticPage page(1200, static_cast<std::int32_t>(10 * c.spacing) + 200);
    const StaffSpec staff{2 * c.spacing + 40, c.spacing, c.thickness, 40, 1160, c.slope};
    DrawStaff(page, staff);
    const std::int32_t stemX = 600, headX = 850;
    const std::int32_t stemWidth = std::max(2, c.thickness);  // engraved stems are about as thick as the lines
    // The stem reaches one spacing past the outer lines, so it crosses all five.
    DrawVerticalStroke(page, stemX, stemWidth, static_cast<std::int32_t>(staff.lineCentre(0, stemX) - c.spacing),
                       static_cast<std::int32_t>(staff.lineCentre(4, stemX) + c.spacing));
    const double headY = staff.lineCentre(2, headX);
    DrawNoteHead(page, headX, headY, c.spacing * 0.65, c.spacing * 0.5);
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    ASSERT_EQ(StaffCount(ctx), 1);
    ASSERT_EQ(RemoveStaffLines(ctx, 0), nullptr);
    const StaffRecord& s = StaffAt(ctx, 0);
    std::int32_t left = 0;
    for (std::int32_t x = s.FirstX; x < s.EndX; ++x) {
        // Skips the columns where ink must stay: the stem is at most 4 wide, and the head reaches
        // 0.65 spacing to each side, so both fit inside the margins.
        if (std::abs(x - stemX) < 6 || std::abs(x - headX) < c.spacing) continue;
        for (std::int32_t k = 0; k < 5; ++k) {
            const std::int32_t top = staff.lineTopRow(k, x);
            // The lower bound is passed before the upper one. The range goes a row past the line
            // on both sides, so a leftover fringe counts too.
            left += CountColumnBlack(ctx, x, top + c.thickness + 1, top - 1);
        }
    }
    EXPECT_EQ(left, 0) << "line pixels left away from the symbols";
    for (std::int32_t k = 0; k < 5; ++k) {
        const std::int32_t top = staff.lineTopRow(k, stemX);
        // Every stem pixel on the line must survive, for example 4 * 4 = 16 in the thick case.
        EXPECT_EQ(CountRectBlack(ctx, top, stemX, top + c.thickness, stemX + stemWidth), stemWidth * c.thickness)
            << "stem pixels on line " << k;
    }
    const auto headRow = static_cast<std::int32_t>(headY);
    EXPECT_TRUE(ctx.page.blackAt(headX, headRow)) << "the head keeps its pixels on the line";
    // 0.4 spacing left of the centre is still inside the head, so a head cut down to its middle
    // would fail.
    EXPECT_TRUE(ctx.page.blackAt(headX - static_cast<std::int32_t>(c.spacing * 0.4), headRow));
}

INSTANTIATE_TEST_SUITE_P(Cases, StaffRemoval,
                         ::testing::Values(RemovalCase{"thin", 16, 1, 0}, RemovalCase{"plain", 20, 2, 0},
                                           RemovalCase{"thick", 30, 4, 0}, RemovalCase{"sloped", 20, 2, 0.02}),
                         [](const ::testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

// Step 89 puts the page with its lines back: the step-80 stage saves it before erasing them.
TEST(StaffRemovalStage, SavesThePageForTheOtherSymbols) {
    SyntheticPage page(1200, 400);
    const StaffSpec staff{100, 20, 2, 40, 1160, 0};
    DrawStaff(page, staff);
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunStaffDetection(ctx), nullptr);
    const std::vector<std::uint32_t> before(ctx.page.table.begin(), ctx.page.table.end());
    const StageEntry& entry = DefaultRecognitionStages()[Stage::StaffRemoval];
    ASSERT_EQ(entry.run(ctx, 0), nullptr);
    // Proves that the stage changed the page; otherwise the comparison after the restore would
    // pass even if nothing had been erased.
    EXPECT_NE(std::vector<std::uint32_t>(ctx.page.table.begin(), ctx.page.table.end()), before);
    RestorePageImage(ctx);
    EXPECT_EQ(std::vector<std::uint32_t>(ctx.page.table.begin(), ctx.page.table.end()), before);
    // Runs the stage again so that free is checked straight after a run, with no restore in
    // between.
    ASSERT_EQ(entry.run(ctx, 0), nullptr);
    entry.free(ctx);
    EXPECT_FALSE(ctx.pageBackup.table.allocated());
}

TEST(DiscKernel, WeightsFollowTheGaussian) {
    const DiscKernel k = BuildDiscKernel(0.8);
    // R = 2: 5 x 5 offsets, all weights positive at this sigma.
    EXPECT_EQ(k.entries.size(), 25u);
    std::int64_t centre = 0, corner = 0;
    for (const DiscKernelEntry& e : k.entries) {
        if (e.dx == 0 && e.dy == 0) centre = e.weight;
        if (e.dx == 2 && e.dy == 2) corner = e.weight;
    }
    EXPECT_EQ(centre, 511);  // 1024 / (0.8 * sqrt(2 pi)), rounded
    // The corner is 8 in squared distance: 510.7 * exp(-8 / (2 * 0.64)) = 0.99, which rounds to 1
    // and so still counts among the 25.
    EXPECT_EQ(corner, 1);
    // Sigma 0 would divide by zero in the weight formula; the result is an empty kernel.
    EXPECT_TRUE(BuildDiscKernel(0).entries.empty());
}

}  // namespace
}  // namespace recognition::testing

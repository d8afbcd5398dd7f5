#include <gtest/gtest.h>

#include <algorithm>

#include "recognition/tests/staff_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

constexpr std::int32_t kSystemStart = 80;
constexpr std::int32_t kLinkedBar = 500;
constexpr std::int32_t kStemOnSecondStaff = 700;
constexpr std::int32_t kStemOnFirstStaff = 900;
constexpr std::int32_t kDoubleBar = 1150;

// A two-staff system: a start line, a bar line through both staves, a double bar, and a stem reaching well
// above each staff.
class BarLineSystem : public ::testing::Test {
protected:
    void SetUp() override {
        SyntheticPage page(1400, 600);
        staves_ = {{100, 20, 2, kSystemStart, 1350, 0}, {260, 20, 2, kSystemStart, 1350, 0}};
        for (const StaffSpec& s : staves_) DrawStaff(page, s);
        DrawBarLine(page, staves_, 0, 1, kSystemStart, 2);
        DrawBarLine(page, staves_, 0, 1, kLinkedBar, 3);
        DrawBarLine(page, staves_, 0, 1, kDoubleBar, 3);
        DrawBarLine(page, staves_, 0, 1, kDoubleBar + 9, 3);
        DrawBarLine(page, staves_, 0, 1, 1347, 3);
        // Quarter notes whose stems rise 2.5 spacings above the staff.
        for (const auto& [staff, x] : {std::pair{1, kStemOnSecondStaff}, std::pair{0, kStemOnFirstStaff}}) {
            const StaffSpec& s = staves_[static_cast<std::size_t>(staff)];
            DrawNoteHead(page, x - 9, s.lineCentre(4, x), 10, 8);
            DrawVerticalStroke(page, x, 2, static_cast<std::int32_t>(s.top - 50), static_cast<std::int32_t>(s.lineCentre(4, x)));
        }
        page.loadInto(ctx_);
        ASSERT_EQ(RunThroughBarLines(ctx_), nullptr);
        ASSERT_EQ(StaffCount(ctx_), 2);
        ASSERT_EQ(StaffAt(ctx_, 1).SystemNumber, 0);
    }

    std::vector<std::int32_t> barsNear(std::int32_t staff, std::int32_t x, std::int32_t reach) const {
        std::vector<std::int32_t> found;
        for (std::size_t i = 0; i < ctx_.BarLines.size(); ++i) {
            const BarLine& b = ctx_.BarLines[i];
            if (b.Staff == staff && b.LastX >= x - reach && b.FirstX <= x + reach) found.push_back(static_cast<std::int32_t>(i));
        }
        return found;
    }

    RecognitionContext ctx_;
    std::vector<StaffSpec> staves_;
};

TEST_F(BarLineSystem, BarThroughTheSystemIsLinkedBelow) {
    const auto upper = barsNear(0, kLinkedBar, 3);
    const auto lower = barsNear(1, kLinkedBar, 3);
    ASSERT_EQ(upper.size(), 1u);
    ASSERT_EQ(lower.size(), 1u);
    const BarLine& u = ctx_.BarLines[static_cast<std::size_t>(upper[0])];
    const BarLine& l = ctx_.BarLines[static_cast<std::size_t>(lower[0])];
    EXPECT_EQ(u.HasBelow, 1);
    EXPECT_EQ(u.Below, lower[0]);
    EXPECT_EQ(l.HasAbove, 1);
    EXPECT_TRUE(BarLineHasLink(ctx_, lower[0]));
    EXPECT_LE(u.FirstX, kLinkedBar);
    EXPECT_GE(u.LastX, kLinkedBar + 2);
    EXPECT_LE(u.Cost, 1024 / 2) << "linked bar lines have their cost halved";
}

TEST_F(BarLineSystem, DoubleBarGivesTwoCandidates) {
    const auto bars = barsNear(0, kDoubleBar + 6, 8);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_LT(ctx_.BarLines[static_cast<std::size_t>(bars[0])].LastX, ctx_.BarLines[static_cast<std::size_t>(bars[1])].FirstX);
}

TEST_F(BarLineSystem, StemOnTheSecondStaffIsNoBarLine) {
    EXPECT_TRUE(barsNear(1, kStemOnSecondStaff, 3).empty());
}

TEST_F(BarLineSystem, SameStemOnTheFirstStaffIsKept) {
    const auto bars = barsNear(0, kStemOnFirstStaff, 3);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_LE(BarLineCost(ctx_, bars[0]), 1024);
    EXPECT_FALSE(BarLineHasLink(ctx_, bars[0]));
}

TEST_F(BarLineSystem, TableIsSortedAndEndsAreFiled) {
    EXPECT_TRUE(std::is_sorted(ctx_.BarLines.begin(), ctx_.BarLines.end(), [](const BarLine& a, const BarLine& b) {
        return a.Staff != b.Staff ? a.Staff < b.Staff : a.FirstX < b.FirstX;
    }));
    const auto bars = barsNear(0, kLinkedBar, 3);
    ASSERT_EQ(bars.size(), 1u);
    const BarEnd top = BarTopEnd(ctx_, bars[0]);
    EXPECT_EQ(top.y, 100);
    std::vector<std::int32_t> ids;
    FindEndpoints(ctx_, ids, kEndpointBarTop, top.x, top.y, top.x + 1, top.y + 1);
    EXPECT_NE(std::find(ids.begin(), ids.end(), bars[0]), ids.end());
    RemoveBarEndpoints(ctx_, bars[0]);
    FindEndpoints(ctx_, ids, kEndpointBarTop, top.x, top.y, top.x + 1, top.y + 1);
    EXPECT_EQ(std::find(ids.begin(), ids.end(), bars[0]), ids.end());
    EXPECT_THROW(BarTopEnd(ctx_, static_cast<std::int32_t>(ctx_.BarLines.size())), RecognitionFailure);
}

TEST_F(BarLineSystem, AreaCoversTheStrokeAndTheLinkBelow) {
    const auto bars = barsNear(0, kLinkedBar, 3);
    ASSERT_EQ(bars.size(), 1u);
    Outline area;
    BarLineArea(ctx_, area, bars[0]);
    EXPECT_EQ(area.triangles.size(), 4u);
    OutlineResult box;
    RasterizeOutline(ctx_, area, 1, box);
    EXPECT_LE(box.boxTop, 100);
    EXPECT_GE(box.boxBottom, 260);
}

}  // namespace
}  // namespace recognition::testing

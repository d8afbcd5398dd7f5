#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// A chord per staff of a two-staff system, stems in one column from staff to staff: the upper chord's stem
// down meets the lower chord's, whose top heads sit on ledger lines above its staff, or the lower chord's stem
// up meets the upper chord's, whose bottom head hangs below its staff. Heads lie at the strokes' ends and one
// stroke runs on beyond the system's outer line, so they are no bar line through the system; a bar line drawn
// on the same page stays linked. Several staff sizes, gaps between the staves, stem widths and specks.
TEST(BarLinesOfStems, StemsInLineFromStaffToStaffAreNoLinkedBarLine) {
    struct Case {
        const char* name;
        double spacing;
        double gap;    // spacings from the upper staff's top line to the lower staff's
        int stem;      // stem width in pixels
        bool down;     // both stems down (else both up)
        double noise;  // probability of a flipped pixel
    };
    const Case cases[] = {
        {"stems down, spacing 20", 20, 9, 2, true, 0},
        {"stems down, spacing 14, thin stems", 14, 9, 1, true, 0},
        {"stems down, spacing 28, thick stems", 28, 9, 3, true, 0},
        {"stems down, narrow gap", 20, 8, 2, true, 0},
        {"stems down, specks", 20, 9, 2, true, 0.002},
        {"stems up, spacing 20", 20, 9, 2, false, 0},
        {"stems up, spacing 14", 14, 9, 1, false, 0},
        {"stems up, spacing 28, specks", 28, 9, 3, false, 0.002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double sp = c.spacing;
        const auto px = [&](double spacings) { return static_cast<std::int32_t>(std::lround(spacings * sp)); };
        const std::int32_t width = px(60), height = px(24);
        const std::int32_t start = px(3), bar = px(30), stem = px(45);
        SyntheticPage page(width, height);
        const double top = 5 * sp;
        const std::vector<StaffSpec> staves = {{top, sp, 2, start, width - px(2), 0},
                                               {top + c.gap * sp, sp, 2, start, width - px(2), 0}};
        for (const StaffSpec& s : staves) DrawStaff(page, s);
        DrawBarLine(page, staves, 0, 1, start, c.stem + 1);
        DrawBarLine(page, staves, 0, 1, bar, c.stem + 1);
        DrawBarLine(page, staves, 0, 1, width - px(2) - c.stem - 1, c.stem + 1);
        // Heads at rows in spacings below each staff's top line, ledger lines where they leave the staff, and a
        // stem 3.5 spacings beyond the outer head: down from the heads' left edge or up from their right edge.
        const double rx = 0.6 * sp, ry = 0.45 * sp;
        const double headX = c.down ? stem + rx : stem + c.stem - rx;
        const auto chord = [&](const StaffSpec& s, const std::vector<double>& rows) {
            const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
            const auto ledger = [&](double row) {
                const auto y = static_cast<std::int32_t>(s.top + row * sp);
                const auto x = static_cast<std::int32_t>(headX), reach = static_cast<std::int32_t>(1.6 * rx);
                page.fillRect(x - reach, y, x + reach, y + 2);
            };
            for (const double r : rows) {
                DrawNoteHead(page, headX, s.top + r * sp, rx, ry);
                for (double l = -1; l >= r - 0.01; --l) ledger(l);
                for (double l = 5; l <= r + 0.01; ++l) ledger(l);
            }
            const double y0 = c.down ? s.top + *low * sp : s.top + (*low - 3.5) * sp;
            const double y1 = c.down ? s.top + (*high + 3.5) * sp : s.top + *high * sp;
            DrawVerticalStroke(page, stem, c.stem, static_cast<std::int32_t>(y0), static_cast<std::int32_t>(y1));
        };
        if (c.down) {
            chord(staves[0], {0, 1, 2.5});
            chord(staves[1], {-2.5, 0, 2});
        } else {
            chord(staves[0], {1.5, 3, 5});
            chord(staves[1], {0, 2, 4});
        }
        if (c.noise > 0) page.addNoise(c.noise, 7);
        RecognitionContext ctx;
        page.loadInto(ctx);
        ASSERT_EQ(RunThroughBarLines(ctx), nullptr);
        ASSERT_EQ(StaffCount(ctx), 2);
        ASSERT_EQ(StaffAt(ctx, 1).SystemNumber, 0);
        const auto near = [&](std::int32_t staff, std::int32_t x) {
            std::vector<std::int32_t> found;
            for (std::size_t i = 0; i < ctx.BarLines.size(); ++i) {
                const BarLine& b = ctx.BarLines[i];
                if (b.Staff == staff && b.LastX >= x - 3 && b.FirstX <= x + c.stem + 3)
                    found.push_back(static_cast<std::int32_t>(i));
            }
            return found;
        };
        for (std::int32_t staff = 0; staff < 2; ++staff) {
            for (const std::int32_t b : near(staff, stem)) EXPECT_FALSE(BarLineHasLink(ctx, b)) << "staff " << staff;
            const auto real = near(staff, bar);
            ASSERT_EQ(real.size(), 1u) << "staff " << staff;
            EXPECT_TRUE(BarLineHasLink(ctx, real[0])) << "staff " << staff;
        }
    }
}

}  // namespace
}  // namespace recognition::testing

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/frame/fixed_math.h"
#include "recognition/strokes/hairpins.h"
#include "recognition/tests/stroke_pipeline.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {
namespace {

constexpr std::int32_t kStaffSpacing = 20;  // pixels between staff lines

// The page's ink as one component (its bounding box and bits).
PageComponent componentOf(const SyntheticPage& page) {
    std::int32_t top = page.height(), left = page.width(), bottom = -1, right = -1;
    for (std::int32_t y = 0; y < page.height(); ++y)
        for (std::int32_t x = 0; x < page.width(); ++x)
            if (page.black(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    PageComponent c;
    c.top = top;
    c.left = left;
    c.height = bottom - top + 1;
    c.width = right - left + 1;
    c.bits.assign((static_cast<std::size_t>(c.height) * static_cast<std::size_t>(c.width) + 31) / 32, 0);
    for (std::int32_t r = 0; r < c.height; ++r)
        for (std::int32_t k = 0; k < c.width; ++k)
            if (page.black(left + k, top + r)) {
                const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(c.width) + static_cast<std::size_t>(k);
                c.bits[i >> 5] |= 1u << (i & 31);
            }
    return c;
}

// A context that knows the page spacing, all IsHairpin reads of it.
struct SpacingContext : RecognitionContext {
    SpacingContext() { PageSpacing = kStaffSpacing * 1024; }
};

struct ShapeCase {
    const char* name;
    std::int32_t length;   // columns
    std::int32_t opening;  // rows between the two lines' top rows at the open end; 0 draws one line
    std::int32_t thickness;
    bool opensRight;
    bool hairpin;
};

class HairpinShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(HairpinShapes, WedgesAreFoundAndLinesAreNot) {
    const ShapeCase c = GetParam();
    SyntheticPage page(c.length + 40, 200);
    if (c.opening == 0)
        page.fillRect(20, 100, 20 + c.length, 100 + c.thickness);
    else if (c.opensRight)
        DrawWedge(page, 20, 100, 20 + c.length - 1, c.opening, c.thickness);
    else
        DrawWedge(page, 20 + c.length - 1, 100, 20, c.opening, c.thickness);
    const SpacingContext ctx;
    std::int32_t direction = 0;
    EXPECT_EQ(IsHairpin(ctx, componentOf(page), direction), c.hairpin);
    if (c.hairpin) {
        EXPECT_EQ(direction, c.opensRight ? 1 : -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HairpinShapes,
    ::testing::Values(ShapeCase{"Crescendo", 150, 30, 2, true, true}, ShapeCase{"Decrescendo", 150, 30, 2, false, true},
                      ShapeCase{"LongFlat", 600, 24, 3, true, true}, ShapeCase{"Short", 60, 24, 2, true, true},
                      ShapeCase{"TooShort", 59, 24, 2, true, false},
                      ShapeCase{"LineShort", 100, 0, 10, true, false}, ShapeCase{"LineLong", 600, 0, 10, true, false},
                      ShapeCase{"ThickLineOneSpacingHigh", 300, 0, 20, true, false}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(Hairpins, HeightLimitsAreInclusive) {
    // Wedges whose component is exactly 100% and 300% of the spacing high are tested; one pixel more (or
    // less) is not.
    struct Case {
        std::int32_t height;
        bool hairpin;
    };
    const std::int32_t low = ScaleFixed(100, kStaffSpacing * 1024), high = ScaleFixed(300, kStaffSpacing * 1024);
    for (const Case c : {Case{low - 1, false}, Case{low, true}, Case{high, true}, Case{high + 1, false}}) {
        SCOPED_TRACE("height " + std::to_string(c.height));
        SyntheticPage page(260, 200);
        const std::int32_t thickness = 2;
        DrawWedge(page, 20, 100, 219, c.height - thickness, thickness);
        PageComponent component = componentOf(page);
        ASSERT_EQ(component.height, c.height);
        const SpacingContext ctx;
        std::int32_t direction = 0;
        EXPECT_EQ(IsHairpin(ctx, component, direction), c.hairpin);
    }
}

TEST(Hairpins, AMirroredWedgeHasTheSameBox) {
    // A staff gives the page spacing; a decrescendo, and the same wedge mirrored below it.
    SyntheticPage page(1400, 700);
    DrawStaff(page, StaffSpec{200, kStaffSpacing, 2, 60, 1340, 0});
    DrawWedge(page, 700, 350, 400, 30, 2);
    DrawWedge(page, 400, 450, 700, 30, 2);
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunThroughComponents(ctx), nullptr);
    ASSERT_EQ(FindHairpins(ctx, 0), nullptr);
    ASSERT_EQ(ctx.hairpins.size(), 2u);
    const bool firstOpensLeft = ctx.hairpins[0].Direction == 0;
    const Hairpin& left = ctx.hairpins[firstOpensLeft ? 0 : 1];
    const Hairpin& right = ctx.hairpins[firstOpensLeft ? 1 : 0];
    EXPECT_EQ(left.Direction, 0);
    EXPECT_EQ(right.Direction, 1);
    EXPECT_EQ(left.LeftX, 400);
    EXPECT_EQ(left.RightX, 701);
    EXPECT_EQ(right.LeftX, left.LeftX);
    EXPECT_EQ(right.RightX, left.RightX);
    EXPECT_EQ(left.Y, 335 + 32 / 2);  // rows 335..366
    EXPECT_EQ(right.Y, left.Y + 100);
}

struct JoinedCase {
    const char* name;
    bool opensRight;
    std::int32_t barLineX;  // a bar line through both staves at this column; 0: none
    std::int32_t stemX;     // a stem from the lower staff up through the wedge at this column; 0: none
};

class JoinedWedges : public ::testing::TestWithParam<JoinedCase> {};

// A wedge between the two staves of a system, alone or crossed by a bar line or a stem (one component with
// the staves then): found once, with its direction and its columns.
TEST_P(JoinedWedges, AreFoundOnce) {
    const JoinedCase c = GetParam();
    SyntheticPage page(1400, 700);
    const std::vector<StaffSpec> staves{{200, kStaffSpacing, 2, 60, 1340, 0}, {400, kStaffSpacing, 2, 60, 1340, 0}};
    for (const StaffSpec& s : staves) DrawStaff(page, s);
    DrawBarLine(page, staves, 0, 1, 60, 3);
    DrawBarLine(page, staves, 0, 1, 1337, 3);
    if (c.opensRight)
        DrawWedge(page, 400, 335, 700, 30, 2);
    else
        DrawWedge(page, 700, 335, 400, 30, 2);
    if (c.barLineX > 0) DrawBarLine(page, staves, 0, 1, c.barLineX, 3);
    if (c.stemX > 0) {
        DrawNoteHead(page, c.stemX - 9, 411, 10, 8);
        DrawVerticalStroke(page, c.stemX, 2, 300, 411);
    }
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunThroughComponents(ctx), nullptr);
    ASSERT_EQ(FindHairpins(ctx, 0), nullptr);
    ASSERT_EQ(ctx.hairpins.size(), 1u);
    const Hairpin& h = ctx.hairpins[0];
    EXPECT_EQ(h.Direction, c.opensRight ? 1 : 0);
    EXPECT_NEAR(h.LeftX, 400, 3);
    EXPECT_NEAR(h.RightX, 701, 3);
    EXPECT_NEAR(h.Y, 335, 2);  // the middle row of a wedge is its apex's
}

INSTANTIATE_TEST_SUITE_P(
    Touching, JoinedWedges,
    ::testing::Values(JoinedCase{"Alone", true, 0, 0}, JoinedCase{"OpenEndCrossesABarLine", true, 690, 0},
                      JoinedCase{"OpenEndCrossesABarLineLeft", false, 410, 0},
                      JoinedCase{"ApexTouchesABarLine", true, 398, 0}, JoinedCase{"StemCrossesTheMiddle", true, 0, 550},
                      JoinedCase{"StemCrossesTheMiddleLeft", false, 0, 560}),
    [](const ::testing::TestParamInfo<JoinedCase>& info) { return std::string(info.param.name); });

// Notes on the staves with stems and a beam between them, and bar lines: no wedge among their thin ink.
TEST(Hairpins, BeamsStemsAndBarLinesAreNoWedge) {
    SyntheticPage page(1400, 700);
    const std::vector<StaffSpec> staves{{200, kStaffSpacing, 2, 60, 1340, 0}, {400, kStaffSpacing, 2, 60, 1340, 0}};
    for (const StaffSpec& s : staves) DrawStaff(page, s);
    for (const std::int32_t x : {60, 700, 1337}) DrawBarLine(page, staves, 0, 1, x, 3);
    // Two beamed groups, the second with a double beam that falls to the right.
    for (const std::int32_t x : {300, 400, 500}) {
        DrawNoteHead(page, x - 9, 250, 10, 8);
        DrawVerticalStroke(page, x, 2, 320 + (x - 300) / 10, 250);
    }
    DrawBeam(page, 300, 312, 502, 332, 8);
    for (const std::int32_t x : {800, 1000}) {
        DrawNoteHead(page, x - 9, 430, 10, 8);
        DrawVerticalStroke(page, x, 2, 320 + (x - 800) / 5, 430);
    }
    DrawBeam(page, 800, 320, 1002, 360, 8);
    DrawBeam(page, 800, 336, 1002, 376, 8);
    RecognitionContext ctx;
    page.loadInto(ctx);
    ASSERT_EQ(RunThroughComponents(ctx), nullptr);
    ASSERT_EQ(FindHairpins(ctx, 0), nullptr);
    EXPECT_TRUE(ctx.hairpins.empty());
}

TEST(Hairpins, NeedThePageComponents) {
    SpacingContext ctx;
    EXPECT_THROW(FindHairpins(ctx, 0), RecognitionFailure);
}

}  // namespace
}  // namespace recognition::testing

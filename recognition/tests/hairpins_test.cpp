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

constexpr std::int32_t kSpacing = 20;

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
    SpacingContext() { PageSpacing = kSpacing * 1024; }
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
                      ShapeCase{"LongFlat", 600, 24, 3, true, true}, ShapeCase{"TooShort", 99, 30, 2, true, false},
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
    const std::int32_t low = ScaleFixed(100, kSpacing * 1024), high = ScaleFixed(300, kSpacing * 1024);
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
    DrawStaff(page, StaffSpec{200, kSpacing, 2, 60, 1340, 0});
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

TEST(Hairpins, NeedThePageComponents) {
    SpacingContext ctx;
    EXPECT_THROW(FindHairpins(ctx, 0), RecognitionFailure);
}

}  // namespace
}  // namespace recognition::testing

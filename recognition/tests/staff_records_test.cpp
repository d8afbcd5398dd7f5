#include "recognition/staff/staff_records.h"

#include <gtest/gtest.h>

#include "recognition/frame/recognition_context.h"
#include "recognition/page/page_image.h"
#include "recognition/staff/page_skew.h"
#include "recognition/staff/staff_line_rows.h"

namespace recognition {
namespace {

constexpr std::int32_t kWidth = 200;

// A level staff with its top line at row top and lines spacing pixels apart, over columns first..end-1.
StaffRecord levelStaff(std::int32_t top, std::int32_t spacing, std::int32_t first, std::int32_t end,
                       std::int32_t system) {
    StaffRecord s;
    for (std::int32_t k = 0; k < kStaffLines; ++k)
        s.LineY[static_cast<std::size_t>(k)].assign(kWidth, (top + k * spacing) * 1024);
    s.Spacing = spacing * 1024;
    s.FirstX = first;
    s.EndX = end;
    s.SystemNumber = system;
    return s;
}

class StaffRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two systems: staves 0 and 1 (system 0), staff 2 (system 1).
        ctx.StaffTable.push_back(levelStaff(100, 10, 10, 190, 0));
        ctx.StaffTable.push_back(levelStaff(200, 10, 20, 180, 0));
        ctx.StaffTable.push_back(levelStaff(400, 12, 10, 190, 1));
        // Staff 0 drops one pixel per 10 columns on its top line (y in 22.10).
        for (std::int32_t x = 0; x < kWidth; ++x) ctx.StaffTable[0].LineY[0][static_cast<std::size_t>(x)] = 100 * 1024 + x * 1024 / 10;
    }
    RecognitionContext ctx;
};

TEST_F(StaffRecordsTest, LineAccessorsRoundAndClampColumns) {
    EXPECT_EQ(StaffLineAt(ctx, 0, 15, 0), 102);   // 101.5 rounds up
    EXPECT_EQ(StaffLineAt(ctx, 0, 0, 0), 101);    // clamped to FirstX = 10
    EXPECT_EQ(StaffLineAt(ctx, 0, 500, 0), 119);  // clamped to EndX - 1 = 189: 118.9
    EXPECT_EQ(StaffMiddleAt(ctx, 1, 50), 220);
    EXPECT_THROW(StaffLineAt(ctx, 3, 50, 0), RecognitionFailure);
    EXPECT_THROW(StaffLineAt(ctx, -1, 50, 0), RecognitionFailure);
    EXPECT_THROW(StaffLineAt(ctx, 0, 50, 5), RecognitionFailure);
    EXPECT_THROW(StaffLineAt(ctx, 0, 50, -1), RecognitionFailure);
}

TEST_F(StaffRecordsTest, StaffPositionY) {
    struct Case {
        std::int32_t position;
        std::int32_t expected;  // 22.10
    };
    const Case cases[] = {
        {-4, 200 * 1024}, {0, 220 * 1024}, {1, 225 * 1024}, {4, 240 * 1024},
        {-6, 190 * 1024},  // one spacing above the top line
        {7, 255 * 1024},   // three half spacings below the bottom line
        {-5, 195 * 1024},
    };
    for (const Case& c : cases) EXPECT_EQ(StaffPositionY(ctx, 1, c.position, 50), c.expected) << c.position;
}

TEST_F(StaffRecordsTest, StaffPositionOf) {
    struct Case {
        std::int32_t y;
        std::int32_t position;
        std::int32_t remainder;
    };
    // Staff 1: lines at 200, 210, 220, 230, 240; half spacing 5.
    const Case cases[] = {
        {200, -4, 0}, {205, -3, 0}, {207, -3, 2}, {208, -2, -2}, {220, 0, 0},
        {243, 5, -2},   // below the bottom line: from line 4, 3 / 5 rounds to 1
        {190, -6, 0},   // above the top line: from the top line
        {188, -6, -2},
    };
    for (const Case& c : cases) {
        const StaffPlace p = StaffPositionOf(ctx, c.y, 50, 1);
        EXPECT_EQ(p.staff, 1);
        EXPECT_EQ(p.position, c.position) << c.y;
        EXPECT_EQ(p.remainder, c.remainder) << c.y;
    }
}

TEST_F(StaffRecordsTest, NearestStaffAndSystems) {
    // Middle lines at x = 100: staff 0 at 120, staff 1 at 220, staff 2 at 424.
    EXPECT_EQ(LastStaffAbove(ctx, 50, 100), -1);
    EXPECT_EQ(NearestStaff(ctx, 50, 100), 0);
    EXPECT_EQ(LastStaffAbove(ctx, 131, 100), 0);
    EXPECT_EQ(NearestStaff(ctx, 169, 100), 0);
    EXPECT_EQ(NearestStaff(ctx, 170, 100), 1);  // tie: the lower staff
    EXPECT_EQ(NearestStaff(ctx, 900, 100), 2);
    EXPECT_EQ(StaffPercentAt(ctx, 410, 100, 50), 6);

    EXPECT_EQ(SystemStaffCount(ctx, 0), 2);
    EXPECT_EQ(SystemStaffCount(ctx, 1), 1);
    EXPECT_THROW(SystemStaffCount(ctx, 2), RecognitionFailure);
    EXPECT_EQ(StaffIndexInSystem(ctx, 1), 1);
    EXPECT_EQ(StaffIndexInSystem(ctx, 2), 0);
    EXPECT_EQ(SystemFirstStaff(ctx, 1, 0), 2);
    EXPECT_EQ(SystemFirstStaff(ctx, 7, 1), 4);

    const SystemCornerPoints c = SystemCorners(ctx, 0);
    EXPECT_EQ(c.topLeftX, 10);
    EXPECT_EQ(c.topLeftY, 101);
    EXPECT_EQ(c.bottomLeftX, 20);
    EXPECT_EQ(c.bottomLeftY, 240);
    EXPECT_EQ(c.topRightX, 190);
    EXPECT_EQ(c.topRightY, 119);
    EXPECT_EQ(c.bottomRightX, 180);
    EXPECT_EQ(c.bottomRightY, 240);
    const SystemCornerPoints r = SystemStaffCorners(ctx, 0, 1);
    EXPECT_EQ(r.topLeftY, 200);
    EXPECT_EQ(r.bottomLeftY, 240);
}

// nextInk is page.blackAt asked column by column: on a speckled page, along the sloped top line of staff 0
// (its row steps every ten columns, inside and across words) and a level line of staff 1, in bands that reach
// past the page's edges.
TEST_F(StaffRecordsTest, LineRowsNextInkIsTheColumnWalk) {
    constexpr std::int32_t kHeight = 260;
    ASSERT_TRUE(AllocBitImage(ctx, ctx.page, kWidth, kHeight));
    std::uint32_t seed = 12345;
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 29 == 0) ctx.page.setBlack(x, y);
        }
    struct Case {
        std::int32_t staff, line, offset, spread, from, end;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, kWidth},        // on the line
        {0, 0, -15, 1, 0, kWidth},      // three rows a band above it
        {0, 0, 3, 2, -5, kWidth + 40},  // columns beyond the page on both sides
        {1, 4, 7, 0, 30, 150},          // a level line, part of the page
        {0, 0, -110, 1, 0, kWidth},     // rows partly above the page
        {0, 0, 150, 0, 0, kWidth},      // rows partly below the page
    };
    for (const Case& c : cases) {
        const StaffLineRows rows(ctx, c.staff, c.line);
        for (std::int32_t from = c.from; from <= c.end; ++from) {
            std::int32_t expected = c.end;
            for (std::int32_t x = from; x < c.end && expected == c.end; ++x)
                for (std::int32_t k = -c.spread; k <= c.spread; ++k)
                    if (ctx.page.blackAt(x, rows.at(x) + c.offset + k)) expected = x;
            EXPECT_EQ(rows.nextInk(ctx.page, from, c.end, c.offset, c.spread), expected)
                << "staff " << c.staff << " offset " << c.offset << " spread " << c.spread << " from " << from;
        }
    }
}

TEST(PageSkew, WeightedMeanOfStaffSlopes) {
    RecognitionContext ctx;
    StaffRecord a;
    a.Slope = 10;
    a.FirstX = 0;
    a.EndX = 1000;
    StaffRecord b;
    b.Slope = 30;
    b.FirstX = 100;
    b.EndX = 3100;
    ctx.StaffTable = {a, b};
    EXPECT_EQ(SetPageSkew(ctx), 25);
    EXPECT_EQ(ctx.PageSlope, 25);

    ctx.StaffTable[0].Slope = -3;   // (-3 * 1000 + 2 * 3000) / 4000 = 0.75 -> 1
    ctx.StaffTable[1].Slope = 2;
    EXPECT_EQ(SetPageSkew(ctx), 1);
    ctx.StaffTable[0].Slope = -5;   // (-5000 + 3000) / 4000 = -0.5 -> -1
    ctx.StaffTable[1].Slope = 1;
    EXPECT_EQ(SetPageSkew(ctx), -1);
}

TEST(PageSkew, DeskewPoint) {
    RecognitionContext ctx;
    ctx.page.width = 2000;
    ctx.page.height = 3000;
    struct Case {
        std::int32_t slope, x, y, expectedY, expectedX;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {0, 123, 456, 456, 123},
        {100, 0, 0, 195, 0},          // round(100 * 2000 / 1024) = 195 (195.3)
        {100, 2000, 0, 0, 2000},
        {100, 1000, 1000, 1098, 1098},  // y: 1000 + (200000 - 100000 + 512) >> 10 = 1098
        {-100, 0, 0, 0, 293},         // x: (300000 + 512) >> 10 = 293
        {-100, 500, 3000, 3049, 500},   // y: 3000 + (50000 + 512) >> 10; x: 500 + (-300000 + 300000 + 512) >> 10
    };
    for (const Case& c : cases) {
        ctx.PageSlope = c.slope;
        const DeskewedPoint p = DeskewPoint(ctx, c.x, c.y);
        EXPECT_EQ(p.y, c.expectedY) << c.slope << " (" << c.x << "," << c.y << ")";
        EXPECT_EQ(p.x, c.expectedX) << c.slope << " (" << c.x << "," << c.y << ")";
    }
    ctx.PageSlope = 100;
    EXPECT_THROW(DeskewPoint(ctx, 5000, 0), RecognitionFailure);  // far right of the page: negative y
}

}  // namespace
}  // namespace recognition

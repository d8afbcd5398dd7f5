/*
 * Pins the results of the fixed-point and rounding helpers, together with a line fit and a sort
 * order. The tests share no state and can run in any order. Boundaries and halves are checked for
 * exact results, while the approximated functions are compared with the standard math library
 * within a few units. Lengths carry 10 fractional bits, so 1024 is 1.0; logarithms and
 * exponentials carry 20, so 1048576 is 1.0.
 */
#include "recognition/frame/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recognition/frame/engine_table.h"

namespace recognition {
namespace {

// The value has 10 fractional bits and the result is whole: 25 percent of 10240 is 2560, and 2560
// / 1024 = 2.5 becomes 3. In the last case the plain product is 10240000000, beyond 32 bits, and
// the result must still be exact.
TEST(ScaleFixed, RoundsHalfAwayFromZero) {
    struct Case {
        std::int32_t percent;
        std::int32_t value;
        std::int32_t expected;
    };
    const Case cases[] = {
        {50, 20480, 10},      // half of a 20-pixel spacing
        {-50, 20480, -10},
        {25, 10240, 3},       // 2.5 rounds away from zero
        {-25, 10240, -3},
        {25, -10240, -3},
        {0, 20480, 0},
        {100, 1536, 2},       // 1.5 -> 2
        {20479, 1024, 205},   // 204.79: still the exact product
        {20480, 1024, 205},   // large percentages go through whole multiples: 205 * 1
        {20449, 1024, 204},   // (20449 + 50) / 100 = 204
        {-30000, 20480, -6000},
        {1000000, 10240, 100000},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleFixed(c.percent, c.value), c.expected) << c.percent << "% of " << c.value;
}

// The sign of the quotient decides the direction, so 5 / -2 gives -3 just as -5 / 2 does. A zero
// divisor yields 0 instead of trapping.
TEST(RoundDiv, HalvesAwayAndZeroDivisor) {
    EXPECT_EQ(RoundDiv(5, 2), 3);
    EXPECT_EQ(RoundDiv(-5, 2), -3);
    EXPECT_EQ(RoundDiv(5, -2), -3);
    EXPECT_EQ(RoundDiv(4, 3), 1);
    EXPECT_EQ(RoundDiv(7, 0), 0);
    EXPECT_EQ(RoundToInt(2.5), 3);
    EXPECT_EQ(RoundToInt(-2.5), -3);
    EXPECT_EQ(RoundToInt(-2.4), -2);
}

// Zero and negative input both give 0. The root of 2^30 - 1 is about 32767.99998, so the expected
// 32767 shows truncation where rounding would give 32768.
TEST(IntSqrtRounded, NearestRootUpToTheScalingLimit) {
    EXPECT_EQ(IntSqrtRounded(0), 0);
    EXPECT_EQ(IntSqrtRounded(-9), 0);
    for (std::int64_t n = 1; n < 5000; ++n)
        EXPECT_EQ(IntSqrtRounded(n), static_cast<std::int32_t>(std::llround(std::sqrt(static_cast<double>(n))))) << n;
    for (std::int64_t n : {123456789LL, (1LL << 29)})
        EXPECT_EQ(IntSqrtRounded(n), static_cast<std::int32_t>(std::llround(std::sqrt(static_cast<double>(n))))) << n;
    // Above 2^29 nothing is scaled, so the integer part remains.
    EXPECT_EQ(IntSqrtRounded((1LL << 30) - 1), 32767);
}

// Arguments are x then y, the reverse of std::atan2. FixedAngle counts 1/1024 radian, so pi is
// 3216.99 and comes out as 3217; FixedAngleDegrees counts hundredths of a degree. The point (0, 0)
// has no direction and must give about 0.
TEST(FixedAngle, FollowsAtan2) {
    const std::int32_t points[][2] = {{1, 0},   {0, 1},     {-1, 0},   {0, -1},  {1, 1},    {-1, 1},   {-1, -1},
                                      {1, -1},  {100, 3},   {3, 100},  {-100, 3}, {-3, -100}, {70, -20}, {0, 0},
                                      {1000, 999}, {-1000, -1}};
    for (const auto& p : points) {
        const double a = std::atan2(p[1], p[0]);
        // The tables step by 1/1024 in the tangent, so the angles are a little coarser than their unit.
        EXPECT_NEAR(FixedAngle(p[0], p[1]), a * 1024.0, 1.5) << p[0] << "," << p[1];
        EXPECT_NEAR(FixedAngleDegrees(p[0], p[1]), a * 18000.0 / 3.14159265358979, 3.0) << p[0] << "," << p[1];
    }
    EXPECT_EQ(FixedAngle(-1, 0), 3217);
    EXPECT_EQ(FixedAngle(0, 1), 1608);
    EXPECT_EQ(FixedAngleDegrees(0, -1), -9000);
}

TEST(FixedLogAndExp, CloseToTheRealFunctions) {
    for (std::uint32_t u : {1u, 1000u, 1048575u, 1048576u, 1048577u, 3000000u, 123456789u, 0xFFFFFFFFu}) {
        const double expected = std::log(u / 1048576.0) * 1048576.0;
        EXPECT_NEAR(FixedLog(u), expected, 4.0) << u;
    }
    EXPECT_EQ(FixedLog(1048576u), 0);
    // Zero has no logarithm, so it gets the result of the smallest positive input.
    EXPECT_EQ(FixedLog(0), FixedLog(1));
    for (std::int32_t x : {0, 1, 5000, 1048576, 3000000, 10000000, 15263167}) {
        const double expected = std::exp(-x / 1048576.0) * 1048576.0;
        EXPECT_NEAR(FixedExpNegative(x), expected, 3.0) << x;
    }
    EXPECT_EQ(FixedExpNegative(0), 1048576);
    // The first argument whose true result is under half a unit, so it rounds to 0; the loop above
    // ends one below it.
    EXPECT_EQ(FixedExpNegative(15263168), 0);
}

TEST(InterpolateTable, ClampsMatchesAndInterpolates) {
    const std::int32_t keys[] = {10, 20, 40, 80};
    const std::int32_t values[] = {100, 200, 0, -40};
    struct Case {
        std::int32_t x;
        std::int32_t expected;
    };
    // Between keys the value is linear: 30 lies halfway from 20 to 40, giving 200 + 10 * (0 - 200)
    // / 20 = 100. Beyond either end the end value holds.
    const Case cases[] = {{-5, 100}, {10, 100}, {15, 150}, {20, 200}, {30, 100}, {35, 50}, {40, 0}, {60, -20}, {79, -39}, {80, -40}, {1000, -40}};
    for (const Case& c : cases) EXPECT_EQ(InterpolateTable(4, keys, c.x, values), c.expected) << c.x;
    const std::int32_t one[] = {5};
    EXPECT_EQ(InterpolateTable(1, one, 99, one), 5);
}

TEST(HistogramPeak, PlateauAndParabola) {
    std::array<std::int32_t, kHistogramBins> h{};
    h[20] = h[21] = h[22] = 9;
    h[19] = 4;
    h[23] = 4;
    EXPECT_EQ(HistogramPeak(h), 21 * 1024);  // middle of the plateau, symmetric neighbours

    h = {};
    h[5] = 1000;  // below bin 10: ignored
    h[30] = 10;
    h[29] = 4;
    h[31] = 8;
    // Vertex of the parabola through (29, 4), (30, 10), (31, 8): 30 + (8 - 4) / (2 * (20 - 12)) = 30.25.
    EXPECT_EQ(HistogramPeak(h), 30 * 1024 + 256);

    h = {};
    h[49] = 3;
    EXPECT_EQ(HistogramPeak(h), 49 * 1024);
    h = {};
    // The middle (10 + 49) / 2 = 29.5 is cut to bin 29.
    EXPECT_EQ(HistogramPeak(h), 29 * 1024);  // all equal from bin 10: the plateau 10..49
}

// The y values are passed before the x values.
TEST(FitLine, ExactAndDegenerateLines) {
    const std::int32_t xs[] = {0, 1, 2, 3};
    const std::int32_t ys[] = {1, 3, 5, 7};
    LineFit fit = FitLine(ys, xs, 4);
    EXPECT_DOUBLE_EQ(fit.slope, 2.0);
    EXPECT_DOUBLE_EQ(fit.intercept, 1.0);
    EXPECT_NEAR(fit.residual, 0.0, 1e-9);
    EXPECT_EQ(fit.count, 4.0);

    const std::int32_t ys2[] = {0, 2, 0, 2};
    fit = FitLine(ys2, xs, 4);
    // The means are 1.5 and 1, the xy sum about them is 2 and the x sum 5, so the slope is 2 / 5.
    // The residual is a sum of squares, not a mean: 4 - 0.8 = 3.2.
    EXPECT_NEAR(fit.slope, 0.4, 1e-12);
    EXPECT_NEAR(fit.residual, 4.0 - 0.4 * 0.4 * 5.0, 1e-9);

    fit = FitLine(ys, xs, 1);
    EXPECT_EQ(fit.slope, 0.0);
    EXPECT_EQ(fit.residual, 0.0);
    EXPECT_EQ(fit.intercept, 1.0);

    // With no spread in x the slope falls back to 0 and the intercept to the mean of y, leaving 1
    // + 0 + 1 = 2 as residual.
    const std::int32_t sameX[] = {5, 5, 5};
    const std::int32_t ys3[] = {1, 2, 3};
    fit = FitLine(ys3, sameX, 3);
    EXPECT_EQ(fit.slope, 0.0);
    EXPECT_DOUBLE_EQ(fit.intercept, 2.0);
    EXPECT_DOUBLE_EQ(fit.residual, 2.0);

    EXPECT_THROW(FitLine(ys, xs, 0), RecognitionFailure);
}

// Flags 1 and 2 rank as equal, so the records at 0, 2 and 4 keep their order; comparing the flags
// by value would put 4 before 2. The stable sort is what makes the order among equals certain.
TEST(CompareByFlag, DroppedRecordsSortLast) {
    std::vector<std::int32_t> flags = {1, 0, 2, 0, 1, 0};
    std::vector<int> order = {0, 1, 2, 3, 4, 5};
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return CompareByFlag(flags[a], flags[b]); });
    EXPECT_EQ(order, (std::vector<int>{1, 3, 5, 0, 2, 4}));
}

}  // namespace
}  // namespace recognition

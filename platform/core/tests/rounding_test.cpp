/*
 * Pins down the integer rounding rules that the coordinate code builds on: halves go away from
 * zero, floor and truncation differ below zero, and stored fields wrap while clamped ones
 * saturate.
 */
#include "platform/core/rounding.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(MulDiv, RoundsHalvesAwayFromZero) {
    struct Case { std::int32_t a, b, c, expected; };
    // 1820 * 96 / 254 is 687.87 and gives 688; 7 * 5 / 10 is 3.5 and gives 4. A zero divisor and a
    // quotient beyond 32 bits both answer -1, so a caller cannot tell them from a true -1.
    const Case cases[] = {
        {1, 3, 2, 2},     {-1, 3, 2, -2},   {1, -3, 2, -2},  {-1, -3, 2, 2},  {1, 3, -2, -2},
        {5, 1, 0, -1},    {0, 5, 3, 0},     {10, 1, 3, 3},   {11, 1, 3, 4},   {-11, 1, 3, -4},
        {7, 5, 10, 4},    {-7, 5, 10, -4},  {1820, 96, 254, 688},
        // The product needs 64 bits; the quotient fits.
        {2000000000, 3, 4, 1500000000},
        // The quotient does not fit in 32 bits.
        {2000000000, 3, 1, -1},           {-2000000000, 3, 1, -1},
        {INT32_MIN, 1, 1, INT32_MIN},     {INT32_MIN, -1, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Rounding, HelpersFollowTheirRules) {
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    EXPECT_EQ(roundHalfAway(2.49), 2);
    EXPECT_EQ(roundHalfAway(-0.5), -1);
    // Shifting floors: -3 / 4 is -0.75 and gives -1, where truncation would give 0.
    EXPECT_EQ(floorShift(-1, 1), -1);
    EXPECT_EQ(floorShift(-3, 2), -1);
    EXPECT_EQ(floorShift(5, 1), 2);
    EXPECT_EQ(truncDiv(-3, 2), -1);
    EXPECT_EQ(floorDiv(-3, 2), -2);
    EXPECT_EQ(floorDiv(3, -2), -2);
    EXPECT_EQ(floorDiv(4, 2), 2);
    EXPECT_EQ(divRoundHalfAway(5, 2), 3);
    EXPECT_EQ(divRoundHalfAway(-5, 2), -3);
    EXPECT_EQ(divRoundHalfAway(5, -2), -3);
    EXPECT_EQ(toFixed10(3), 3072);
    // One is 1024 in this format, so 1536 is exactly 1.5 and rounds up, while 1535 falls just
    // short.
    EXPECT_EQ(fixed10Round(1536), 2);
    EXPECT_EQ(fixed10Round(-1536), -2);
    EXPECT_EQ(fixed10Round(1535), 1);
    EXPECT_EQ(fixed10Floor(-1), -1);
}

TEST(Rounding, StoredFieldsWrap) {
    // Wrapping keeps the low bits: 300 - 256 = 44 and 200 - 256 = -56. clampTo stops at the type's
    // limit instead.
    EXPECT_EQ(wrapU8(300), 44);
    EXPECT_EQ(wrap8(200), -56);
    EXPECT_EQ(wrap8(-129), 127);
    EXPECT_EQ(wrap16(40000), -25536);
    EXPECT_EQ(wrapU16(-1), 65535);
    EXPECT_EQ(wrapU16(65536 + 7), 7);
    EXPECT_EQ(clampTo<std::uint8_t>(300), 255);
    EXPECT_EQ(clampTo<std::int8_t>(-300), -128);
}

}  // namespace

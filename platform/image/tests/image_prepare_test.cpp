// Resampling, gamma and the one-bit reduction on small images whose results can be worked out by hand.
#include "platform/image/image_prepare.h"

#include <gtest/gtest.h>

#include "platform/image/tests/test_pixels.h"

namespace {

using namespace platform::image;

using test_pixels::kBlack;
using test_pixels::kWhite;

std::uint32_t grey(std::uint32_t v) { return 0xFF000000u | (v << 16) | (v << 8) | v; }

TEST(ResampleBilinear, KeepsFlatAreasAndInterpolatesEdges) {
    Image src = makeImage(4, 2, kWhite);
    src.pixels[0] = src.pixels[4] = kBlack;  // left column black
    const Image same = resampleBilinear(src, 4, 2);
    EXPECT_EQ(same, src);

    const Image wide = resampleBilinear(src, 8, 4);
    ASSERT_EQ(wide.width, 8);
    ASSERT_EQ(wide.height, 4);
    EXPECT_EQ(wide.at(0, 0), kBlack);   // clamped edge
    EXPECT_EQ(wide.at(7, 3), kWhite);
    // Between the black column and the next one: a grey, rising to the right.
    const std::uint8_t g1 = greyLevel(wide.at(1, 1)), g2 = greyLevel(wide.at(2, 1));
    EXPECT_GT(g1, 0);
    EXPECT_LT(g1, g2);
    EXPECT_EQ(wide.at(1, 0) >> 24, 0xFFu);  // alpha kept

    const Image narrow = resampleBilinear(makeImage(10, 10, grey(77)), 3, 3);
    for (std::uint32_t p : narrow.pixels) EXPECT_EQ(p, grey(77));
}

TEST(ResampleBilinear, RefusesEmptyAndOversizedTargets) {
    EXPECT_TRUE(resampleBilinear(Image{}, 10, 10).empty());
    const Image src = makeImage(2, 2);
    EXPECT_TRUE(resampleBilinear(src, 0, 5).empty());
    EXPECT_TRUE(resampleBilinear(src, 1 << 14, 1 << 14).empty());
}

TEST(ApplyGamma, DarkensGreysAndKeepsEnds) {
    Image image = makeImage(4, 1);
    image.pixels = {kBlack, kWhite, grey(128), 0x80FF8000u};
    applyGamma(image, 0.3);
    EXPECT_EQ(image.pixels[0], kBlack);
    EXPECT_EQ(image.pixels[1], kWhite);
    // 255 x (128 / 255)^(1 / 0.3) = 25.4
    EXPECT_EQ(image.pixels[2], grey(25));
    EXPECT_EQ(image.pixels[3], 0x80FF1900u);  // 128 -> 25 on green only; alpha kept
    Image same = image;
    applyGamma(same, 0.0);
    EXPECT_EQ(same, image);
}

TEST(OtsuThreshold, SplitsTwoLevelsAndFallsBackOnOne) {
    GreyHistogram h{};
    h[40] = 100;
    h[220] = 900;
    const int t = otsuThreshold(h);
    EXPECT_GT(t, 40);
    EXPECT_LE(t, 220);
    GreyHistogram flat{};
    flat[255] = 50;
    EXPECT_EQ(otsuThreshold(flat), 128);
    EXPECT_EQ(otsuThreshold(GreyHistogram{}), 128);
}

TEST(ReduceToOneBit, SetsInkBitsMostSignificantFirst) {
    Image image = makeImage(33, 2, kWhite);
    image.pixels[0] = kBlack;
    image.pixels[32] = grey(100);
    image.pixels[33 + 7] = grey(127);
    image.pixels[33 + 8] = grey(128);
    const BitImage bits = reduceToOneBit(image, 128);
    ASSERT_EQ(bits.bits.size(), 16u);  // two rows of 8 bytes
    EXPECT_EQ(bits.bits[0], 0x80);
    EXPECT_EQ(bits.bits[4], 0x80);     // x 32
    EXPECT_EQ(bits.bits[8], 0x01);     // x 7 of row 1
    EXPECT_FALSE(bits.ink(8, 1));
    EXPECT_TRUE(bits.ink(32, 0));
}

// Grey pixels and colour pixels whose channels differ in one place each go by the weighted level: the
// histogram counts every pixel at greyLevel, and a pixel is ink exactly when that level is below the threshold.
TEST(ReduceToOneBit, GreyAndColourPixelsGoByTheirWeightedLevel) {
    const std::uint32_t pixels[] = {grey(0),     grey(99),    grey(100),   grey(255),   0xFF646464u, 0xFF656464u,
                                    0xFF646564u, 0xFF646465u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00636363u,
                                    0xFF636400u, 0xFFC86400u, 0xFF000000u, 0xFFFFFFFEu, 0xFFFEFFFFu};
    constexpr int kWidth = 11;  // rows of 11: a byte and a part of one, and pixels across the row ends
    Image image = makeImage(kWidth, 3, kWhite);
    for (std::size_t i = 0; i < std::size(pixels); ++i) image.pixels[i] = pixels[i];
    GreyHistogram expected{};
    for (std::uint32_t p : image.pixels) ++expected[greyLevel(p)];
    EXPECT_EQ(greyHistogram(image), expected);
    for (int inkBelow : {1, 99, 100, 101, 200, 256}) {
        const BitImage bits = reduceToOneBit(image, inkBelow);
        ASSERT_EQ(bits.bits.size(), 3 * BitImage::rowBytes(kWidth));
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < kWidth; ++x)
                EXPECT_EQ(bits.ink(x, y), greyLevel(image.at(x, y)) < inkBelow) << x << "," << y << " below " << inkBelow;
        for (int y = 0; y < image.height; ++y)  // the row padding stays clear
            for (std::size_t b = 2; b < BitImage::rowBytes(kWidth); ++b)
                EXPECT_EQ(bits.bits[static_cast<std::size_t>(y) * BitImage::rowBytes(kWidth) + b], 0) << y;
    }
}

// Grey levels go sixteen at a time where a row holds sixteen more, the rest one at a time: rows on both sides
// of sixteen and of 32 levels, every level against thresholds at the ends of the range and between. The
// histogram, counted four levels at a time, counts every level once at every length.
TEST(ReduceToOneBit, GreyLevelsAreInkBelowTheThresholdAtEveryWidth) {
    for (int width : {1, 7, 8, 15, 16, 17, 31, 32, 33, 47, 48, 65, 100}) {
        GreyImage image;
        image.width = width;
        image.height = 3;
        image.levels.resize(static_cast<std::size_t>(width) * 3);
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(width);
        for (std::size_t i = 0; i < image.levels.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            image.levels[i] =
                i % 5 == 0 ? static_cast<std::uint8_t>(i % 2 ? 0 : 255) : static_cast<std::uint8_t>(seed >> 24);
        }
        GreyHistogram expected{};
        for (const std::uint8_t level : image.levels) ++expected[level];
        EXPECT_EQ(greyHistogram(image), expected) << width;
        const std::size_t stride = BitImage::rowBytes(width);
        for (int inkBelow : {-1, 0, 1, 2, 100, 128, 200, 255, 256, 300}) {
            const BitImage bits = reduceToOneBit(image, inkBelow);
            ASSERT_EQ(bits.bits.size(), 3 * stride) << width;
            for (int y = 0; y < image.height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int level = image.levels[static_cast<std::size_t>(y * width + x)];
                    EXPECT_EQ(bits.ink(x, y), level < inkBelow)
                        << width << ": " << x << "," << y << " below " << inkBelow;
                }
                for (int x = width; x < static_cast<int>(stride * 8); ++x)  // the row padding stays clear
                    EXPECT_FALSE((bits.bits[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x >> 3)] >>
                                  (7 - (x & 7))) &
                                 1)
                        << width << ": " << x << "," << y << " below " << inkBelow;
            }
        }
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "recognition/frame/recognition_context.h"
#include "recognition/heads/shape_features.h"
#include "recognition/tests/pattern_file.h"

namespace recognition::testing {
namespace {

class ShapeFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pattern_ = LoadPatternFile();
        ASSERT_EQ(pattern_.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
        ctx_.PatternBuffer = pattern_;
        ASSERT_EQ(InitShapeFeatures(ctx_), nullptr);
    }
    std::vector<std::uint8_t> pattern_;
    RecognitionContext ctx_;
};

TEST_F(ShapeFeaturesTest, AllWhiteBitmapGivesZeroVectors) {
    const std::vector<std::uint8_t> white(40 * 30, 0);
    std::uint8_t vector[kShapeFeatureBytes], second[kShapeSecondBytes], third[kShapeThirdBytes];
    std::fill(std::begin(vector), std::end(vector), 7);
    HeadFeatures(ctx_, 40, white.data(), 30, vector);
    EXPECT_EQ(std::accumulate(std::begin(vector), std::end(vector), 0), 0);
    CharacterFeatures(ctx_, 40, 30, white.data(), vector, second, third);
    EXPECT_EQ(std::accumulate(std::begin(vector), std::end(vector), 0), 0);
    EXPECT_EQ(std::accumulate(std::begin(second), std::end(second), 0), 0);
    EXPECT_EQ(std::accumulate(std::begin(third), std::end(third), 0), 0);
}

TEST_F(ShapeFeaturesTest, InkGivesAVectorAndTheThirdIsMeansOfTheSecond) {
    std::vector<std::uint8_t> disc(30 * 30, 0);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) disc[y * 30 + x] = (x - 15) * (x - 15) + (y - 15) * (y - 15) < 100;
    std::uint8_t vector[kShapeFeatureBytes], second[kShapeSecondBytes], third[kShapeThirdBytes];
    CharacterFeatures(ctx_, 30, 30, disc.data(), vector, second, third);
    EXPECT_GT(std::accumulate(std::begin(vector), std::end(vector), 0), 0);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(third[k], (second[k] + second[6 + k]) / 2);
        EXPECT_EQ(third[6 + k], (second[12 + k] + second[18 + k]) / 2);
    }
}

// Sides up to 499 are heads, 500 is not; characters take sides below 500.
TEST_F(ShapeFeaturesTest, SizeLimits) {
    const std::vector<std::uint8_t> bitmap(500 * 500, 1);
    std::uint8_t vector[kShapeFeatureBytes];
    struct Case {
        int width, height;
        bool headOk, characterOk;
    };
    for (const Case c : {Case{499, 499, true, true}, Case{500, 10, false, false}, Case{10, 500, false, false},
                         Case{1, 1, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        if (c.headOk)
            EXPECT_NO_THROW(HeadFeatures(ctx_, c.width, bitmap.data(), c.height, vector));
        else
            EXPECT_THROW(HeadFeatures(ctx_, c.width, bitmap.data(), c.height, vector), RecognitionFailure);
        if (c.characterOk)
            EXPECT_NO_THROW(CharacterFeatures(ctx_, c.width, c.height, bitmap.data(), vector, nullptr, nullptr));
        else
            EXPECT_THROW(CharacterFeatures(ctx_, c.width, c.height, bitmap.data(), vector, nullptr, nullptr), RecognitionFailure);
    }
}

TEST_F(ShapeFeaturesTest, RepeatedInitialisationIsAnInternalFailure) {
    EXPECT_THROW(InitShapeFeatures(ctx_), RecognitionFailure);
    FreeShapeFeatures(ctx_);
    EXPECT_EQ(InitShapeFeatures(ctx_), nullptr);
}

TEST(ShapeFeatures, MissingOrShortPatternDataIsAnError) {
    RecognitionContext ctx;
    EXPECT_STREQ(InitShapeFeatures(ctx), "error");
    const std::vector<std::uint8_t> shortData(kPatternCostTableOffset + 100, 0);
    ctx.PatternBuffer = shortData;
    EXPECT_STREQ(InitShapeFeatures(ctx), "error");
}

TEST(ShapeFeatures, CompressionTable) {
    std::array<std::uint8_t, kCompressionEntries> table;
    BuildCompressionTable(table);
    // min(255, round(0.5 * i^0.75)), half away from zero: 0.5 -> 1.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {16, 4}, {100, 16}, {4000, 251}, {4095, 255}};
    for (auto [i, v] : cases) EXPECT_EQ(table[static_cast<std::size_t>(i)], v) << i;
}

TEST(ShapeFeatures, GridCountsSamplePointsInsideTheMargin) {
    const std::vector<std::uint8_t> black(64 * 64, 1);
    ShapeGrid grid;
    NormaliseToGrid(black.data(), 64, 64, 3, grid);
    for (int r = 0; r < kShapeGridSize; ++r)
        for (int c = 0; c < kShapeGridSize; ++c) {
            const bool inside = r >= 3 && r < 29 && c >= 3 && c < 29;
            ASSERT_EQ(grid[r][c], inside ? 9 : 0) << r << "," << c;
        }
    SmoothedGrid smoothed;
    SmoothGrid(grid, smoothed);
    for (int c = 0; c < kShapeGridSize; ++c) {
        EXPECT_EQ(smoothed[0][c], 0);
        EXPECT_EQ(smoothed[31][c], 0);
    }
    EXPECT_EQ(smoothed[15][15], 9 * 15 * 15);
}

// The fourth and fifth column blocks hold no cells, so they add nothing to the groups that span them.
TEST(ShapeFeatures, EmptyColumnBlocksContributeNothing) {
    std::vector<std::uint8_t> direction(kDirectionTableBytes);
    for (std::size_t i = 0; i < direction.size(); ++i) direction[i] = static_cast<std::uint8_t>(1 + i % 200);
    SmoothedGrid smoothed{};
    std::mt19937 rnd(7);
    for (int r = 1; r < 31; ++r)
        for (int c = 0; c < 32; ++c) smoothed[r][c] = static_cast<std::int32_t>(rnd() % 2000);
    BlockSums sums;
    BlockDirections(direction.data(), smoothed, sums);
    for (int br = 0; br < kShapeBlockRows; ++br)
        for (int p = 0; p < kShapeBinPairs; ++p) {
            EXPECT_EQ(sums[br][3][p], 0u);
            EXPECT_EQ(sums[br][4][p], 0u);
            EXPECT_NE(sums[br][0][p] | sums[br][1][p] | sums[br][2][p] | sums[br][5][p], 0u);
        }
    std::array<std::uint32_t, kShapeFeatureBytes> pooled;
    std::array<std::uint32_t, kShapeSecondBytes> second;
    BlockSums single{};
    single[0][0][0] = 5;  // pair 0, first share, block row 0, block column 0: position 0 only
    PoolDirections(single, pooled, second);
    EXPECT_EQ(pooled[0], 5u);
    EXPECT_EQ(std::accumulate(pooled.begin(), pooled.end(), 0u), 5u);
}

TEST(ShapeFeatures, ShapeDistance) {
    std::vector<std::uint8_t> cost(kCostTableBytes);
    for (std::size_t k = 0; k < kCostClasses; ++k)
        for (int d = 0; d < 256; ++d) cost[k * 256 + d] = static_cast<std::uint8_t>(std::min<std::size_t>(255, k + d));
    std::uint8_t vector[kShapeFeatureBytes];
    std::uint8_t templ[kTemplateFeatureBytes];
    int expectedZero = 0;
    for (std::size_t i = 0; i < kShapeFeatureBytes; ++i) {
        vector[i] = static_cast<std::uint8_t>(i * 2);
        templ[2 * i] = vector[i];
        templ[2 * i + 1] = static_cast<std::uint8_t>(i % kCostClasses);
        expectedZero += static_cast<int>(i % kCostClasses);
    }
    EXPECT_EQ(ShapeDistance(cost.data(), 90, vector, templ), expectedZero);
    templ[0] = 10;  // |0 - 10| in class 0
    EXPECT_EQ(ShapeDistance(cost.data(), 90, vector, templ), expectedZero + 10);
    EXPECT_EQ(ShapeDistance(cost.data(), 2, vector, templ), 10 + 1);
    EXPECT_THROW(ShapeDistance(cost.data(), 89, vector, templ), RecognitionFailure);
    EXPECT_THROW(ShapeDistance(cost.data(), 1, vector, templ), RecognitionFailure);
    // The bounded distance is the sum up to its limit, and above the limit past it.
    const int sum = expectedZero + 10;
    for (const int limit : {sum, sum + 1, 1 << 20})
        EXPECT_EQ(BoundedShapeDistance(cost.data(), 90, vector, templ, limit), sum) << limit;
    for (const int limit : {sum - 1, 10, 0, -5})
        EXPECT_GT(BoundedShapeDistance(cost.data(), 90, vector, templ, limit), limit) << limit;
    EXPECT_THROW(BoundedShapeDistance(cost.data(), 89, vector, templ, sum), RecognitionFailure);
    EXPECT_TRUE(WeightClassesInside(90, templ));
    templ[1] = 40;  // a weight class beyond the table
    EXPECT_FALSE(WeightClassesInside(90, templ));
    EXPECT_THROW(ShapeDistance(cost.data(), 90, vector, templ), RecognitionFailure);
}

}  // namespace
}  // namespace recognition::testing

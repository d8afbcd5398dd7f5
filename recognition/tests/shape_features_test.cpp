/*
 * Checks the shape recogniser from bitmap to classification. A bitmap is sampled into a square
 * grid, smoothed, summed by direction over blocks, pooled and compressed into feature bytes;
 * distances then add up the costs between such a vector and templates made of value and weight
 * class pairs. The faster paths are held against plain steps that read the tables directly, and
 * flags in the shared tables choose the path, so tests switch those flags between runs. Fixture
 * tests need the generated pattern data, while the others make their own input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <tuple>

#include "recognition/frame/recognition_context.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/wide_distance.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/text/classification.h"
#include "recognition/text/word_recogniser.h"

namespace recognition::testing {
namespace {

// Gives each test a context whose shape tables are already built from the pattern file. The
// assertions in SetUp are fatal, so a test body does not run when the data or the tables are
// missing.
class ShapeFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        pattern_ = LoadPatternFile();
        ASSERT_EQ(pattern_.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
        ctx_.PatternBuffer = pattern_;
        // A null result means success; on failure the call returns a text.
        ASSERT_EQ(InitShapeFeatures(ctx_), nullptr);
    }
    // Declared before ctx_ and therefore destroyed after it, so the pattern bytes outlive the
    // context that was given them.
    std::vector<std::uint8_t> pattern_;
    RecognitionContext ctx_;
};

TEST_F(ShapeFeaturesTest, AllWhiteBitmapGivesZeroVectors) {
    const std::vector<std::uint8_t> white(40 * 30, 0);
    std::uint8_t vector[kShapeFeatureBytes], second[kShapeSecondBytes], third[kShapeThirdBytes];
    // Starts from 7, so the zeros below must have been written by HeadFeatures.
    std::fill(std::begin(vector), std::end(vector), 7);
    // HeadFeatures takes width, bitmap, height, whereas CharacterFeatures takes width, height,
    // bitmap. Swapping width and height still compiles in both, so take care when copying a call.
    HeadFeatures(ctx_, 40, white.data(), 30, vector);
    EXPECT_EQ(std::accumulate(std::begin(vector), std::end(vector), 0), 0);
    CharacterFeatures(ctx_, 40, 30, white.data(), vector, second, third);
    EXPECT_EQ(std::accumulate(std::begin(vector), std::end(vector), 0), 0);
    EXPECT_EQ(std::accumulate(std::begin(second), std::end(second), 0), 0);
    EXPECT_EQ(std::accumulate(std::begin(third), std::end(third), 0), 0);
}

TEST_F(ShapeFeaturesTest, InkGivesAVectorAndTheThirdIsMeansOfTheSecond) {
    std::vector<std::uint8_t> disc(30 * 30, 0);
    // A disc around (15, 15), stored row by row. Pixels at a distance of exactly 10 stay white.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) disc[y * 30 + x] = (x - 15) * (x - 15) + (y - 15) * (y - 15) < 100;
    std::uint8_t vector[kShapeFeatureBytes], second[kShapeSecondBytes], third[kShapeThirdBytes];
    CharacterFeatures(ctx_, 30, 30, disc.data(), vector, second, third);
    EXPECT_GT(std::accumulate(std::begin(vector), std::end(vector), 0), 0);
    // The second vector is read as four runs of six and the third as two: runs 0 and 1 are
    // averaged into the first half, runs 2 and 3 into the other. The sum is formed as int, so it
    // does not wrap, and the half is cut off: 7 and 10 give 8.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(third[k], (second[k] + second[6 + k]) / 2);
        EXPECT_EQ(third[6 + k], (second[12 + k] + second[18 + k]) / 2);
    }
}

// Sides up to 499 are heads, 500 is not; characters take sides below 500.
TEST_F(ShapeFeaturesTest, SizeLimits) {
    // One bitmap serves all sizes, since the largest one accepted, 499 by 499, fits inside it. All
    // bytes are ink, so it does not matter where a row starts for another width.
    const std::vector<std::uint8_t> bitmap(500 * 500, 1);
    std::uint8_t vector[kShapeFeatureBytes];
    struct Case {
        int width, height;
        bool headOk, characterOk;
    };
    // Each side is limited on its own: 10 by 500 is refused despite its small area, and a single
    // pixel is accepted.
    for (const Case c : {Case{499, 499, true, true}, Case{500, 10, false, false}, Case{10, 500, false, false},
                         Case{1, 1, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        if (c.headOk)
            EXPECT_NO_THROW(HeadFeatures(ctx_, c.width, bitmap.data(), c.height, vector));
        else
            EXPECT_THROW(HeadFeatures(ctx_, c.width, bitmap.data(), c.height, vector), RecognitionFailure);
        // The second and third vectors are optional: null pointers are accepted for both.
        if (c.characterOk)
            EXPECT_NO_THROW(CharacterFeatures(ctx_, c.width, c.height, bitmap.data(), vector, nullptr, nullptr));
        else
            EXPECT_THROW(CharacterFeatures(ctx_, c.width, c.height, bitmap.data(), vector, nullptr, nullptr), RecognitionFailure);
    }
}

TEST_F(ShapeFeaturesTest, RepeatedInitialisationIsAnInternalFailure) {
    // SetUp has built the tables already, so this is a second call, which throws where missing
    // data would return a text. Freeing makes initialisation possible again, from the pattern data
    // still in the context.
    EXPECT_THROW(InitShapeFeatures(ctx_), RecognitionFailure);
    FreeShapeFeatures(ctx_);
    EXPECT_EQ(InitShapeFeatures(ctx_), nullptr);
}

TEST(ShapeFeatures, MissingOrShortPatternDataIsAnError) {
    RecognitionContext ctx;
    // Missing data is reported by the returned text and not by an exception. The failed attempt
    // must leave the tables uninitialised, or the second call would throw as a repeat.
    EXPECT_STREQ(InitShapeFeatures(ctx), "error");
    // Ends 100 bytes into the cost table, so data that holds only the start of that table is
    // refused as well.
    const std::vector<std::uint8_t> shortData(kPatternCostTableOffset + 100, 0);
    ctx.PatternBuffer = shortData;
    EXPECT_STREQ(InitShapeFeatures(ctx), "error");
}

TEST(ShapeFeatures, CompressionTable) {
    std::array<std::uint8_t, kCompressionEntries> table;
    BuildCompressionTable(table);
    // min(255, round(0.5 * i^0.75)), half away from zero: 0.5 -> 1.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {16, 4}, {100, 16}, {4000, 251}, {4095, 255}};
    // 16^0.75 is 8, halved 4; 100 gives 15.8 and so 16; 4095 gives 255.95, which rounds to 256 and
    // is capped at 255.
    for (auto [i, v] : cases) EXPECT_EQ(table[static_cast<std::size_t>(i)], v) << i;
}

TEST(ShapeFeatures, GridCountsSamplePointsInsideTheMargin) {
    const std::vector<std::uint8_t> black(64 * 64, 1);
    ShapeGrid grid;
    // With a margin of 3 the ink fills cells 3 to 28 on both axes. A cell counts nine sample
    // points, so 9 means completely black.
    NormaliseToGrid(black.data(), 64, 64, 3, grid);
    for (int r = 0; r < kShapeGridSize; ++r)
        for (int c = 0; c < kShapeGridSize; ++c) {
            const bool inside = r >= 3 && r < 29 && c >= 3 && c < 29;
            ASSERT_EQ(grid[r][c], inside ? 9 : 0) << r << "," << c;
        }
    SmoothedGrid smoothed;
    SmoothGrid(grid, smoothed);
    // Smoothing leaves the first and last row at 0. The test of the column blocks keeps to this by
    // filling only rows 1 to 30.
    for (int c = 0; c < kShapeGridSize; ++c) {
        EXPECT_EQ(smoothed[0][c], 0);
        EXPECT_EQ(smoothed[31][c], 0);
    }
    // All cells that reach into this one hold 9, so the factor 225 is the sum of the smoothing
    // weights, 15 along each axis.
    EXPECT_EQ(smoothed[15][15], 9 * 15 * 15);
}

// The fourth and fifth column blocks hold no cells, so they add nothing to the groups that span them.
TEST(ShapeFeatures, EmptyColumnBlocksContributeNothing) {
    std::vector<std::uint8_t> direction(kDirectionTableBytes);
    // Entries run from 1 to 200 and are never 0, so a zero sum below cannot come from the
    // direction table.
    for (std::size_t i = 0; i < direction.size(); ++i) direction[i] = static_cast<std::uint8_t>(1 + i % 200);
    SmoothedGrid smoothed{};
    std::mt19937 rnd(7);
    for (int r = 1; r < 31; ++r)
        for (int c = 0; c < 32; ++c) smoothed[r][c] = static_cast<std::int32_t>(rnd() % 2000);
    BlockSums sums;
    BlockDirections(direction.data(), smoothed, sums);
    // Counted from 0, columns 3 and 4 are the empty ones. Of the other four it is enough that one
    // is non-zero for each pair, which is why they are combined with a bitwise or.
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
    // The total equals the single input, so the value reached one position with weight 1 and was
    // not spread to others.
    EXPECT_EQ(std::accumulate(pooled.begin(), pooled.end(), 0u), 5u);
}

// The feature computation on every path against its reference steps on 32-bit grids, on bitmaps of many
// sizes (either side of the vector grid's width limit): blobs, strokes, noise, solid ink and blank margins,
// in both grid margins.
TEST_F(ShapeFeaturesTest, FeaturesAgreeWithTheReferenceSteps) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing size
    // and kind comes back on the next run.
    std::mt19937 random(11);
    const std::int32_t sides[] = {1, 2, 3, 7, 12, 20, 29, 31, 32, 45, 62, 63, 64, 65, 100, 126, 127, 128, 200, 499};
    std::int32_t trials = 0;
    for (const std::int32_t width : sides)
        for (const std::int32_t height : sides) {
            if (random() % 3 != 0 && width > 7 && height > 7) continue;  // every small side, a third of the rest
            // Counts only sizes that were kept, so the five kinds take turns evenly: the sixth
            // bitmap is an ellipse again.
            const std::int32_t kind = trials++ % 5;
            std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(width * height), 0);
            const std::int32_t cx = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(width));
            const std::int32_t cy = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(height));
            const std::int32_t radius = 1 + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(std::max(width, height)));
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x) {
                    bool ink = false;
                    // The strokes are a diagonal and a horizontal through the centre, three pixels
                    // thick. The default kind leaves blank margins; at width 1 its test x > 0
                    // fails for the only column, so a bitmap without ink is covered too.
                    switch (kind) {
                        case 0: ink = (x - cx) * (x - cx) + 2 * (y - cy) * (y - cy) < radius * radius; break;  // ellipse
                        case 1: ink = std::abs((x - cx) - (y - cy)) < 2 || std::abs(y - cy) < 2; break;    // strokes
                        case 2: ink = random() % 3 == 0; break;                                            // noise
                        case 3: ink = true; break;
                        default: ink = x > width / 4 && x < 3 * width / 4 && y > height / 3 && random() % 8 != 0; break;
                    }
                    // Any non-zero byte is ink.
                    bitmap[static_cast<std::size_t>(y * width + x)] = ink ? static_cast<std::uint8_t>(1 + random() % 255) : 0;
                }
            for (const std::int32_t margin : {0, 3}) {
                SCOPED_TRACE(::testing::Message() << width << " x " << height << " kind " << kind << " margin " << margin);
                ShapeGrid grid;
                // The reference runs one step at a time, each feeding the next: grid, smoothing,
                // block sums, pooling. Its result is worked out once and serves for all paths.
                NormaliseToGrid(bitmap.data(), width, height, margin, grid);
                SmoothedGrid smoothed;
                SmoothGrid(grid, smoothed);
                BlockSums sums;
                BlockDirections(ctx_.shapeTables.direction.data(), smoothed, sums);
                std::array<std::uint32_t, kShapeFeatureBytes> pooled;
                std::array<std::uint32_t, kShapeSecondBytes> pooledSecond;
                PoolDirections(sums, pooled, pooledSecond);
                std::array<std::uint8_t, kShapeFeatureBytes> expected;
                std::array<std::uint8_t, kShapeSecondBytes> expectedSecond;
                // A sum past the end of the compression table saturates at 255 and must not be
                // used as an index.
                for (std::size_t i = 0; i < kShapeFeatureBytes; ++i)
                    expected[i] = pooled[i] >= kCompressionEntries ? 255 : ctx_.shapeTables.compression[pooled[i]];
                // The second vector skips the compression table and is divided by 32: a sum of
                // 8191 gives 255, and from 8192 on the cap holds it there.
                for (std::size_t i = 0; i < kShapeSecondBytes; ++i)
                    expectedSecond[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, pooledSecond[i] / 32));
                for (const std::int32_t path : {0, 1, 2}) {
                    // A path that the processor lacks is left out of the comparison; the scalar
                    // one runs everywhere.
                    if ((path == 1 && !WideFeaturesSupported()) || (path == 2 && !VectorFeaturesSupported())) continue;
                    SCOPED_TRACE(path == 0 ? "scalar path" : path == 1 ? "AVX2 path" : "vector path");
                    // Sets both flags on each pass, so the choice made for the pass before does
                    // not carry over. Path 0 clears both and leaves the scalar code.
                    ctx_.shapeTables.wideFeatures = path == 1;
                    ctx_.shapeTables.vectorFeatures = path == 2;
                    std::array<std::uint8_t, kShapeFeatureBytes> vector;
                    std::array<std::uint8_t, kShapeSecondBytes> second;
                    std::array<std::uint8_t, kShapeThirdBytes> third;
                    ComputeShapeFeatures(ctx_.shapeTables, bitmap.data(), width, height, margin, vector.data(), second.data(),
                                         third.data());
                    // The bytes must match exactly, with no tolerance. The third vector is filled
                    // but not compared here; the test with the disc checks it as means of the
                    // second.
                    ASSERT_EQ(vector, expected);
                    ASSERT_EQ(second, expectedSecond);
                }
            }
        }
}

TEST(ShapeFeatures, ShapeDistance) {
    // A made-up cost, class plus difference capped at 255, lets each term of a distance be read
    // off by hand.
    std::vector<std::uint8_t> cost(kCostTableBytes);
    for (std::size_t k = 0; k < kCostClasses; ++k)
        for (int d = 0; d < 256; ++d) cost[k * 256 + d] = static_cast<std::uint8_t>(std::min<std::size_t>(255, k + d));
    std::uint8_t vector[kShapeFeatureBytes];
    std::uint8_t templ[kTemplateFeatureBytes];
    int expectedZero = 0;
    // The template starts equal to the vector, so each difference is 0 and each term is just its
    // class. For 90 features the classes run twice through 0 to 39 and once through 0 to 9: 1560 +
    // 45 = 1605.
    for (std::size_t i = 0; i < kShapeFeatureBytes; ++i) {
        vector[i] = static_cast<std::uint8_t>(i * 2);
        templ[2 * i] = vector[i];
        templ[2 * i + 1] = static_cast<std::uint8_t>(i % kCostClasses);
        expectedZero += static_cast<int>(i % kCostClasses);
    }
    EXPECT_EQ(ShapeDistance(cost.data(), 90, vector, templ), expectedZero);
    templ[0] = 10;  // |0 - 10| in class 0
    EXPECT_EQ(ShapeDistance(cost.data(), 90, vector, templ), expectedZero + 10);
    // Over the first two features alone: 10 for the difference in class 0, and 1 for class 1 at
    // difference 0. The odd lengths after it are refused, so the feature count has to be even.
    EXPECT_EQ(ShapeDistance(cost.data(), 2, vector, templ), 10 + 1);
    EXPECT_THROW(ShapeDistance(cost.data(), 89, vector, templ), RecognitionFailure);
    EXPECT_THROW(ShapeDistance(cost.data(), 1, vector, templ), RecognitionFailure);
    // The bounded distance is the sum up to its limit, and above the limit past it.
    const int sum = expectedZero + 10;
    for (const int limit : {sum, sum + 1, 1 << 20})
        EXPECT_EQ(BoundedShapeDistance(cost.data(), 90, vector, templ, limit), sum) << limit;
    // Past the limit only the verdict is promised, not the full sum, which leaves the function
    // free to stop early. With a limit of -5 even a sum of 0 lies above it.
    for (const int limit : {sum - 1, 10, 0, -5})
        EXPECT_GT(BoundedShapeDistance(cost.data(), 90, vector, templ, limit), limit) << limit;
    EXPECT_THROW(BoundedShapeDistance(cost.data(), 89, vector, templ, sum), RecognitionFailure);
    // Valid classes are 0 to 39. WeightClassesInside answers the question with a bool, while
    // ShapeDistance throws when it meets a class outside, so a template can be checked before it
    // is used.
    EXPECT_TRUE(WeightClassesInside(90, templ));
    templ[1] = 40;  // a weight class beyond the table
    EXPECT_FALSE(WeightClassesInside(90, templ));
    EXPECT_THROW(ShapeDistance(cost.data(), 90, vector, templ), RecognitionFailure);
}

// The pattern generator's cost table: row k is min(255, round(12 d / (0.4 * 1.16^k))).
std::vector<std::uint8_t> generatedCostTable() {
    // Row k rises by 30 / 1.16^k for each step of difference. Row 0 costs 240 at difference 8 and
    // reaches the cap at 9, where the line gives 270; row 39 gets only to 23 at difference 255.
    std::vector<std::uint8_t> cost(kCostTableBytes);
    for (std::size_t k = 0; k < kCostClasses; ++k)
        for (int d = 0; d < 256; ++d)
            cost[k * 256 + static_cast<std::size_t>(d)] =
                static_cast<std::uint8_t>(std::min(255.0, std::round(12.0 * d / (0.4 * std::pow(1.16, static_cast<double>(k))))));
    return cost;
}

TEST(ShapeFeatures, LinearCostRowsFitOnlyTablesTheyReproduce) {
    const std::vector<std::uint8_t> generated = generatedCostTable();
    LinearCostRows rows;
    ASSERT_TRUE(FitLinearCostRows(generated.data(), rows));
    EXPECT_TRUE(rows.fitted);
    EXPECT_EQ(rows.vectorPath, VectorDistanceSupported());
    // Multipliers are fixed-point numbers with 16 fraction bits, and adding 32768 before the shift
    // rounds to the nearest whole. A slope of 30 is 30 * 65536 = 1966080, and difference 8 then
    // gives 240. The cap is applied after the shift, and each of the 256 differences must come out
    // exactly.
    for (std::size_t k = 0; k < kCostClasses; ++k)
        for (std::int64_t d = 0; d < 256; ++d)
            ASSERT_EQ(std::min<std::int64_t>(255, (d * rows.multiplier[k] + 32768) >> 16), generated[k * 256 + static_cast<std::size_t>(d)])
                << k << " " << d;
    struct Case {
        const char* name;
        std::size_t entry;
        int change;
    };
    // One changed byte is enough to refuse the whole table. The second case shows that a row has
    // to start at 0, the third that entries on the cap are checked as well.
    for (const Case& c : {Case{"one entry off its line", 5 * 256 + 100, -1}, Case{"a cost at difference 0", 39 * 256, 1},
                          Case{"a capped entry lowered", 255, -1}}) {
        std::vector<std::uint8_t> cost = generated;
        cost[c.entry] = static_cast<std::uint8_t>(cost[c.entry] + c.change);
        // rows still holds the good fit from above, so a refusal has to clear both flags;
        // otherwise the old multipliers would look usable for the new table.
        EXPECT_FALSE(FitLinearCostRows(cost.data(), rows)) << c.name;
        EXPECT_FALSE(rows.fitted || rows.vectorPath) << c.name;
    }
    // Row 1 already costs 1 at difference 0, which no multiplier can produce, so the fit fails
    // although row 0 alone is linear.
    std::vector<std::uint8_t> offset(kCostTableBytes);  // k + d: not linear
    for (std::size_t k = 0; k < kCostClasses; ++k)
        for (int d = 0; d < 256; ++d) offset[k * 256 + static_cast<std::size_t>(d)] = static_cast<std::uint8_t>(std::min<std::size_t>(255, k + d));
    EXPECT_FALSE(FitLinearCostRows(offset.data(), rows));
}

TEST(ShapeFeatures, VectorDistancesAgreeWithTheScalarOnes) {
    // Reports a skip, so a machine without these instructions does not show the comparison as
    // passed.
    if (!VectorDistanceSupported()) GTEST_SKIP() << "no vector distance instructions here";
    const std::vector<std::uint8_t> cost = generatedCostTable();
    LinearCostRows rows;
    ASSERT_TRUE(FitLinearCostRows(cost.data(), rows));
    std::mt19937 random(27);
    constexpr std::int32_t kRecords = 50;
    for (const std::int32_t n : {12, 40, 90, 96}) {
        // Records placed apart as in a table of structures; the vector exactly n bytes long, so that a read past
        // its end shows under the address sanitizer.
        const std::size_t stride = 2 * static_cast<std::size_t>(n) + 7;
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<std::uint8_t> vector(static_cast<std::size_t>(n));
            std::vector<std::uint8_t> records(stride * kRecords);
            // These trials have even numbers, so below they also walk through the weight classes
            // in turn. The largest differences therefore meet each class, as 50 records with (r +
            // i) % 40 cover them all.
            const bool extremes = trial % 4 == 0;  // only 0 and 255: the largest differences
            auto byte = [&] { return static_cast<std::uint8_t>(extremes ? 255 * (random() % 2) : random() % 256); };
            for (std::uint8_t& v : vector) v = byte();
            for (std::int32_t r = 0; r < kRecords; ++r)
                for (std::int32_t i = 0; i < n; ++i) {
                    std::uint8_t* pair = &records[static_cast<std::size_t>(r) * stride + 2 * static_cast<std::size_t>(i)];
                    pair[0] = byte();
                    // Every weight class in turn, or random ones.
                    pair[1] = static_cast<std::uint8_t>(trial % 2 == 0 ? (r + i) % kCostClasses : random() % kCostClasses);
                }
            // A sum of costs cannot be -1, so a record that the call leaves out shows up.
            std::vector<std::int32_t> sums(kRecords, -1);
            // stride is the distance between the starts of two records and may exceed their
            // length: for n = 12 there are 24 bytes of pairs and 7 unused ones, 31 in all.
            VectorShapeDistances(rows, n, vector.data(), records.data(), stride, kRecords, sums.data());
            for (std::int32_t r = 0; r < kRecords; ++r) {
                const std::uint8_t* feature = &records[static_cast<std::size_t>(r) * stride];
                const std::int32_t sum = ShapeDistance(cost.data(), n, vector.data(), feature);
                ASSERT_EQ(sums[static_cast<std::size_t>(r)], sum) << n << " " << trial << " " << r;
                // The scalar bounded sum gives the same verdict against any limit.
                const std::int32_t limit = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(sum + 2));
                // limit lies between 0 and sum + 1, so both verdicts can occur; the 2 added above
                // also keeps the modulus above zero when sum is 0. Only the verdicts are compared,
                // because the bounded value past the limit is not fixed.
                const std::int32_t bounded = BoundedShapeDistance(cost.data(), n, vector.data(), feature, limit);
                ASSERT_EQ(bounded > limit, sum > limit) << n << " " << trial << " " << r;
            }
        }
    }
}

// Sums from multipliers on AVX2 against the cost table's rows: the exact sum within the limit, a value above
// the limit past it, for vector lengths of the third, second and whole feature vectors, in table order and
// in an order of their own.
TEST(ShapeFeatures, WideDistancesAgreeWithTheScalarOnes) {
    LinearCostRows rows;
    const std::vector<std::uint8_t> cost = generatedCostTable();
    ASSERT_TRUE(FitLinearCostRows(cost.data(), rows));
    if (!WideDistanceUsable(rows)) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 random(31);
    for (const std::size_t n : {kShapeThirdBytes, kShapeSecondBytes, kShapeFeatureBytes})
        for (int trial = 0; trial < 40; ++trial) {
            const bool extremes = trial % 4 == 0;  // only 0 and 255: the largest differences
            // Odd trials shuffle the features; even ones keep the table's order, which
            // MakeWideTemplate is told by a null pointer.
            const bool ordered = trial % 2 == 1;
            auto byte = [&] { return static_cast<std::uint8_t>(extremes ? 255 * (random() % 2) : random() % 256); };
            std::vector<std::uint8_t> vector(n), feature(2 * n);
            for (std::uint8_t& v : vector) v = byte();
            for (std::size_t i = 0; i < n; ++i) {
                feature[2 * i] = byte();
                feature[2 * i + 1] =
                    static_cast<std::uint8_t>(trial % 3 == 0 ? (trial + i) % kCostClasses : random() % kCostClasses);
            }
            // order[k] names the feature that goes to place k. Template and vector must be
            // arranged by the same order. The distance is a plain sum over the features, so it
            // then equals the one in table order.
            std::vector<std::uint8_t> order(n);
            std::iota(order.begin(), order.end(), std::uint8_t{0});
            if (ordered) std::shuffle(order.begin(), order.end(), random);
            // The vector in the template's order, zeros after it.
            std::array<std::uint8_t, kWideFeatures> placed{};
            // With the order 2, 0, 1 the vector's bytes 2, 0 and 1 come first in placed. The
            // places from n on stay 0, since placed has a fixed length whatever n is.
            for (std::size_t k = 0; k < n; ++k) placed[k] = vector[order[k]];
            const WideTemplate wide = MakeWideTemplate(rows, n, feature.data(), ordered ? order.data() : nullptr);
            const std::int32_t sum =
                ShapeDistance(cost.data(), static_cast<std::int32_t>(n), vector.data(), feature.data());
            // The limits lie below, at and above the sum, and a limit equal to the sum still
            // demands the exact value. The branch compares with the real sum, so it also holds
            // when sum is 0 and a limit of 0 is not passed.
            for (const std::int32_t limit : {sum, sum + 1, 1 << 20, sum - 1, sum / 2, 0, -1}) {
                const std::int32_t d = WideBoundedDistance(wide, placed.data(), limit);
                if (sum <= limit)
                    ASSERT_EQ(d, sum) << n << " " << trial << " " << limit;
                else
                    ASSERT_GT(d, limit) << n << " " << trial << " " << limit;
            }
        }
}

// The character classifier on the generated tables with one of its paths taken (usePath(true)) and not:
// inputs are templates' own values (with their sub-group's and group's), moved by random amounts, so that the
// groups, sub-groups and templates near them are measured and many pass their bounds. Both give the same
// candidates; the count of inputs with candidates is returned.
std::int32_t compareClassifierPaths(TextRecogniserTables& tables, const ShapeFeatureTables& shape,
                                    const std::function<void(bool)>& usePath) {
    // The tables form a tree: a group spans the sub-groups from first up to but not including end,
    // and a sub-group spans templates in the same way. Every third template of a sub-group
    // supplies one input.
    std::mt19937 random(42);
    std::int32_t withCandidates = 0;
    for (std::size_t g = 0; g < tables.groups.size(); ++g)
        for (std::int32_t s = tables.groups[g].first; s < tables.groups[g].end; ++s)
            for (std::int32_t i = tables.subGroups[static_cast<std::size_t>(s)].first; i < tables.subGroups[static_cast<std::size_t>(s)].end;
                 i += 3) {
                // One spread from 0 to 39 applies to all three vectors of an input. With 0 they
                // are the stored values themselves. With 2 the step is a number from 0 to 4 less
                // 2, so -2 to 2.
                const std::int32_t spread = static_cast<std::int32_t>(random() % 40);
                auto moved = [&](std::uint8_t value) {
                    const std::int32_t step = spread == 0 ? 0 : static_cast<std::int32_t>(random() % (2 * spread + 1)) - spread;
                    // Clamps before narrowing to a byte: 250 + 20 becomes 255, where a plain cast
                    // would wrap round to 14.
                    return static_cast<std::uint8_t>(std::clamp(value + step, 0, 255));
                };
                std::array<std::uint8_t, kCharacterVectorBytes> vector{};
                std::array<std::uint8_t, kShapeSecondBytes> second{};
                std::array<std::uint8_t, kShapeThirdBytes> third{};
                // Features are stored as pairs, so 2 * k picks the values and passes over the
                // weight classes. The full vector comes from the template, the second from its
                // sub-group and the third from its group, so the input lies close to one branch of
                // the tree on all levels.
                for (std::size_t k = 0; k < vector.size(); ++k) vector[k] = moved(tables.templates[static_cast<std::size_t>(i)].feature[2 * k]);
                for (std::size_t k = 0; k < second.size(); ++k) second[k] = moved(tables.subGroups[static_cast<std::size_t>(s)].feature[2 * k]);
                for (std::size_t k = 0; k < third.size(); ++k) third[k] = moved(tables.groups[g].feature[2 * k]);
                CandidateResult paths[2];
                // Slot 0 takes the result with the path on, slot 1 the one with it off. usePath
                // changes a flag inside tables or shape; both are held by reference here, so the
                // change reaches ClassifyVectors.
                for (const bool taken : {true, false}) {
                    usePath(taken);
                    ClassifyVectors(tables, shape, vector.data(), second.data(), third.data(), paths[taken ? 0 : 1]);
                }
                // Switches the path back on before the function can return, so the caller's tables
                // are left that way on either exit.
                usePath(true);
                EXPECT_EQ(paths[0].count, paths[1].count) << i;
                // Ends the comparison at the first input whose counts differ, because the lists
                // can then no longer be matched entry by entry.
                if (paths[0].count != paths[1].count) return withCandidates;
                for (std::int32_t c = 0; c < paths[0].count; ++c) {
                    const Candidate& a = paths[0].candidates[static_cast<std::size_t>(c)];
                    const Candidate& b = paths[1].candidates[static_cast<std::size_t>(c)];
                    // Order counts as well: the entry at place c must agree in all four fields
                    // with the entry at the same place in the other list.
                    EXPECT_EQ(std::tie(a.distance, a.bias, a.code, a.styles),
                              std::tie(b.distance, b.bias, b.code, b.styles))
                        << i << " " << c;
                }
                // Callers demand more than 100 such inputs, so two paths that both find nothing do
                // not pass as agreeing.
                withCandidates += paths[0].count > 0;
            }
    return withCandidates;
}

TEST_F(ShapeFeaturesTest, ClassifierGivesTheSameCandidatesOnBothPaths) {
    if (!VectorDistanceSupported()) GTEST_SKIP() << "no vector distance instructions here";
    // The flag must be on after initialisation, because the comparison switches it on again by
    // hand and the vector path relies on multipliers that exist only for a fitted table.
    ASSERT_TRUE(ctx_.shapeTables.linearCost.vectorPath) << "the generated cost table has rows that are not linear";
    TextRecogniserTables tables;
    // As with the shape tables, null means that loading succeeded.
    ASSERT_EQ(LoadTextRecogniserTables(ctx_, tables), nullptr);
    EXPECT_GT(compareClassifierPaths(tables, ctx_.shapeTables,
                                     [&](bool taken) { ctx_.shapeTables.linearCost.vectorPath = taken; }),
              100);
}

// The templates', sub-groups' and groups' sums from their multipliers (AVX2) against the cost table's rows,
// with the vector path of every list's full sums left aside.
TEST_F(ShapeFeaturesTest, ClassifierGivesTheSameCandidatesFromTheTemplateMultipliers) {
    if (!WideFeaturesSupported()) GTEST_SKIP() << "no AVX2 here";
    ASSERT_TRUE(ctx_.shapeTables.linearCost.fitted) << "the generated cost table has rows that are not linear";
    // Turned off before the comparison and left off, so the two runs differ only in
    // tables.wideRows.
    ctx_.shapeTables.linearCost.vectorPath = false;
    TextRecogniserTables tables;
    ASSERT_EQ(LoadTextRecogniserTables(ctx_, tables), nullptr);
    // Loading must have made the multipliers itself. There is one wide entry for each group and
    // each sub-group, so none of them lacks its counterpart when the path is on.
    ASSERT_TRUE(tables.wideRows);
    EXPECT_EQ(tables.wideGroups.size(), tables.groups.size());
    EXPECT_EQ(tables.wideSubGroups.size(), tables.subGroups.size());
    EXPECT_GT(compareClassifierPaths(tables, ctx_.shapeTables, [&](bool taken) { tables.wideRows = taken; }), 100);
}

}  // namespace
}  // namespace recognition::testing

// Shape feature vectors: a bitmap of up to 499 x 499 pixels becomes a histogram of edge directions over a
// normalised 32 x 32 grid (90 bytes, plus a 40-byte and a 12-byte vector for the character recogniser),
// compared with stored templates through a cost table.
//
// The direction and cost tables come from the pattern data (sections 1 and 4); the pattern generator in
// tools/patterns computes features with these same functions, on tables it builds itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "recognition/frame/engine_table.h"

namespace recognition {

struct RecognitionContext;

inline constexpr std::int32_t kShapeGridSize = 32;
inline constexpr std::int32_t kShapeBlockRows = 8;
inline constexpr std::int32_t kShapeBlockColumns = 8;
inline constexpr std::int32_t kShapeBinPairs = 4;
inline constexpr std::size_t kShapeFeatureBytes = 90;
inline constexpr std::size_t kShapeSecondBytes = 40;
inline constexpr std::size_t kShapeThirdBytes = 12;
inline constexpr std::size_t kTemplateFeatureBytes = 180;  // (value, weight class) per feature value
inline constexpr std::size_t kDirectionTableBytes = 131072;  // 256 x 256 entries of two bytes
inline constexpr std::size_t kCostClasses = 40;
inline constexpr std::size_t kCostTableBytes = kCostClasses * 256;
inline constexpr std::size_t kCompressionEntries = 4096;
inline constexpr std::int32_t kHeadBitmapLimit = 499;       // largest side HeadFeatures takes
inline constexpr std::int32_t kCharacterBitmapLimit = 500;  // CharacterFeatures takes sides below this

// Direction table entry (a, b), a = |vertical gradient| / 16, b = |horizontal gradient| / 16: byte
// 2 * (a * 256 + b) is the share of the nearer (axis) bin, the next byte the share of the farther
// (diagonal) bin.
constexpr std::size_t DirectionEntry(std::int32_t a, std::int32_t b) {
    return 2 * (static_cast<std::size_t>(a) * 256 + static_cast<std::size_t>(b));
}

// Cost rows that are rounded linear functions of the difference: row k holds min(255, (d * multiplier[k] +
// 2^15) >> 16) for every difference d. The vector distance path computes costs this way instead of looking
// them up one byte at a time; it runs only when every row was checked entry by entry.
struct LinearCostRows {
    bool fitted = false;      // every row fits its multiplier
    bool vectorPath = false;  // fitted, and the processor has the vector instructions
    std::array<std::uint32_t, 48> multiplier{};  // padded to three 16-lane registers
};

// The three tables of the feature code. The engine keeps them in its context from step 0 to the free-all;
// the pattern generator fills its own.
struct ShapeFeatureTables {
    EngineTable<std::uint8_t> direction;  // kDirectionTableBytes
    EngineTable<std::uint8_t> cost;       // kCostTableBytes: class * 256 + |difference|
    std::array<std::uint8_t, kCompressionEntries> compression{};
    LinearCostRows linearCost;            // filled by FitLinearCostRows (at step 0)
    bool vectorFeatures = false;          // ComputeShapeFeatures takes its vector path (set at step 0)
    bool wideFeatures = false;            // else its AVX2 path (set at step 0)
};

using ShapeGrid = std::array<std::array<std::uint8_t, kShapeGridSize>, kShapeGridSize>;
using SmoothedGrid = std::array<std::array<std::int32_t, kShapeGridSize>, kShapeGridSize>;
// Per block: four 32-bit words, word p packing bin pair p's first shares (low 16 bits) and second shares
// (high 16 bits).
using BlockSums = std::array<std::array<std::array<std::uint32_t, kShapeBinPairs>, kShapeBlockColumns>, kShapeBlockRows>;

// min(255, round(0.5 * i^0.75)).
void BuildCompressionTable(std::array<std::uint8_t, kCompressionEntries>& table);

// The steps of one feature computation. The bitmap is one byte per pixel (0 white, anything else black),
// row after row.
void NormaliseToGrid(const std::uint8_t* bitmap, std::int32_t width, std::int32_t height, std::int32_t margin,
                     ShapeGrid& grid);
void SmoothGrid(const ShapeGrid& grid, SmoothedGrid& smoothed);
void BlockDirections(const std::uint8_t* directionTable, const SmoothedGrid& smoothed, BlockSums& sums);
// Pooled (uncompressed) values: 90 for the feature vector and 40 for the second vector.
void PoolDirections(const BlockSums& sums, std::span<std::uint32_t, kShapeFeatureBytes> pooled,
                    std::span<std::uint32_t, kShapeSecondBytes> second);

// Whether this processor has the instructions of the vector feature path (AVX-512 F, BW, VL and VBMI).
bool VectorFeaturesSupported();
// Whether it has those of the AVX2 feature path.
bool WideFeaturesSupported();
// The whole computation on given tables (the pattern generator's entry), on the vector path where
// tables.vectorFeatures, else on the AVX2 path where tables.wideFeatures. second and third may be null.
void ComputeShapeFeatures(const ShapeFeatureTables& tables, const std::uint8_t* bitmap, std::int32_t width,
                          std::int32_t height, std::int32_t margin, std::uint8_t* vector, std::uint8_t* second,
                          std::uint8_t* third);
// Sum over n feature bytes of cost[class * 256 + |vector - value|]. n odd, or a class beyond the table, is an
// internal failure.
std::int32_t ShapeDistance(const std::uint8_t* costTable, std::int32_t n, const std::uint8_t* vector,
                           const std::uint8_t* templateFeature);

// ShapeDistance for a template whose weight classes all lie inside the table (the caller checks them), stopping
// once the sum passes limit: the sum when it is at most limit, else some value above limit.
std::int32_t BoundedShapeDistance(const std::uint8_t* costTable, std::int32_t n, const std::uint8_t* vector,
                                  const std::uint8_t* templateFeature, std::int32_t limit);
// Whether the n weight classes of a template lie inside the cost table.
bool WeightClassesInside(std::int32_t n, const std::uint8_t* templateFeature);

// Fits a multiplier to every row of the cost table (the smallest one that gives the row exactly): rows.fitted
// when all rows fit, and rows.vectorPath when the processor also has the vector instructions. Returns fitted.
bool FitLinearCostRows(const std::uint8_t* costTable, LinearCostRows& rows);
// Whether this processor has the instructions of the vector distance path (AVX-512 F, BW and VL).
bool VectorDistanceSupported();
// ShapeDistance of count templates placed stride bytes apart (the first at firstFeature), computed 16
// features at a time in vector registers through fitted rows, into distances. Only where
// VectorDistanceSupported(); the weight classes must lie inside the table.
void VectorShapeDistances(const LinearCostRows& rows, std::int32_t n, const std::uint8_t* vector,
                          const std::uint8_t* firstFeature, std::size_t stride, std::int32_t count, std::int32_t* distances);

// Step 0: allocates and reads the direction and cost tables from the pattern data and computes the
// compression table. Returns nullptr, or "error" when an allocation fails or the pattern data is missing.
// Calling it while the direction table exists is an internal failure.
const char* InitShapeFeatures(RecognitionContext& ctx);
// Grid margin 0; a side above 499 is an internal failure.
void HeadFeatures(RecognitionContext& ctx, std::int32_t width, const std::uint8_t* bitmap, std::int32_t height,
                  std::uint8_t* vector);
// Grid margin 3; second (40 bytes) and then third (12 bytes) are filled when given. A side of 500 or more
// is an internal failure.
void CharacterFeatures(RecognitionContext& ctx, std::int32_t width, std::int32_t height, const std::uint8_t* bitmap,
                       std::uint8_t* vector, std::uint8_t* second, std::uint8_t* third);
std::int32_t ShapeDistance(const RecognitionContext& ctx, std::int32_t n, const std::uint8_t* vector,
                           const std::uint8_t* templateFeature);
void FreeShapeFeatures(RecognitionContext& ctx);

}  // namespace recognition

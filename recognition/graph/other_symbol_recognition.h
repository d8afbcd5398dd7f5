// Other-symbol recognition (step 89, posting 90 to 93): the ink no confident candidate explains (the
// components of the page left by the trial pass, beside the doubtful candidates' regions) is grouped into
// clusters of nearby regions; every way of cutting a cluster into connected groups is classified against the
// symbol templates of table A, the cheapest cut is kept, and each accepted group becomes an other-symbol
// record and graph nodes that compete with the candidates whose ink they share.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace recognition {

struct RecognitionContext;

inline constexpr std::int32_t kMaxClassifications = 5;
inline constexpr std::int32_t kMaxClusterMembers = 9;
inline constexpr std::int32_t kMaxSubsets = 512;
inline constexpr std::int32_t kMaxPartitions = 2000;
inline constexpr std::int32_t kClusterMergeBelow = 600;  // gap measure of regions that belong together
// A template's distance: the shape distance plus this times the proportion distance.
inline constexpr std::int32_t kSymbolProportionWeight = 8;

struct SymbolClassification {
    std::int32_t count = 0;
    std::array<std::int32_t, kMaxClassifications> quality{};  // 0 best .. 1024
    std::array<std::int32_t, kMaxClassifications> code{};
};

// A composed image: one byte per pixel (0 white), row after row, placed at (top, left) on the page.
struct SymbolImage {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::vector<std::uint8_t> pixels;
    bool black(std::int32_t r, std::int32_t c) const {
        return pixels[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c)] != 0;
    }
};

// A digit 3 opens to the left between its top curl and its waist, where a 9's bowl is closed; thick ink brings
// the two near in the templates. The longest run of rows, from a sixth to half the image's height, with no ink
// in the left half.
std::int32_t OpenRowsAboveTheMiddle(const SymbolImage& image);

// Acceptance distance of a code's templates.
std::int32_t SymbolThreshold(std::int32_t code);
// Number of flags (1..4) in the image of a flag of the first (box top at the stem) or second family.
std::int32_t CountFlags(const SymbolImage& image, double spacing, bool secondFamily);
// Classifies a composed image; anchor receives the reference row of the best code.
SymbolClassification ClassifySymbolImage(RecognitionContext& ctx, const SymbolImage& image, std::int32_t& anchor);
// Removes the entries a staff-line test or the lone-digit rule rejects (order kept).
void ValidateClassification(const RecognitionContext& ctx, const SymbolImage& image, SymbolClassification& result);

// Takes the flag readings out of the classification of ink that holds a doubtful bar line: a bar with the
// piece of a tie across it reads as a flag, and the bar would be lost.
void DropFlagsOfBarInk(const RecognitionContext& ctx, std::span<const std::int32_t> regions, SymbolClassification& result);

// Gap measure between two sets of regions (indexes into the region table): about 102400 / the closeness of
// their nearest cells; regions far apart give large values.
std::int32_t RegionGapMeasure(const RecognitionContext& ctx, std::span<const std::int32_t> a, std::span<const std::int32_t> b);
// The connected subsets of a cluster as bit masks of its members, grouped by size, and its partitions.
struct ClusterCuts {
    std::vector<std::uint32_t> subsets;
    std::vector<std::vector<std::int32_t>> partitions;  // subset indexes
};
ClusterCuts CutCluster(const std::vector<std::uint32_t>& adjacency, std::int32_t members);
// What step 89 went through (for the benchmarks): clusters classified, their subsets and partitions.
struct OtherSymbolCounts {
    std::int64_t clusters = 0;
    std::int64_t subsets = 0;
    std::int64_t partitions = 0;
};
// Classifies the cuts of one cluster and enters the cheapest; counts, when given, grow by what it went through.
void RecognizeCluster(RecognitionContext& ctx, const std::vector<std::int32_t>& members,
                      OtherSymbolCounts* counts = nullptr);

// Step 89.
void FindOtherSymbols(RecognitionContext& ctx, OtherSymbolCounts* counts = nullptr);

}  // namespace recognition

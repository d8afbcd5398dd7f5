// The region table of the other-symbol stage: ink the stage classifies, as bitmaps with their place. The
// trial pass (step 83) enters the ink of doubtful candidates, step 89 the connected components of the ink
// left on the page; the pair table says which two regions are the two halves of one doubtful pair.
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;
struct CandidateBitmap;

enum SymbolRegionKind : std::int32_t {
    kRegionComponent = 0,
    kRegionCandidate = 1,  // the whole ink of a doubtful candidate
    kRegionPairHalf = 2,   // one half of a doubtful pair
};

inline constexpr std::int32_t kRegionPairScore = 50000;  // score of the halves of a pair

struct SymbolRegion {
    std::int32_t top = 0;
    std::int32_t left = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::vector<std::uint32_t> bits;  // bit r * width + c, no padding between rows
    std::int32_t type = 0;            // node type of the candidate; the component state for components
    std::int32_t id = 0;              // item id; the component number for components
    std::int32_t score = 0;           // -1 for components
    std::int32_t kind = kRegionComponent;
    std::int32_t index = 0;           // own index in the table

    bool ink(std::int32_t r, std::int32_t c) const {
        const std::int64_t i = static_cast<std::int64_t>(r) * width + c;
        return (bits[static_cast<std::size_t>(i >> 5)] >> (i & 31)) & 1u;
    }
};

struct RegionPair {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t value = 0;
};

struct SymbolRegionState {
    std::vector<SymbolRegion> regions;  // capacity grows by 1000
    std::vector<RegionPair> pairs;      // capacity grows by 1000
    bool pairsSorted = true;            // (first, second) order; an append clears it
};

// Moves the bitmap of a candidate's shape into a new region; returns its index.
std::int32_t AddSymbolRegion(RecognitionContext& ctx, CandidateBitmap&& shape, std::int32_t type, std::int32_t id,
                             std::int32_t score, std::int32_t kind);
std::int32_t SymbolRegionCount(const RecognitionContext& ctx);
// Checked: an index outside the table is an internal failure.
const SymbolRegion& SymbolRegionAt(const RecognitionContext& ctx, std::int32_t index);
void AddRegionPair(RecognitionContext& ctx, std::int32_t first, std::int32_t second, std::int32_t value);
// The pair (first, second) in that order, or nullptr.
const RegionPair* FindRegionPair(RecognitionContext& ctx, std::int32_t first, std::int32_t second);
// Every component of the component list becomes a region (score -1, kind 0); the component list is freed.
void AdoptComponents(RecognitionContext& ctx);
void FreeSymbolRegions(RecognitionContext& ctx);

}  // namespace recognition

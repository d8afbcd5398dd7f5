/*
 * Keeps a table of bitmap regions and a second table of scored pairs that refer to regions by
 * index. Regions enter singly from a candidate's shape or in bulk from the page components, and
 * both ways end in one append that numbers them. Pairs may be added only after both their regions,
 * and are sorted lazily at the first lookup after an append.
 */
#include "recognition/graph/symbol_regions.h"

#include <algorithm>

#include "recognition/frame/recognition_context.h"
#include "recognition/page/components.h"
#include "recognition/page/packed_bits.h"

namespace recognition {

namespace {

// The value takes no part in the order, so a search key can carry any value: (2, 7) comes before
// (3, 1), which comes before (3, 4).
bool pairBefore(const RegionPair& a, const RegionPair& b) {
    return a.first != b.first ? a.first < b.first : a.second < b.second;
}

std::int32_t appendRegion(RecognitionContext& ctx, SymbolRegion&& region) {
    std::vector<SymbolRegion>& list = ctx.regions.regions;
    // The size before the append is the slot the region will take, so the first region gets 0.
    region.index = static_cast<std::int32_t>(list.size());
    AppendGrowing(ctx, list, std::move(region), kGrowRecords);
    return static_cast<std::int32_t>(list.size() - 1);
}

}  // namespace

std::int32_t AddSymbolRegion(RecognitionContext& ctx, CandidateBitmap&& shape, std::int32_t type, std::int32_t id,
                             std::int32_t score, std::int32_t kind) {
    EngineCheck(shape.width > 0 && shape.height > 0 &&
                    shape.bits.size() >= CandidateBitmap::wordsFor(shape.height, shape.width),
                "region without a bitmap");
    SymbolRegion r;
    r.top = shape.y;
    r.left = shape.x;
    r.height = shape.height;
    r.width = shape.width;
    r.bits = std::move(shape.bits);
    r.type = type;
    r.id = id;
    r.score = score;
    r.kind = kind;
    return appendRegion(ctx, std::move(r));
}

std::int32_t SymbolRegionCount(const RecognitionContext& ctx) {
    return static_cast<std::int32_t>(ctx.regions.regions.size());
}

const SymbolRegion& SymbolRegionAt(const RecognitionContext& ctx, std::int32_t index) {
    EngineCheck(index >= 0 && index < SymbolRegionCount(ctx), "region index out of range");
    return ctx.regions.regions[static_cast<std::size_t>(index)];
}

void AddRegionPair(RecognitionContext& ctx, std::int32_t first, std::int32_t second, std::int32_t value) {
    // Called only for the range check; the returned reference is dropped.
    SymbolRegionAt(ctx, first);
    SymbolRegionAt(ctx, second);
    AppendGrowing(ctx, ctx.regions.pairs, RegionPair{first, second, value}, kGrowRecords);
    ctx.regions.pairsSorted = false;
}

// The pointer aims into the pair table, so use it before the next append, which can move the
// entries. Of duplicate pairs the earliest added is found, because the sort is stable and
// lower_bound stops at the first match.
const RegionPair* FindRegionPair(RecognitionContext& ctx, std::int32_t first, std::int32_t second) {
    std::vector<RegionPair>& pairs = ctx.regions.pairs;
    if (!ctx.regions.pairsSorted) {
        std::stable_sort(pairs.begin(), pairs.end(), pairBefore);
        ctx.regions.pairsSorted = true;
    }
    const RegionPair key{first, second, 0};
    const auto it = std::lower_bound(pairs.begin(), pairs.end(), key, pairBefore);
    if (it == pairs.end() || it->first != first || it->second != second) return nullptr;
    return &*it;
}

void AdoptComponents(RecognitionContext& ctx) {
    for (PageComponent& c : ctx.components.items) {
        SymbolRegion r;
        r.top = c.top;
        r.left = c.left;
        r.height = c.height;
        r.width = c.width;
        // Leaves the component without its bitmap, so the list is of no further use after the
        // loop.
        r.bits = std::move(c.bits);
        r.type = c.state;
        r.id = c.number;
        r.score = -1;
        r.kind = kRegionComponent;
        appendRegion(ctx, std::move(r));
    }
    FreeComponents(ctx);
}

// A fresh state also sets pairsSorted back to true, which holds for an empty table.
void FreeSymbolRegions(RecognitionContext& ctx) { ctx.regions = SymbolRegionState{}; }

}  // namespace recognition

/*
 * Keeps the context's symbol list, where an index stays a record's handle until the list is
 * emptied: dropping only sets a flag, so later records never shift.
 */
#include "recognition/graph/other_symbols.h"

#include "recognition/frame/recognition_context.h"

namespace recognition {

std::int32_t AddOtherSymbol(RecognitionContext& ctx, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                            std::int32_t code, std::int32_t quality, std::int32_t referenceY) {
    std::vector<OtherSymbol>& list = ctx.otherSymbols.symbols;
    // The record takes referenceY before code and quality, unlike the parameter list.
    AppendGrowing(ctx, list, OtherSymbol{x0, y0, x1, y1, referenceY, code, quality, 0}, kGrowRecords);
    return static_cast<std::int32_t>(list.size() - 1);
}

// Includes dropped records.
std::int32_t OtherSymbolCount(const RecognitionContext& ctx) {
    return static_cast<std::int32_t>(ctx.otherSymbols.symbols.size());
}

// The reference can dangle once a later add makes the vector grow.
const OtherSymbol& OtherSymbolAt(const RecognitionContext& ctx, std::int32_t index) {
    EngineCheck(index >= 0 && index < OtherSymbolCount(ctx), "other symbol index out of range");
    return ctx.otherSymbols.symbols[static_cast<std::size_t>(index)];
}

void DropOtherSymbol(RecognitionContext& ctx, std::int32_t index) {
    EngineCheck(index >= 0 && index < OtherSymbolCount(ctx), "other symbol index out of range");
    ctx.otherSymbols.symbols[static_cast<std::size_t>(index)].dropped = 1;
}

// Indices restart at 0 afterwards, so earlier ones must not be reused.
void FreeOtherSymbols(RecognitionContext& ctx) { ctx.otherSymbols.symbols = {}; }

}  // namespace recognition

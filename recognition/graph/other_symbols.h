// The other music symbols (accidentals, dots, rests, clefs, marks, ...) recognised on the ink left after the
// trial pass: one record per accepted classification, entered in the symbol graph with its code as type.
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

struct RecognitionContext;

struct OtherSymbol {
    std::int32_t x0 = 0;  // box
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t referenceY = 0;  // the classification's anchor row
    std::int32_t code = 0;
    std::int32_t quality = 0;     // 0 best .. 1024 worst
    std::int32_t dropped = 0;
};

struct OtherSymbolState {
    std::vector<OtherSymbol> symbols;  // capacity grows by 1000
};

// Appends a record with the dropped flag clear; returns its index.
std::int32_t AddOtherSymbol(RecognitionContext& ctx, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                            std::int32_t code, std::int32_t quality, std::int32_t referenceY);
std::int32_t OtherSymbolCount(const RecognitionContext& ctx);
// Checked: an index outside the table is an internal failure.
const OtherSymbol& OtherSymbolAt(const RecognitionContext& ctx, std::int32_t index);
void DropOtherSymbol(RecognitionContext& ctx, std::int32_t index);
void FreeOtherSymbols(RecognitionContext& ctx);

}  // namespace recognition

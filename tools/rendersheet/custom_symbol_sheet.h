// A custom symbol with every kind of drawing object (every line style, arrow heads, waves, shapes, curves,
// bands, the three brackets and their mirrors, fills, texts in a text font and in the music font, a picture
// at its display size and at its zoom percentages, selected objects), in logical units of 96 dpi.
#pragma once

#include "engine/harmony/custom_symbol.h"

namespace rendersheet {

inline constexpr int kCustomSheetWidth = 820;   // logical units
inline constexpr int kCustomSheetHeight = 1000;

void makeCustomSymbolSheet(CCustomSymbol& sheet);

}  // namespace rendersheet

// Chord symbols (kind 69) draw themselves at the measure's size percent and the pass's origin.
#include "engine/harmony/chord_symbol.h"
#include "engine/render/score_view.h"

short CScoreView::DrawChordSymbolMsg(CKvMsg& msg) {
    auto* chord = dynamic_cast<CChordSymbol*>(&msg);
    if (!chord || !dc_) return 1;
    // No options slot names a chord font yet: the built-in fonts draw the names.
    chord->Draw(dc_, nullptr, sizePercent_, static_cast<int>(originX_), static_cast<int>(originY_), printing_);
    return 1;
}

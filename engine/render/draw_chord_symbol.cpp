// Chord symbols (kind 69) draw themselves at the measure's size percent and the pass's origin.
#include "engine/harmony/chord_symbol.h"
#include "engine/render/score_view.h"

short CScoreView::DrawChordSymbolMsg(CKvMsg& msg) {
    auto* chord = dynamic_cast<CChordSymbol*>(&msg);
    if (!chord || !dc_) return 1;
    // A chord symbol held by a note stands at its x from the note (the staff's y as for the measure's own).
    int dx = static_cast<int>(originX_);
    if (msg.m_pParent && msg.m_pParent->m_nObjType == ObjType::Symbol) {
        if (const std::optional<CPoint> at = heldSymbolOrigin(static_cast<CKvMsg&>(*msg.m_pParent))) dx = at->x;
    }
    // No options slot names a chord font yet: the built-in fonts draw the names.
    chord->Draw(dc_, nullptr, sizePercent_, dx, static_cast<int>(originY_), printing_);
    return 1;
}

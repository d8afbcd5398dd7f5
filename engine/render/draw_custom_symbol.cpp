// Custom symbols (kind 80): the drawing kept in the symbol's head bytes, drawn at the symbol's place.
#include <utility>

#include "engine/harmony/custom_symbol.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/render/score_view.h"

short CScoreView::DrawCustomSymbolMsg(CKvMsg& msg) {
    const auto head = std::as_const(msg).head();
    if (head.empty() || !dc_) return 0;
    // A damaged record still shows the objects read whole before the damage.
    CCustomSymbol drawing;
    CCustomSymbol::ReadObjects(head, CustomTextForm::Utf16, drawing);
    int x = msg.m_nX;
    if (msg.m_nParentType == 2 && msg.m_pParent)
        x = static_cast<CKvMeas*>(msg.m_pParent)->MeasXToAbsX(msg.m_nX, msg.m_nKind);
    const POINT place{platform::clampTo<std::int32_t>(x + originX_),
                      platform::clampTo<std::int32_t>(msg.m_nY + originY_)};
    drawCustomSymbol(drawing, dc_, place, msg.m_bSelected ? 1 : 0, printing_);
    DrawCtrlRectOfMsg(&msg, place.x, MulDiv(msg.m_nY, sizePercent_, 100) + static_cast<int>(originY_));
    return 1;
}

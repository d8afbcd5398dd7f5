// Custom symbols (kind 80): the drawing kept in the symbol's head bytes, drawn at the symbol's place.
#include <utility>

#include "engine/harmony/custom_symbol.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"

// The drawing stands at the symbol's place on the current page, unscaled, whatever staff holds it; the
// handles and the stored box follow the staff origin.
short CScoreView::DrawCustomSymbolMsg(CKvMsg& msg) {
    const auto head = std::as_const(msg).head();
    if (head.empty()) return 0;
    if (!dc_) return 1;
    // A damaged record still shows the objects read whole before the damage.
    CCustomSymbol drawing;
    CCustomSymbol::ReadObjects(head, CustomTextForm::Utf16, drawing);
    const std::int64_t pageX = page_ ? page_->m_rcPage.left : 0;
    const std::int64_t pageY = page_ ? page_->m_rcPage.top : 0;
    const POINT place{platform::clampTo<std::int32_t>(pageX + msg.m_nX),
                      platform::clampTo<std::int32_t>(pageY + msg.m_nY)};
    drawCustomSymbol(drawing, dc_, place, msg.m_bSelected ? 1 : 0, printing_);
    int x = msg.m_nX;
    if (msg.m_nParentType == 2 && msg.m_pParent) x = static_cast<CKvMeas*>(msg.m_pParent)->GetRealPosX(&msg);
    const int hx = platform::clampTo<std::int32_t>(originX_ + std::int64_t{x});
    const int hy = platform::clampTo<std::int32_t>(originY_ + std::int64_t{MulDiv(msg.m_nY, sizePercent_, 100)});
    DrawCtrlRectOfMsg(&msg, hx, hy);
    msg.m_rcDraw.SetRect(hx, hy, platform::clampTo<std::int32_t>(std::int64_t{hx} + msg.m_nX2),
                         platform::clampTo<std::int32_t>(std::int64_t{hy} + MulDiv(msg.m_nY2, sizePercent_, 100)));
    return 1;
}

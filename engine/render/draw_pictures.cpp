// Pictures: those placed on a page (behind or in front of the music), the document's own picture and the
// bitmap symbols (kind 82).
#include <algorithm>

#include "engine/editing/kv_doc.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/picture_msg.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

void CScoreView::DrawImageMsg(CKvImageMsg* image, CKvPage* page) {
    if (!image || !page || !dc_ || !doc_) return;
    CRect rc = doc_->GetPageScreenPos(page);
    if (printing_) rc.OffsetRect(-rc.left, 0);
    image->DrawMsg(dc_, rc, zoom_);
}

short CScoreView::DrawPictures(CKvPage& page, bool behind) {
    if (!quorbel::renderOptions(options_).showPictures) return 1;
    for (CKvImageMsg* image : behind ? page.m_arrImageBack : page.m_arrImageFront) DrawImageMsg(image, &page);
    return 1;
}

// A bitmap symbol in its colour (the selection colour on screen when selected); a symbol that holds no
// bitmap (a plain symbol of the kind) draws nothing.
short CScoreView::DrawBitmapMsg(CKvMsg& msg) {
    auto* bitmap = dynamic_cast<CBitmapMsg*>(&msg);
    if (!bitmap || !dc_) return 1;
    const COLORREF colour = msg.m_bSelected && !printing_ ? CKvCtrlTool::m_clrSelected : msg.m_clrColor;
    // The view's zoom is the device's mapping: the bitmap scales its measure place by the size percent.
    bitmap->Draw(dc_, sizePercent_, static_cast<unsigned long>(originX_ - pictureShift(msg)),
                 static_cast<unsigned long>(originY_), colour);
    return 1;
}

// A picture of a measure keeps inside its block: where the block's measures were laid out wider than the
// picture's place was taken from (a page text at the right margin), it ends at the block's right edge rather
// than past the margin, and starts no further left than the block's first measure.
long CScoreView::pictureShift(CKvMsg& msg) {
    auto* meas = msg.m_nParentType == ObjType::Measure ? dynamic_cast<CKvMeas*>(msg.m_pParent) : nullptr;
    if (!meas || !block_ || block_->m_nMeasNum <= 0 ||
        block_->m_arrMeasX.size() <= static_cast<std::size_t>(block_->m_nMeasNum))
        return 0;
    const long blockLeft = measOriginX_ + block_->m_arrMeasX.front();
    const long blockRight = measOriginX_ + block_->m_arrMeasX[static_cast<std::size_t>(block_->m_nMeasNum)];
    const long left = originX_ + meas->MeasXToAbsX(msg.m_nX, msg.m_nKind);
    const long right = left + std::max<long>(0, msg.m_nX2);
    if (right <= blockRight) return 0;
    return std::min(right - blockRight, std::max<long>(0, left - blockLeft));
}

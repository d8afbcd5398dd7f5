// Pictures: those placed on a page (behind or in front of the music), the document's own picture and the
// bitmap symbols (kind 82).
#include "engine/editing/kv_doc.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/kv_ctrl_tool.h"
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
    bitmap->Draw(dc_, sizePercent_, static_cast<unsigned long>(originX_), static_cast<unsigned long>(originY_), colour);
    return 1;
}

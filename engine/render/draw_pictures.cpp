// Pictures: those placed on a page (behind or in front of the music), the document's own picture and the
// bitmap symbols (kind 82); and how a mark over the staff (a picture, a sign, a text) is lifted clear over the
// chord names of its staff row.
#include <algorithm>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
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
                 static_cast<unsigned long>(originY_ - pictureLift(msg)), colour);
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

std::vector<CRect> CScoreView::chordNameBoxes() {
    std::vector<CRect> boxes;
    const CKvStaff* staff = block_ ? block_->GetStaff(staffIndex_) : nullptr;
    if (!staff || !CKvCtrlTool::m_bShowChordSymbol) return boxes;
    for (int j = 0; j < block_->m_nMeasNum; ++j) {
        CKvMeas* meas = staff->GetMeas(block_->m_nFirstMeas + j);
        for (short i = 0; meas && i < meas->GetMsgNum(); ++i) {
            auto* chord = dynamic_cast<CChordSymbol*>(meas->GetMsg(i));
            if (!chord || chord->m_nKind != MsgKind::ChordSymbol || !chord->m_bShowName ||
                chord->m_arrCtrlPoint.empty())
                continue;
            // The name's box is kept relative to the point its drawing put its baseline at.
            const int zoom = sizePercent_ * (chord->m_wSize * 100 / 16) / 100;
            CRect box = *chord->m_arrCtrlPoint[0];
            box.OffsetRect(meas->GetRealPosX(chord) + chord->m_nX2, MulDiv(chord->m_nY, zoom, 100) + chord->m_nY2);
            if (!box.IsRectEmpty()) boxes.push_back(box);
        }
    }
    return boxes;
}

long CScoreView::pictureLift(CKvMsg& msg) {
    auto* meas = msg.m_nParentType == ObjType::Measure ? dynamic_cast<CKvMeas*>(msg.m_pParent) : nullptr;
    if (!meas) return 0;
    const long left = originX_ - pictureShift(msg) + meas->MeasXToAbsX(msg.m_nX, msg.m_nKind);
    const long top = MulDiv(msg.m_nY, sizePercent_, 100) + originY_;
    return liftOverChordNames(
        msg, CRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + std::max<long>(0, msg.m_nX2)),
                   static_cast<int>(top + MulDiv(msg.m_nY2, sizePercent_, 100))));
}

long CScoreView::liftOverChordNames(const CKvMsg& msg, const CRect& box) {
    if (msg.m_nParentType != ObjType::Measure || box.IsRectEmpty()) return 0;
    const std::vector<CRect> names = chordNameBoxes();
    if (names.empty()) return 0;
    const long gap = staffSpace_ / 4;  // paper kept between the mark and a name under it
    long lift = 0;
    // A name met after a lift may stand higher (names stacked over each other): lift again, once per name at most.
    for (std::size_t pass = 0; pass <= names.size(); ++pass) {
        bool moved = false;
        for (const CRect& name : names) {
            const bool meets = name.left < box.right && name.right > box.left && name.top < box.bottom - lift &&
                               name.bottom > box.top - lift;
            const bool inside =
                name.left <= box.left && name.right >= box.right && name.top <= box.top && name.bottom >= box.bottom;
            if (!meets || inside || box.top + box.bottom - 2 * lift > name.top + name.bottom) continue;
            lift = box.bottom - name.top + gap;
            moved = true;
        }
        if (!moved) break;
    }
    return lift;
}

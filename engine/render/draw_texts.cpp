// Rich texts, lyric syllables, dynamics, metronome marks and staff names on a page: each stored symbol is
// copied into its drawing class (engine/model/kv_msg_classes.h), drawn there, and what the drawing records
// goes back into the stored symbol.
//
// Decision: the view's zoom is carried by the device context's mapping, so the "zoom" these drawings take
// (a text's measure y, a metronome mark's scale, a lyric's zoom) is the staff-size percent of the row,
// as the shapes use it; passing the view's zoom as well would scale a zoomed view twice.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg_classes.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/render/note_roles.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace {

CKvMeas* measOf(const CKvMsg& msg) {
    CKvObject* parent = msg.m_pParent;
    return parent && parent->m_nObjType == ObjType::Measure ? static_cast<CKvMeas*>(parent) : nullptr;
}

}  // namespace

// Where a measure or page symbol is drawn: its x in the measure (or page) and its y scaled by the zoom.
CPoint CScoreView::symbolAnchor(CKvMsg& msg) const {
    if (CKvMeas* meas = measOf(msg))
        return CPoint(static_cast<int>(meas->GetRealPosX(&msg) + originX_),
                      static_cast<int>(MulDiv(msg.m_nY, sizePercent_, 100) + originY_));
    return CPoint(static_cast<int>(msg.m_nX + originX_), static_cast<int>(msg.m_nY + originY_));
}

// DrawSubMsgs draws a note's symbols from the measure's origin moved left by its shift: the note's own place
// is added back here.
std::optional<CPoint> CScoreView::heldSymbolOrigin(CKvMsg& owner) const {
    CKvMeas* meas = quorbel::seams::measOf(owner);
    if (!meas) return std::nullopt;
    return CPoint(static_cast<int>(originX_ + subMsgShift_ + meas->MeasXToAbsX(owner.m_nX, owner.m_nKind)),
                  static_cast<int>(originY_ + beamPlaceY(owner, sizePercent_)));
}

short CScoreView::DrawMultiText(CKvMsg& msg) {
    if (!dc_ || !doc_ || msg.headSize() == 0) return 1;
    CPoint at = symbolAnchor(msg);
    at.y -= static_cast<int>(liftOverChordNames(msg, CRect(at.x, at.y, at.x + msg.m_nX2, at.y + msg.m_nY2)));
    CRect box(at.x, at.y, at.x + msg.m_nX2, at.y + msg.m_nY2);
    CKvTextMsg text;
    text = msg;
    const CSize size = text.DrawMsg(dc_, &box, options_, &doc_->m_FontDatas, sizePercent_, pageNumber_, 0, printing_);
    // A symbol without its control point (a damaged one) keeps none: the drawn size is not recorded.
    if (msg.m_arrCtrlPoint.empty() || !msg.m_arrCtrlPoint[0]) return 0;
    CRect& point = *msg.m_arrCtrlPoint[0];
    if (msg.m_dwLinkID == 1) point.left = point.right - size.cx;
    else point.right = point.left + size.cx;
    point.bottom = point.top + size.cy;
    return 0;
}

short CScoreView::DrawMetronome(CKvMsg& msg) {
    if (!dc_ || !doc_) return 1;
    const CPoint at = symbolAnchor(msg);
    CRect anchor(at.x, at.y, at.x, at.y);
    quorbel::engineContext().lineSpace = static_cast<std::int16_t>(doc_->m_nLineSpace);
    CKvMetronomMsg mark;
    mark = msg;
    const auto zoom = static_cast<short>(MulDiv(sizePercent_, msg.m_wSize, 16));
    mark.DrawMsg(dc_, &anchor, options_, &doc_->m_FontDatas, zoom, 0, 0);
    msg = mark;
    return 1;
}

short CScoreView::DrawDynamic(CKvMsg& msg) {
    if (!dc_) return 1;
    const CPoint at = symbolAnchor(msg);
    CKvDynamicMsg dynamic;
    dynamic = msg;
    dynamic.DrawMsg(dc_, static_cast<short>(at.x), static_cast<short>(at.y));
    msg.m_wLayoutD = dynamic.m_wLayoutD;
    msg.m_wLayoutA = dynamic.m_wLayoutA;
    return 1;
}

// A lyric syllable under a note, a chord member or a beamed note: centred half a head right of the note
// moved by its own x offset, on its verse line.
short CScoreView::DrawTextMsg(CKvMsg& msg) {
    if (!dc_ || !doc_) return 1;
    CKvObject* parent = msg.m_pParent;
    if (!parent || parent->m_nObjType != ObjType::Symbol) return 1;
    auto& note = static_cast<CKvMsg&>(*parent);
    CKvMeas* meas = quorbel::seams::measOf(note);
    const std::optional<CPoint> at = heldSymbolOrigin(note);
    if (!meas || !at) return 1;
    const std::optional<int> line = quorbel::lyricLineY(*meas, msg.m_nY);
    if (!line) return 1;
    CRect anchor;
    anchor.left = doc_->GetHeadWidth(3) / 2 + at->x + msg.m_nX;
    anchor.top = static_cast<int>(*line + originY_);
    anchor.right = anchor.left;
    anchor.bottom = anchor.top;
    CKvLyricMsg lyric;
    lyric = msg;
    lyric.DrawMsg(dc_, &anchor, options_, &doc_->m_FontDatas, sizePercent_, 0);
    msg = lyric;
    return 1;
}

short CScoreView::KvDrawStaffName(CKvPage& page, int pageIndex) {
    if (!dc_ || !doc_ || !options_) return 1;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    if (!o.showStaffNames) return 1;
    if (o.staffNamesFirstPageOnly && pageIndex != doc_->GetFirstPageIndex(1)) return 1;
    if (page.GetBlockNum() == 0) return 1;
    CKvBlock* block = page.GetBlock(0);
    if (!block || block->m_arrMeasX.empty()) return 1;
    const short rows = block->GetStaffNum();
    if (static_cast<std::size_t>(rows) != block->m_arrStaffNamePt.size()) return 1;
    if (block->m_arrStaffNameCtrl.size() < block->m_arrStaffNamePt.size()) block->MakeStaffNameRect();

    LOGFONTA lf = options_->fonts_[CKvCtrlTool::F3];
    lf.lfHeight = -std::abs(MulDiv(lf.lfHeight, dc_->GetDeviceCaps(LOGPIXELSY), kPointsPerInch));
    CFont font;
    font.CreateFontIndirect(&lf);
    const HFONT oldFont = dc_->SelectObject(font.handle());
    const UINT oldAlign = dc_->SetTextAlign(TA_LEFT | TA_TOP);
    const COLORREF oldColour = dc_->SetTextColor(options_->values14_[4]);
    for (short i = 0; i < rows; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const CPoint* pos = block->m_arrStaffNamePt[at].get();
        CKvStaff* staff = block->GetStaff(i);
        if (!pos || !staff || !block->m_arrStaffNameCtrl[at]) continue;
        const int x = static_cast<int>(originX_ + block->m_rcBlock.left + block->m_arrMeasX[0] + pos->x);
        const int y = static_cast<int>(originY_ + block->m_rcBlock.top + block->rowY(i) + pos->y);
        const std::string name(staff->m_szName, ::strnlen(staff->m_szName, sizeof staff->m_szName));
        SIZE size{};
        dc_->GetTextExtentPoint32A(name.data(), static_cast<int>(name.size()), &size);
        const int left = x - size.cx;
        const int top = y - size.cy / 2;
        dc_->TextOutA(left, top, name.data(), static_cast<int>(name.size()));
        static_cast<CRect&>(*block->m_arrStaffNameCtrl[at]) = CRect(left, top, left + size.cx, top + size.cy);
    }
    dc_->SetTextColor(oldColour);
    dc_->SetTextAlign(oldAlign);
    if (oldFont) dc_->SelectObject(oldFont);
    return 1;
}

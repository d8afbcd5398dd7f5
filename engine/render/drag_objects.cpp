/*
 * Turns mouse movement into ghosts of score symbols and then into stored places.
 * InitDragingParameter sets the anchor m_ptOrg and, for a grabbed symbol, the grab offset m_ptHit;
 * UpdateDragingParameter derives the next anchor from the mouse with that offset, so it must run
 * after it. DrawDraging paints a throwaway copy at the anchor and, for several symbols, fills
 * m_rcBound when the anchor is the measuring one. MakeMsg converts the view anchor to measure or
 * page coordinates for the symbol to be stored. Lyrics instead write their offset back in EndDrag,
 * staff names only add it up, and the fret and rhythm previews only draw.
 */
#include "engine/render/drag_objects.h"

#include <algorithm>

#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/text_item_stream.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/text_helpers_dc.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

using namespace quorbel;

namespace {

// True while the anchor holds the reserved value kDragMeasuringAnchor, which asks DrawDraging for
// the ghost's bounds rather than for a picture at a real place.
bool measuring(const CTempMsg& t) { return t.m_ptOrg.x == kDragMeasuringAnchor.x && t.m_ptOrg.y == kDragMeasuringAnchor.y; }

// The measure a symbol hangs in, through the notes and chords above it.
CKvMeas* holdingMeas(const CKvMsg& msg) {
    // Starts at the parent, so a measure is not looked for in msg itself. At most four ancestors
    // are tested, which also ends the walk if the parent chain is longer; the result is null when
    // none of them is a measure.
    CKvObject* parent = msg.m_pParent;
    for (int depth = 0; parent && depth < 4; ++depth) {
        if (auto* meas = dynamic_cast<CKvMeas*>(parent)) return meas;
        parent = parent->m_pParent;
    }
    return nullptr;
}

}  // namespace

// ---- dynamics --------------------------------------------------------------------------------------------

CTempDynamicMsg::CTempDynamicMsg() { m_nKind = MsgKind::Dynamic; }

// A new mark has no stored place: it is anchored at the mouse point.
void CTempDynamicMsg::InitDragingParameter(CPoint pt) {
    // The cached bounds belong to the previous ghost and have to be measured again.
    m_fBoundReady = 0;
    if (!m_pOrgMsg || !m_pDoc) {
        m_ptOrg = pt;
        m_ptHit = CPoint(0, 0);
        return;
    }
    m_ptOrg = dragViewPosition(*m_pDoc, CTempMsg::m_pPage, *m_pOrgMsg, true);
    // The grab offset keeps the mark from jumping under the mouse: with the anchor at (100,200)
    // and a grab at (105,203) it is (5,3), so a mouse at (125,203) gives the anchor (120,200).
    m_ptHit = CPoint(pt.x - m_ptOrg.x, pt.y - m_ptOrg.y);
}

void CTempDynamicMsg::UpdateDragingParameter(CPoint pt) { m_ptOrg = CPoint(pt.x - m_ptHit.x, pt.y - m_ptHit.y); }

void CTempDynamicMsg::DrawDraging(CDC* pDC) {
    if (!pDC || !m_pDoc) return;
    int size = m_pDoc->m_nScoreFontSize * 10;
    if (m_pOrgMsg) {
        // An existing mark is drawn at its real size: a base size of 200 on a 50 percent staff
        // with m_wSize 8 gives 100, then 100 * 8 / 16 = 50. A new mark keeps the base size, having
        // no source to take a scale from.
        size = MulDiv(size, dragStaffPercent(holdingMeas(*m_pOrgMsg)), 100) * m_pOrgMsg->m_wSize / 16;
    }
    LOGFONTA lf{};
    GetDefaultLogFont(lf, static_cast<short>(size), kScoreMusicFace, 0, pDC);
    TessarinLogFontProc(lf, pDC);
    CFont font;
    font.CreateFontIndirect(&lf);
    const HFONT oldFont = pDC->SelectObject(font.handle());
    const UINT oldAlign = pDC->SetTextAlign(TA_BASELINE | TA_LEFT);
    CKvDynamicMsg mark;
    // Only the CKvMsg part is copied, into a local mark, so the colour and selection changes below
    // never reach the prototype.
    mark = static_cast<const CKvMsg&>(*this);
    mark.m_clrColor = 0;  // black on the white ghost bitmap
    mark.m_bSelected = 0;
    const CSize extent = mark.DrawMsg(pDC, static_cast<short>(m_ptOrg.x), static_cast<short>(m_ptOrg.y));
    // Bounds are relative to the anchor and wider than the mark on both sides: an extent of 40 by
    // 20 gives left -20, top -10, right 60, bottom 10.
    if (measuring(*this)) m_rcBound = CRect(-extent.cx / 2, -extent.cy / 2, extent.cx / 2 + extent.cx, extent.cy / 2);
    pDC->SetTextAlign(oldAlign);
    // The local font ends with this function, so it must not stay selected in the caller's
    // context.
    if (oldFont) pDC->SelectObject(oldFont);
}

// Reverses the scaling of the drawn ghost, so that the stored offset gives the same place again
// once staff percent and symbol size are applied. pMeas tells the caller which measure the offsets
// refer to; null means they are relative to the frame origin without a measure.
void CTempDynamicMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    const DragFrame frame = dragFrameAt(*m_pDoc, CTempMsg::m_pPage, m_ptOrg);
    pMsg->m_nKind = MsgKind::Dynamic;
    pMsg->m_wType = m_wType;
    pMsg->m_clrColor = CKvMsg::m_clrColor;
    const int x = m_ptOrg.x - frame.origin.x;
    int y = m_ptOrg.y - frame.origin.y;
    if (frame.meas) {
        pMsg->m_nX = frame.meas->AbsXToMeasX(static_cast<short>(x), 0);
        // Undoes the staff percent, then the symbol size: 30 view units at 50 percent become 60,
        // and with m_wSize 8 they become 120. A size of zero skips the second step, where it would
        // be the divisor.
        y = MulDiv(y, 100, frame.percent);
        if (m_pOrgMsg && pMsg->m_wSize) y = MulDiv(y, 16, pMsg->m_wSize);
    } else {
        pMsg->m_nX = platform::wrap16(x);
    }
    pMsg->m_nY = platform::wrap16(y);
    pMeas = frame.meas;
}

// ---- lyrics ----------------------------------------------------------------------------------------------

CTempLyricMsg::CTempLyricMsg() = default;

// A lyric without a control rectangle is not dragged (-1).
short CTempLyricMsg::BeginDrag(CPoint pt, CKvDoc* pDoc, short nZoom, CKvMsg* pMsg, int nCtrlIndex) {
    if (!pDoc || !pMsg || m_arrCtrlPoint.empty()) return -1;
    CTempMsg::BeginDrag(pt, pDoc, nZoom, pMsg, nCtrlIndex);
    // The backup comes before any change to the lyric. The source pointer is then fetched again
    // through GetNewPtr2, because EndDrag writes through it and must reach the lyric that belongs
    // to the current measure.
    if (CKvMeas* meas = holdingMeas(*m_pOrgMsg)) {
        measObjectBackup(*meas, 1, 1);
        m_pOrgMsg = CKvMeas::GetNewPtr2(m_pOrgMsg);
    }
    // Set after the base call so that it replaces whatever copy state that call chose.
    m_nCopyState = kDragMove;
    return 1;
}

// Works in the lyric's own offset coordinates (m_nX, m_nY), not in view coordinates. The bounds
// come straight from the first control rectangle, two units taller, so this drag needs no
// measuring pass for them.
void CTempLyricMsg::InitDragingParameter(CPoint pt) {
    m_ptOrg = CPoint(m_nX, m_nY);
    m_ptHit = CPoint(pt.x - m_ptOrg.x, pt.y - m_ptOrg.y);
    if (!m_arrCtrlPoint.empty()) {
        const CRect& box = *m_arrCtrlPoint.front();
        m_rcBound = CRect(box.left, box.top, box.right, box.bottom + 2);
    }
    m_fBoundReady = 0;
}

void CTempLyricMsg::DrawDraging(CDC* pDC) {
    if (!pDC || !m_pDoc) return;
    CKvLyricMsg lyric;
    lyric = static_cast<const CKvMsg&>(*this);
    // An empty rectangle passes only the anchor; the extent the lyric reports is kept in m_szText.
    CRect at(m_ptOrg.x, m_ptOrg.y, m_ptOrg.x, m_ptOrg.y);
    m_szText = lyric.DrawMsg(pDC, &at, m_pCtrlTool, m_pFontDatas, 100, 0);
}

void CTempLyricMsg::UpdateDragingParameter(CPoint pt) {
    // The step is taken from the current anchor, not from the last mouse point. After a stop at
    // the left edge the lyric therefore stays put until the mouse has come back to where it was
    // grabbed.
    int dx = pt.x - m_ptHit.x - m_ptOrg.x;
    if (m_pOrgMsg && m_pDoc && CTempMsg::m_pPage && !m_arrCtrlPoint.empty()) {
        auto* note = dynamic_cast<CKvMsg*>(m_pOrgMsg->m_pParent);
        CKvMeas* meas = holdingMeas(*m_pOrgMsg);
        POINT origin{};
        if (note && meas && dragMeasOrigin(*CTempMsg::m_pPage, *meas, origin)) {
            // Adds up the lyric's left edge on the page: measure origin, note position, the
            // lyric's offset from the note, and the left side of its control rectangle.
            const int edge = origin.x + meas->MeasXToAbsX(note->m_nX, note->m_nKind) + m_nX + m_arrCtrlPoint.front()->left;
            // Only moves to the left are limited: with the edge at 30 a step of -50 is cut to -30,
            // which puts the edge at 0.
            if (dx < 0 && edge + dx < 0) dx = -edge;
        }
    }
    m_ptOrg.x += dx;
    // The offset takes the same limited step as the anchor. If the two drifted apart, the next
    // edge would be computed from a place the ghost is not at.
    m_nX = platform::wrap16(m_nX + dx);
}

short CTempLyricMsg::EndDrag(CPoint) {
    // Only the horizontal offset is written; the lyric keeps its height.
    if (m_pOrgMsg) m_pOrgMsg->m_nX = m_nX;
    m_pOrgMsg = nullptr;
    return 1;
}

// ---- free text -------------------------------------------------------------------------------------------

namespace quorbel {

std::vector<std::uint8_t> makeTextHeadRecord(const char* text, short fontNumber, short size, unsigned char style) {
    constexpr std::int16_t kFreeTextAlign = -2;
    // A null text counts as empty and still yields a complete record, whose run holds the trailer
    // alone.
    const std::u16string utf16 = platform::utf8ToUtf16(text ? text : "");
    // A run's length is 16-bit: longer texts are cut at a whole character.
    const std::size_t units = std::min<std::size_t>(utf16.size(), 0x7FF0);
    platform::ByteWriter out;
    out.u8(kTextTagAlign);
    out.i16(kFreeTextAlign);
    out.u8(kTextTagFont);
    out.u16(static_cast<std::uint16_t>(fontNumber));
    out.u8(kTextTagStyle);
    out.u8(style);
    out.u8(kTextTagSize);
    out.u16(static_cast<std::uint16_t>(size));
    out.u8(kTextTagColour);
    out.u32(0);
    out.u8(kTextTagFour);
    out.u32(0);
    out.u8(kTextTagSpacing);
    out.u16(0);
    // The run carries the trailer (six zeros, character set, pitch and family) by which the text reader knows
    // UTF-16 characters; without it the reader takes the run for code-page bytes.
    constexpr std::uint8_t kDefaultCharSet = 1;
    out.u8(kTextTagRun);
    // The length counts the bytes of the characters and the trailer, but not the tag or the length
    // field itself. With the 8-byte trailer "Ab" gives 2 * 2 + 8 = 12, and the longest run gives
    // 65504 + 8 = 65512, which still fits 16 bits.
    out.u16(static_cast<std::uint16_t>(units * 2 + kRunTrailerBytes));
    for (std::size_t i = 0; i < units; ++i) out.u16(static_cast<std::uint16_t>(utf16[i]));
    // Leaves the last two trailer bytes for the character set and the pitch and family that
    // follow.
    for (std::size_t i = 0; i + 2 < kRunTrailerBytes; ++i) out.u8(0);
    out.u8(kDefaultCharSet);
    out.u8(0);
    return out.take();
}

}  // namespace quorbel

CTempTextMsg::CTempTextMsg() = default;

void CTempTextMsg::Initialize(const char* text, short fontNumber, short size, unsigned char style) {
    const std::vector<std::uint8_t> record = makeTextHeadRecord(text, fontNumber, size, style);
    SetHead(static_cast<short>(record.size()), record.data());
    m_nKind = MsgKind::MultiLineText;
    // New text or a new font changes the extent, so the old bounds no longer hold.
    m_fBoundReady = 0;
}

// A new text has no stored place: it is anchored at the mouse point.
void CTempTextMsg::InitDragingParameter(CPoint pt) {
    m_fBoundReady = 0;
    if (m_pOrgMsg && m_pDoc) {
        m_ptOrg = dragViewPosition(*m_pDoc, CTempMsg::m_pPage, *this, false);
        m_ptHit = CPoint(pt.x - m_ptOrg.x, pt.y - m_ptOrg.y);
    } else {
        m_ptOrg = pt;
        m_ptHit = CPoint(0, 0);
    }
    // The far corner follows from the stored box size, for a new text as well as for a moved one.
    m_ptEnd = CPoint(m_ptOrg.x + m_nX2, m_ptOrg.y + m_nY2);
}

void CTempTextMsg::UpdateDragingParameter(CPoint pt) {
    const CPoint anchor(pt.x - m_ptHit.x, pt.y - m_ptHit.y);
    // The far corner has to move before m_ptOrg is replaced, because the step is measured from the
    // old anchor. The box size thus stays the same through the whole drag.
    m_ptEnd.Offset(anchor.x - m_ptOrg.x, anchor.y - m_ptOrg.y);
    m_ptOrg = anchor;
}

void CTempTextMsg::DrawDraging(CDC* pDC) {
    if (!pDC) return;
    // Under R2_NOTXORPEN, drawing the same pen lines a second time restores the pixels beneath
    // them.
    const int oldRop = pDC->SetROP2(R2_NOTXORPEN);
    const UINT oldAlign = pDC->SetTextAlign(TA_BASELINE | TA_LEFT);
    CKvTextMsg text;
    text = static_cast<const CKvMsg&>(*this);
    text.m_clrColor = 0;
    text.m_bSelected = 0;
    CRect box(m_ptOrg.x, m_ptOrg.y, m_ptOrg.x + m_nX2, m_ptOrg.y + m_nY2);
    // DrawMsg is given a page number counted from 1; without a document it is 1.
    const int page = m_pDoc ? m_pDoc->GetCurrentPageNum() + 1 : 1;
    const CSize extent = text.DrawMsg(pDC, &box, m_pCtrlTool, m_pFontDatas, 100, page, 0, 0);
    pDC->SetTextAlign(oldAlign);
    pDC->SetROP2(oldRop);
    if (!measuring(*this)) return;
    // The bounds take the larger of box and drawn text, since text may run past its box. A box 100
    // wide with text 120 wide gives w = 120, so the bounds run from -10 to 130, or from -120 to
    // 120 when m_dwLinkID is 1.
    const int w = std::max<int>(m_nX2, extent.cx);
    const int h = std::max<int>(m_nY2, extent.cy);
    m_rcBound = m_dwLinkID == 1 ? CRect(-w, -10, w, h + 10) : CRect(-10, -10, w + 10, h + 10);
}

void CTempTextMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    CKvDoc& doc = *m_pDoc;
    const POINT origin = dragPageOrigin(doc, CTempMsg::m_pPage);
    // The limits below are page coordinates, so the page origin is taken off first and added again
    // for the measure lookup.
    CRect box(m_ptOrg.x - origin.x, m_ptOrg.y - origin.y, m_ptEnd.x - origin.x, m_ptEnd.y - origin.y);
    if (const CKvFileInfo* info = doc.m_pFileInfo) {
        const int right = info->usableWidth_ + info->rightMargin_;
        const int bottom = info->usableHeight_ + info->bottomMargin_;
        // Each shift moves the whole box and keeps its size. With limits -40 and 650, a box from
        // 500 to 700 moves to 450 to 650; one from 0 to 800 first moves to -150 to 650, then to
        // -40 to 760, so its start stays in reach.
        if (box.right > right) box.OffsetRect(right - box.right, 0);
        if (box.left < -info->leftMargin_) box.OffsetRect(-info->leftMargin_ - box.left, 0);
        if (box.bottom > bottom) box.OffsetRect(0, bottom - box.bottom);
        if (box.top < -info->topMargin_) box.OffsetRect(0, -info->topMargin_ - box.top);
    }
    pMsg->m_nKind = m_nKind;
    pMsg->SetHead(static_cast<short>(headSize()), head().data());
    pMsg->m_nX2 = platform::wrap16(box.Width());
    pMsg->m_nY2 = platform::wrap16(box.Height());
    DragFrame frame;
    // The measure is looked up at the limited place, not at the mouse, so the offsets agree with
    // the measure they are stored against. Any other parent type leaves the text relative to the
    // page.
    if (m_nParentType == ObjType::Measure)
        frame = dragFrameAt(doc, CTempMsg::m_pPage, POINT{box.left + origin.x, box.top + origin.y});
    if (frame.meas) {
        pMsg->m_nX = frame.meas->AbsXToMeasX(static_cast<short>(box.left + origin.x - frame.origin.x), 0);
        // Undoes the staff percent only: 40 view units at 80 percent are stored as 50.
        pMsg->m_nY = platform::wrap16(MulDiv(box.top + origin.y - frame.origin.y, 100, frame.percent));
    } else {
        pMsg->m_nX = platform::wrap16(box.left);
        pMsg->m_nY = platform::wrap16(box.top);
    }
    pMeas = frame.meas;
}

// ---- bitmap symbols --------------------------------------------------------------------------------------

CTempBitmapMsg::CTempBitmapMsg() { m_nKind = MsgKind::Bitmap; }

// MakeMsg can hand over the picture only to a CBitmapMsg, so the symbol to be stored must be
// created as one.
std::unique_ptr<CKvMsg> CTempBitmapMsg::makeCommitSymbol() { return std::make_unique<CBitmapMsg>(); }

// A new bitmap symbol has no stored place: it is anchored at the mouse point.
void CTempBitmapMsg::InitDragingParameter(CPoint pt) {
    m_fBoundReady = 0;
    if (!m_pOrgMsg || !m_pDoc) {
        m_ptOrg = pt;
        m_ptHit = CPoint(0, 0);
        return;
    }
    m_ptOrg = dragViewPosition(*m_pDoc, CTempMsg::m_pPage, *m_pOrgMsg, false);
    m_ptHit = CPoint(pt.x - m_ptOrg.x, pt.y - m_ptOrg.y);
}

void CTempBitmapMsg::UpdateDragingParameter(CPoint pt) { m_ptOrg = CPoint(pt.x - m_ptHit.x, pt.y - m_ptHit.y); }

void CTempBitmapMsg::DrawDraging(CDC* pDC) {
    const HBITMAP& picture = bitmap();
    if (!pDC || !picture) return;
    const int w = picture->width();
    const int h = picture->height();
    // Measuring needs only the picture's own width and height, so it returns before any drawing.
    if (measuring(*this)) {
        m_rcBound = CRect(-w, -h, w, h);
        return;
    }
    CDC memory;
    if (!memory.CreateCompatibleDC(pDC)) return;
    const HBITMAP old = memory.SelectObject(picture);
    const int oldMode = pDC->SetStretchBltMode(HALFTONE);
    // SRCAND leaves the destination as it is under white picture pixels and darkens it under the
    // others, so the white background does not cover what lies below.
    pDC->StretchBlt(m_ptOrg.x, m_ptOrg.y, m_nX2, m_nY2, &memory, 0, 0, w, h, SRCAND);
    pDC->SetStretchBltMode(oldMode);
    // The picture must be out of the memory context before that context ends, as a bitmap can be
    // selected into only one context at a time.
    memory.SelectObject(old);
}

void CTempBitmapMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    // The picture comes from the prototype, for a new symbol too (whose kind is not set yet).
    if (auto* symbol = dynamic_cast<CBitmapMsg*>(pMsg)) symbol->Initialize(static_cast<const CBitmapMsg*>(this));
    // The place and box are written after the picture has been handed over, so the dragged values
    // are the ones that stand.
    const DragFrame frame = dragFrameAt(*m_pDoc, CTempMsg::m_pPage, m_ptOrg);
    pMsg->m_nKind = MsgKind::Bitmap;
    pMsg->m_nX2 = m_nX2;
    pMsg->m_nY2 = m_nY2;
    const int x = m_ptOrg.x - frame.origin.x;
    const int y = m_ptOrg.y - frame.origin.y;
    pMsg->m_nX = frame.meas ? frame.meas->AbsXToMeasX(static_cast<short>(x), 0) : platform::wrap16(x);
    pMsg->m_nY = platform::wrap16(frame.meas ? MulDiv(y, 100, frame.percent) : y);
    pMeas = frame.meas;
}

// ---- staff names -----------------------------------------------------------------------------------------

CTempStaffNameMsg::CTempStaffNameMsg() { m_nKind = MsgKind::StaffName; }

short CTempStaffNameMsg::BeginDrag(CPoint pt, CKvDoc* pDoc, short nZoom, CKvMsg* pMsg, int nCtrlIndex) {
    if (CTempMsg::BeginDrag(pt, pDoc, nZoom, pMsg, nCtrlIndex) != 1) return -1;
    // The drag goes on with the page the backup returns, so later origin lookups use that page; if
    // it returns null, the page found by the base call stays.
    if (CTempMsg::m_pPage) {
        if (CKvPage* live = pageObjectBackup(*CTempMsg::m_pPage)) CTempMsg::m_pPage = live;
    }
    m_nCopyState = kDragMove;
    return 1;
}

void CTempStaffNameMsg::InitDragingParameter(CPoint pt) {
    m_ptOrg = CPoint(m_nX, m_nY);
    m_ptHit = CPoint(pt.x - m_ptOrg.x, pt.y - m_ptOrg.y);
    // These fields collect the steps of this gesture, so they have to start at zero or an earlier
    // offset would be applied again.
    m_nX2 = 0;
    m_nY2 = 0;
    m_fBoundReady = 0;
}

void CTempStaffNameMsg::DrawDraging(CDC* pDC) {
    if (!pDC) return;
    CKvStaffNameMsg name;
    name = static_cast<const CKvMsg&>(*this);
    name.m_bSelected = 0;
    if (measuring(*this)) {
        // The measuring draw goes to a spot 1000 units up and left of the anchor, as only the
        // reported extent is wanted.
        CRect far(m_ptOrg.x - 1000, m_ptOrg.y - 1000, m_ptOrg.x - 1000, m_ptOrg.y - 1000);
        m_szText = name.DrawMsg(pDC, &far, m_pCtrlTool, m_pFontDatas, 100, 1);
        // The name ends at the anchor and is centred on it: an extent of 80 by 20 gives left -80,
        // top -10, right 0, bottom 10. m_szText also sets the limits in UpdateDragingParameter, so
        // measuring has to come before the first move.
        m_rcBound = CRect(-m_szText.cx, -m_szText.cy / 2, 0, m_szText.cy / 2);
        m_fBoundReady = 1;
    }
    CRect at(m_ptOrg.x, m_ptOrg.y, m_ptOrg.x, m_ptOrg.y);
    name.DrawMsg(pDC, &at, m_pCtrlTool, m_pFontDatas, 100, 1);
}

void CTempStaffNameMsg::UpdateDragingParameter(CPoint pt) {
    CPoint anchor(pt.x - m_ptHit.x, pt.y - m_ptHit.y);
    if (m_pDoc) {
        const POINT origin = dragPageOrigin(*m_pDoc, CTempMsg::m_pPage);
        // The name reaches left from its anchor, so the anchor stays at least one name width from
        // the page's left: origin 50 and width 80 allow nothing below 130. Vertically half the
        // height is enough.
        anchor.x = std::max<int>(anchor.x, origin.x + m_szText.cx);
        anchor.y = std::max<int>(anchor.y, origin.y + m_szText.cy / 2);
    }
    // The steps are taken after the limits, so the sums in m_nX2 and m_nY2 match the way the ghost
    // really went.
    const int dx = anchor.x - m_ptOrg.x;
    const int dy = anchor.y - m_ptOrg.y;
    m_ptOrg = anchor;
    m_nX2 = platform::wrap16(m_nX2 + dx);
    m_nY2 = platform::wrap16(m_nY2 + dy);
}

short CTempStaffNameMsg::EndDrag(CPoint) {
    m_pOrgMsg = nullptr;
    return 1;
}

// ---- metronome marks -------------------------------------------------------------------------------------

CTempMetronomMsg::CTempMetronomMsg() { m_nKind = MsgKind::Metronome; }

void CTempMetronomMsg::InitDragingParameter(CPoint pt) {
    if (!m_pOrgMsg || !m_pDoc) return;
    m_nKind = m_pOrgMsg->m_nKind;
    m_ptOrg = dragViewPosition(*m_pDoc, CTempMsg::m_pPage, *m_pOrgMsg, true);
    m_ptEnd = CPoint(m_ptOrg.x + m_pOrgMsg->m_nX2, m_ptOrg.y + m_pOrgMsg->m_nY2);
    // The offset is measured from the point that will follow the mouse: the anchor for a move, the
    // far corner for a resize.
    m_ptHit = CTempMsg::m_nCtrlIndex == 0 ? CPoint(pt.x - m_ptOrg.x, pt.y - m_ptOrg.y)
                                          : CPoint(pt.x - m_ptEnd.x, pt.y - m_ptEnd.y);
    m_fBoundReady = 0;
}

void CTempMetronomMsg::UpdateDragingParameter(CPoint pt) {
    if (!m_pOrgMsg) return;
    const CPoint to(pt.x - m_ptHit.x, pt.y - m_ptHit.y);
    if (CTempMsg::m_nCtrlIndex == 0) {
        // Uses the old anchor to find the step, so it has to precede the assignment to m_ptOrg.
        m_ptEnd.Offset(to.x - m_ptOrg.x, to.y - m_ptOrg.y);
        m_ptOrg = to;
    } else {
        m_ptEnd = to;
    }
}

void CTempMetronomMsg::DrawDraging(CDC* pDC) {
    if (!pDC || !m_pOrgMsg) return;
    CKvMetronomMsg mark;
    mark = *m_pOrgMsg;
    mark.m_clrColor = 0;
    mark.m_bSelected = 0;
    // The ghost takes its box from the current corners, so a resize shows while the source symbol
    // stays unchanged.
    mark.m_nX2 = platform::wrap16(m_ptEnd.x - m_ptOrg.x);
    mark.m_nY2 = platform::wrap16(m_ptEnd.y - m_ptOrg.y);
    int scale = 100;
    // A 50 percent staff and m_wSize 8 give 50 * 8 / 16 = 25. A mark outside a measure is drawn at
    // 100, and the clamp below keeps the zoom at 1 or more and within a short.
    if (CKvMeas* meas = ownerMeas(*m_pOrgMsg)) scale = MulDiv(100, dragStaffPercent(meas), 100) * mark.m_wSize / 16;
    const auto zoom = static_cast<short>(std::clamp(scale, 1, 32767));
    if (measuring(*this)) {
        CRect far(m_ptOrg.x - 1000, m_ptOrg.y - 1000, m_ptEnd.x - 1000, m_ptEnd.y - 1000);
        const CSize size = mark.DrawMsg(pDC, &far, m_pCtrlTool, m_pFontDatas, zoom, 0, 1);
        // The mark stands above and to the right of its anchor, so the bounds reach upwards by the
        // drawn height. Drawing then goes on at the anchor itself.
        m_rcBound = CRect(0, -size.cy, size.cx, 0);
    }
    const int oldRop = pDC->SetROP2(R2_NOTXORPEN);
    const UINT oldAlign = pDC->SetTextAlign(TA_BASELINE | TA_LEFT);
    CRect box(m_ptOrg.x, m_ptOrg.y, m_ptEnd.x, m_ptEnd.y);
    mark.DrawMsg(pDC, &box, m_pCtrlTool, m_pFontDatas, zoom, 0, 1);
    pDC->SetTextAlign(oldAlign);
    pDC->SetROP2(oldRop);
}

// The size a resize reaches is written into the symbol made, not into the source before the commit backs it
// up, where undo would keep the new size.
void CTempMetronomMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc || !m_pOrgMsg) return;
    const POINT origin = dragPageOrigin(*m_pDoc, CTempMsg::m_pPage);
    DragFrame frame;
    // Only a mark that already belongs to a measure looks for a new one; a mark on the page stays
    // relative to the page even when dropped over a measure.
    if (ownerMeas(*m_pOrgMsg)) frame = dragFrameAt(*m_pDoc, CTempMsg::m_pPage, m_ptOrg);
    pMsg->m_nKind = m_nKind;
    pMsg->m_nX2 = platform::wrap16(m_ptEnd.x - m_ptOrg.x);
    pMsg->m_nY2 = platform::wrap16(m_ptEnd.y - m_ptOrg.y);
    if (frame.meas) {
        pMsg->m_nX = frame.meas->AbsXToMeasX(static_cast<short>(m_ptOrg.x - frame.origin.x), 0);
        // Takes out both the staff percent and the symbol's own size, the two factors DrawDraging
        // used for the zoom.
        pMsg->m_nY = platform::wrap16(dragUnscaleY(m_ptOrg.y - frame.origin.y, frame.percent, m_pOrgMsg->m_wSize));
    } else {
        pMsg->m_nX = platform::wrap16(m_ptOrg.x - origin.x);
        pMsg->m_nY = platform::wrap16(m_ptOrg.y - origin.y);
    }
    pMeas = frame.meas;
}

// ---- fret diagram and rhythm previews --------------------------------------------------------------------

CTempFretBoard::CTempFretBoard(std::int16_t glyphSize, const char* face) : CFretBoard(glyphSize, face) {}

void CTempFretBoard::DrawDraging(CDC* pDC) {
    if (!pDC) return;
    const std::int16_t x = m_nX;
    const std::int16_t y = m_nY;
    // The diagram's own offset is set to zero for the call, so that the anchor alone decides where
    // the preview appears, and is put back afterwards.
    m_nX = 0;
    m_nY = 0;
    m_rcBound = DrawFrame(pDC, 100, m_ptOrg.x, m_ptOrg.y);
    m_fBoundReady = 1;
    m_nX = x;
    m_nY = y;
}

CTempRhythm::CTempRhythm() = default;

void CTempRhythm::DrawDraging(CDC* pDC) {
    if (!pDC) return;
    const std::int16_t x = m_nX;
    const std::int16_t y = m_nY;
    m_nX = 0;
    m_nY = 0;
    // As with the fret diagram, the stored offset is cleared during the call, but here the drag's
    // zoom is passed on instead of a fixed 100. The rectangle DrawFrame returns becomes the bounds
    // on every draw, so no measuring pass is needed.
    m_rcBound = DrawFrame(pDC, CTempMsg::m_nZoom, m_ptOrg.x, m_ptOrg.y);
    m_fBoundReady = 1;
    m_nX = x;
    m_nY = y;
}

/*
 * Moves and resizes a picture by changing the stored picture itself while the mouse moves.
 * BeginDrag backs up the page, switches to the current page and picture pointers and, for an Alt
 * drag, adds a copy; each Drag then shifts the two view corners and writes them back through
 * MakeMsg as page coordinates. EndDrag may hand the picture to another page and then limits its
 * place. BeginDrag must come first, since the later calls rely on the document, page, corners and
 * last mouse point it stores.
 */
#include "engine/render/drag_picture.h"

#include <algorithm>
#include <new>

#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_page.h"
#include "engine/model/picture_msg.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

using namespace quorbel;

namespace {
constexpr int kMinDrawnSide = 2;  // a thinner rectangle draws no picture
}  // namespace

CTempImageMsg::CTempImageMsg() = default;
CTempImageMsg::~CTempImageMsg() = default;

short CTempImageMsg::OnMouseMove(CPoint, CDC*, CKvDoc* pDoc, short nZoom) {
    m_pDoc = pDoc;
    m_pCtrlTool = pDoc ? &pDoc->m_CtrlTool : nullptr;
    m_pFontDatas = pDoc ? &pDoc->m_FontDatas : nullptr;
    // A document without pages leaves the page null, and BeginDrag then makes neither a backup nor
    // a copy.
    m_pPage = pDoc && pDoc->GetPageNum() > 0 ? pDoc->GetCurrentPage() : nullptr;
    if (nZoom != m_nZoom) m_fBoundReady = 0;
    m_nZoom = nZoom;
    return 1;
}

int CTempImageMsg::CalcBoundingRect(CDC*, short, short) {
    m_rcBound = CRect(m_ptImage1.x, m_ptImage1.y, m_ptImage2.x, m_ptImage2.y);
    // A resize can pull the second corner past the first, so the sides are put in order before the
    // rectangle is used as bounds.
    m_rcBound.NormalizeRect();
    m_fBoundReady = 1;
    return 1;
}

short CTempImageMsg::BeginDrag(CPoint pt, CKvDoc* pDoc, short nZoom, CKvImageMsg* pImage, int nHandle) {
    if (!pDoc) return -1;
    m_fBoundReady = 0;
    // Sets the document and page that InitDragingParameter needs to find the page origin.
    OnMouseMove(pt, nullptr, pDoc, nZoom);
    m_pImageMsg = pImage;
    m_nCtrlIndex = static_cast<std::int16_t>(nHandle);
    m_nCopyState = dragKeyDown(kVirtualKeyAlt) ? kDragCopyPending : kDragMove;
    pDoc->ResetBackup();
    InitDragingParameter(pt);
    if (m_pPage) {
        m_pPage = pageObjectBackup(*m_pPage);
        // After the backup the picture is looked up again, so that the changes go to the one on
        // the page now in use.
        m_pImageMsg = CKvPage::GetNewImagePtr2(m_pImageMsg);
    }
    if (m_pImageMsg) m_pImageMsg->frameShown_ = 1;
    if (m_pImageMsg && m_pPage && m_nCopyState != kDragMove) {
        auto* copy = new (std::nothrow) CKvImageMsg;
        if (!copy) return 0;
        try {
            // Until AddImageMsg the copy belongs to this function, so a failed CreateFrom has to
            // delete it here.
            copy->CreateFrom(m_pImageMsg);
        } catch (const std::bad_alloc&) {
            delete copy;
            return 0;
        }
        m_pPage->AddImageMsg(copy, m_pImageMsg->inBackList_ ? 1 : 0);
        // The frame passes from the source to its copy, the one the rest of the gesture moves.
        m_pImageMsg->frameShown_ = 0;
        copy->frameShown_ = 1;
        m_pImageMsg = copy;
    }
    return 1;
}

void CTempImageMsg::InitDragingParameter(CPoint pt) {
    if (!m_pImageMsg) {
        // Without a picture both corners start at the mouse, and later moves draw the second one
        // out.
        m_ptImage1 = pt;
        m_ptImage2 = pt;
    } else {
        const POINT origin = m_pDoc ? dragPageOrigin(*m_pDoc, m_pPage) : POINT{0, 0};
        m_ptImage1 = CPoint(origin.x + m_pImageMsg->x_, origin.y + m_pImageMsg->y_);
        m_ptImage2 = CPoint(m_ptImage1.x + m_pImageMsg->width_, m_ptImage1.y + m_pImageMsg->height_);
        m_nOrgWidth = m_pImageMsg->width_;
        m_nOrgHeight = m_pImageMsg->height_;
    }
    m_ptStart = pt;
    m_ptLast = pt;
    m_fActive = 1;
}

void CTempImageMsg::UpdateDragingParameter(CPoint pt) {
    if (!m_pImageMsg) {
        m_ptImage2 = pt;
        return;
    }
    const int dx = pt.x - m_ptLast.x;
    const int dy = pt.y - m_ptLast.y;
    switch (m_nCtrlIndex) {
    case kPictureMove:
        m_ptImage1.Offset(dx, dy);
        m_ptImage2.Offset(dx, dy);
        break;
    case kPictureResize:
        m_ptImage2.Offset(dx, dy);
        break;
    case kPictureResizeKeepRatio:
        // Both sizes are divisors, so a picture with an empty side is not resized. With 200 by 100
        // and a step of (20,0), the corner moves by (10,5), which keeps the proportion of 2 to 1.
        if (m_nOrgWidth > 0 && m_nOrgHeight > 0) {
            // Each axis takes the mean of its own step and the step the proportion gives for the other.
            const int ex = (dx + MulDiv(dy, m_nOrgWidth, m_nOrgHeight)) / 2;
            const int ey = (dy + MulDiv(dx, m_nOrgHeight, m_nOrgWidth)) / 2;
            m_ptImage2.Offset(ex, ey);
        }
        break;
    default:
        break;
    }
    // Steps are counted from the previous mouse point, so this has to be renewed after each move
    // or the same distance would be added again.
    m_ptLast = pt;
    MakeMsg(pt, m_pImageMsg);
    CalcBoundingRect(nullptr, 0, 0);
}

short CTempImageMsg::Drag(CDC*, CPoint pt) {
    // The copy already exists since BeginDrag; the first move only marks the copying as under way.
    if (m_nCopyState == kDragCopyPending) m_nCopyState = kDragCopying;
    UpdateDragingParameter(pt);
    return 1;
}

void CTempImageMsg::DrawDraging(CDC* pDC) {
    CRect rc(m_ptImage1.x, m_ptImage1.y, m_ptImage2.x, m_ptImage2.y);
    rc.NormalizeRect();
    if (!pDC || !m_pImageMsg || rc.Width() < kMinDrawnSide || rc.Height() < kMinDrawnSide) return;
    m_pImageMsg->DrawMsg(pDC, rc, 0);
    m_rcBound = rc;
}

void CTempImageMsg::MakeMsg(CPoint, CKvImageMsg* pImage) {
    if (!pImage) return;
    CRect rc(m_ptImage1.x, m_ptImage1.y, m_ptImage2.x, m_ptImage2.y);
    // A resize that crosses the first corner falls back to the starting size: corners (50,60) and
    // (40,90) with a start of 200 by 100 give (50,60) to (250,160).
    if (rc.right <= rc.left || rc.bottom <= rc.top) rc = CRect(rc.left, rc.top, rc.left + m_nOrgWidth, rc.top + m_nOrgHeight);
    const POINT origin = m_pDoc ? dragPageOrigin(*m_pDoc, m_pPage) : POINT{0, 0};
    pImage->x_ = platform::wrap16(rc.left - origin.x);
    pImage->y_ = platform::wrap16(rc.top - origin.y);
    pImage->width_ = platform::wrap16(rc.Width());
    pImage->height_ = platform::wrap16(rc.Height());
}

short CTempImageMsg::EndDrag(CPoint pt) {
    m_fActive = 0;
    if (!m_pDoc || !m_pImageMsg || !m_pPage) return 1;
    CKvDoc& doc = *m_pDoc;
    CKvPage* target = CKvCtrlTool::m_fIsMultiPage ? doc.GetCurrentPage(POINT{pt.x, pt.y}) : doc.GetCurrentPage();
    // m_pPage was backed up in BeginDrag, but the target page was not, so it is backed up before
    // its picture list changes.
    if (target && target != m_pPage) {
        const CRect from = doc.GetPageScreenPos(m_pPage);
        target = pageObjectBackup(*target);
        const CRect to = doc.GetPageScreenPos(target);
        // Read before the picture leaves its page, so that it enters the same list, back or front,
        // on the target.
        const bool back = m_pImageMsg->inBackList_;
        m_pPage->DeleteImageMsg(m_pImageMsg);
        // Keeps the horizontal place on screen: x 850 on a page starting at 0 becomes 50 on a page
        // starting at 800.
        m_pImageMsg->x_ += from.left - to.left;
        target->AddImageMsg(m_pImageMsg, back ? 1 : 0);
        m_pPage = target;
    }
    const CRect page = doc.GetPageScreenPos(m_pPage);
    CKvImageMsg& picture = *m_pImageMsg;
    // The far limit comes first and zero last, so zero wins: on a page 600 wide a picture of 200
    // stops at 400, while one of 700 would get -100 and ends at 0.
    picture.x_ = std::min(picture.x_, page.Width() - picture.width_);
    picture.y_ = std::min(picture.y_, page.Height() - picture.height_);
    picture.x_ = std::max(picture.x_, 0);
    picture.y_ = std::max(picture.y_, 0);
    picture.frameShown_ = 0;
    doc.m_bChanged = 1;
    return 1;
}

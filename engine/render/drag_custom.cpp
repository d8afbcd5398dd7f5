// The custom-symbol template (declared with the shape family in drag_shapes.h).
#include <memory>
#include <new>

#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/custom_symbol.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/render/drag_seams.h"
#include "engine/render/drag_shapes.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

using namespace quorbel;

CTempCustomSymbolMsg::CTempCustomSymbolMsg() { Initialize(); }

void CTempCustomSymbolMsg::Initialize() {
    m_nKind = MsgKind::CustomSymbol;
    m_pCustomSymbol = nullptr;
}

// The anchor is the shown symbol's view position (the source's when moving); m_ptHit the grab offset.
void CTempCustomSymbolMsg::InitDragingParameter(CPoint pt) {
    m_fBoundReady = 0;
    const CKvMsg& shown = m_pOrgMsg ? *m_pOrgMsg : static_cast<const CKvMsg&>(*this);
    // Without a document the mouse serves as the anchor, which makes the grab offset zero.
    m_ptOrg = m_pDoc ? CPoint(dragViewPosition(*m_pDoc, CTempMsg::m_pPage, shown, false)) : pt;
    m_ptHit = CPoint(pt.x - m_ptOrg.x, pt.y - m_ptOrg.y);
    m_ptEnd = pt;
}

// Moving shifts the anchor and keeps the grab offset. For a new symbol the anchor stays where the
// drag began, and only the end point follows the mouse.
void CTempCustomSymbolMsg::UpdateDragingParameter(CPoint pt) {
    if (m_pOrgMsg) m_ptOrg = CPoint(pt.x - m_ptHit.x, pt.y - m_ptHit.y);
    else m_ptEnd = pt;
}

void CTempCustomSymbolMsg::DrawDraging(CDC* pDC) {
    if (!pDC) return;
    const CKvMsg& shown = m_pOrgMsg ? *m_pOrgMsg : static_cast<const CKvMsg&>(*this);
    CCustomSymbol drawing;
    // The drawing is rebuilt from the message's head on each call, so no parsed copy has to be
    // kept in step with it.
    CCustomSymbol::ReadObjects(shown.head(), CustomTextForm::Utf16, drawing);
    m_rcBound = drawing.boundingRect();
    // With R2_NOTXORPEN, drawing the same ghost twice restores the pixels beneath it. The hollow
    // brush leaves shapes unfilled, and the context's former settings are put back at the end.
    const int oldRop = pDC->SetROP2(R2_NOTXORPEN);
    const int oldMode = pDC->SetBkMode(TRANSPARENT);
    const HBRUSH oldBrush = pDC->SelectObject(GetStockBrush(HOLLOW_BRUSH));
    drawCustomSymbol(drawing, pDC, POINT{m_ptOrg.x, m_ptOrg.y}, 0, 1);
    if (oldBrush) pDC->SelectObject(oldBrush);
    pDC->SetBkMode(oldMode);
    pDC->SetROP2(oldRop);
}

// Writes the place into the template itself and returns it, so the result is no separate object
// and the next call overwrites it. A point at 350 on a page starting at 50 gives x 300. With a
// document, the symbol gets the page as its owner and no parent message; the page is null when the
// document has none.
CKvMsg* CTempCustomSymbolMsg::MakeMsg(CPoint pt, CKvMeas*&) {
    const POINT origin = m_pDoc ? dragPageOrigin(*m_pDoc, CTempMsg::m_pPage) : POINT{0, 0};
    m_nX = platform::wrap16(pt.x - origin.x);
    m_nY = platform::wrap16(pt.y - origin.y);
    if (m_pDoc) {
        CKvPage* page = m_pDoc->GetPageNum() > 0 ? m_pDoc->GetCurrentPage() : nullptr;
        m_pParent = nullptr;
        m_nParentType = ObjType::PageSymbolParent;
        CKvObject::m_pPage = page;
        m_pSystem = m_pDoc->mainSystem();
    }
    return this;
}

// Decision: a moved symbol lands where its ghost stands (its anchor), whatever point the release gives;
// only a new symbol takes the prototype's drawing.
void CTempCustomSymbolMsg::MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg) return;
    // Both conditions are needed: a target of another kind is turned into a custom symbol and
    // takes the prototype's head, even while a source is set.
    const bool moving = pMsg->m_nKind == MsgKind::CustomSymbol && m_pOrgMsg;
    CKvMsg* placed = MakeMsg(moving ? m_ptOrg : pt, pMeas);
    if (!moving) {
        pMsg->m_nKind = MsgKind::CustomSymbol;
        pMsg->SetHead(static_cast<short>(placed->headSize()), placed->head().data());
        pMsg->m_nX2 = placed->m_nX2;
        pMsg->m_nY2 = placed->m_nY2;
    }
    pMsg->m_nX = placed->m_nX;
    pMsg->m_nY = placed->m_nY;
}

// As in EndDrag, the copy is added before the source is deleted, and a copy that cannot be added keeps the
// source (0).
short CTempCustomSymbolMsg::AddCustomSymbolMsg(CPoint pt, CRect rc) {
    // Returns -1 without a document or page, 0 when the symbol could not be added, and 1 on
    // success.
    if (!m_pDoc) return -1;
    CKvDoc& doc = *m_pDoc;
    // The page must be settled before MakeMsg, which subtracts that page's origin from the point.
    if (CKvCtrlTool::m_fIsMultiPage) CTempMsg::m_pPage = doc.GetCurrentPage(POINT{pt.x, pt.y});
    if (!CTempMsg::m_pPage) return -1;
    CKvMsg local;
    const bool isNew = m_pOrgMsg == nullptr;
    doc.ResetBackup();
    if (!isNew) local = *m_pOrgMsg;
    CKvMeas* pMeas = nullptr;
    local = *MakeMsg(pt, pMeas);
    local.m_dwMsgID = 0;
    // The rectangle supplies only the extent; the position comes from pt.
    local.m_nX2 = platform::wrap16(rc.Width());
    local.m_nY2 = platform::wrap16(rc.Height());
    local.MakeMsgCtrlPoint();
    CKvMsg* source = nullptr;
    if (isNew) {
        if (m_pCtrlTool) {
            local.m_clrColor = seams::optionsCurrentColour(*m_pCtrlTool);
            local.m_dwReserved = static_cast<std::uint32_t>(seams::optionsCurrentLineWidth(*m_pCtrlTool));
        }
        local.m_wSize = 16;
        local.m_nVoice = 1;
        // Clears the low four bits and keeps the rest: 0x25 becomes 0x20.
        local.m_wType = static_cast<std::uint16_t>(local.m_wType & ~0x0Fu);
    } else {
        if (CKvMeas* owner = ownerMeas(*m_pOrgMsg)) {
            // The owner is backed up first, then the source is exchanged for its live counterpart;
            // the deletion at the end must act on that one.
            measObjectBackup(*owner, 1, 1);
            source = CKvMeas::GetNewPtr2(m_pOrgMsg);
        } else if (CKvPage* home = m_pOrgMsg->m_pPage) {
            pageObjectBackup(*home);
            // Dropping on another page changes two pages, so the target is backed up as well.
            if (CKvCtrlTool::m_fIsMultiPage && CTempMsg::m_pPage != home) pageObjectBackup(*CTempMsg::m_pPage);
            source = CKvPage::GetNewPtr2(m_pOrgMsg);
        }
        // The page is fetched again after the backups instead of relying on the pointer taken
        // before them.
        CTempMsg::m_pPage = doc.GetCurrentPage();
        m_pOrgMsg = nullptr;
    }
    CKvMsg* added = CTempMsg::m_pPage ? doc.AddMsg(CTempMsg::m_pPage, &local, 1, isNew ? 1 : 0) : nullptr;
    if (!added) return 0;
    // Set once more on the added message, so the value holds whatever AddMsg did with the field.
    added->m_dwReserved = local.m_dwReserved;
    // Only a move removes the source; a copy leaves both symbols.
    if (source && m_nCopyState == kDragMove) seams::docDeleteMsg(doc, source, CKvCtrlTool::m_fIsAutoPos);
    return 1;
}

/*
 * Shows a ghost of a symbol while it is placed, moved or copied, and commits the finished gesture
 * to the score. CalcBoundingRect draws the ghost twice, first to find its bounds and then to fill
 * the bitmap that toggleGhost copies to the view. One toggle shows the ghost and a second at the
 * same anchor removes it, so OnMouseMove and Drag toggle, move the anchor and toggle again.
 * BeginDrag stores the document, the source symbol and the copy state; Drag advances that state
 * and EndDrag reads it. The free functions convert between view, page, measure and staff-scaled
 * coordinates.
 */
#include "engine/render/drag_template.h"

#include <new>

#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/render/drag_seams.h"
#include "platform/gdi/dc.h"

namespace quorbel {

bool dragKeyDown(int virtualKey) {
    const auto& hook = renderServices().keyDown;
    return hook && hook(virtualKey);
}

void dragMessageBeep(unsigned type) {
    const auto& hook = renderServices().messageBeep;
    if (hook) hook(type);
}

POINT dragPageOrigin(CKvDoc& doc, CKvPage* page) {
    if (!page) return POINT{0, 0};
    const CRect rc = doc.GetPageScreenPos(page);
    return POINT{rc.left, rc.top};
}

// The origin is written only on success, so a caller must test the answer before using it.
bool dragMeasOrigin(CKvPage& page, CKvMeas& meas, POINT& origin) {
    short row = -1;
    CKvBlock* block = page.GetBlockOfMeas(&meas, &row);
    if (!block) return false;
    origin = POINT{block->m_rcBlock.left + meas.m_nLeftInset, block->m_rcBlock.top + meas.m_nTop};
    return true;
}

// A staff value of 0 or less counts as 100, so the scaling functions get a positive percentage.
int dragStaffPercent(const CKvMeas* meas) {
    const CKvStaff* staff = meas ? const_cast<CKvMeas*>(meas)->staff() : nullptr;
    return staff && staff->m_wValue > 0 ? staff->m_wValue : 100;
}

// Both steps round, so the way back is not exact: 30 at 70 percent and size 12 gives 21 x 12 / 16
// = 15, and dragUnscaleY turns 15 into 21 x 16 / 12 = 28.
int dragScaleY(int v, int percent, int size) { return MulDiv(v, percent, 100) * size / 16; }

int dragUnscaleY(int v, int percent, int size) {
    if (size == 0) size = 16;
    return MulDiv(v, 100, percent > 0 ? percent : 100) * 16 / size;
}

DragFrame dragFrameAt(CKvDoc& doc, CKvPage* page, POINT view) {
    DragFrame frame;
    const POINT origin = dragPageOrigin(doc, page);
    frame.origin = origin;
    const POINT at{view.x - origin.x, view.y - origin.y};
    POINT rel{};
    CKvMeas* meas = doc.GetPointedMeas(at, &rel, 1, nullptr);
    if (!meas) return frame;
    frame.meas = meas;
    // The hit test gives the point relative to the measure, so subtracting it from the view point
    // leaves the measure's origin: view (500, 300) with rel (30, 20) gives (470, 280).
    frame.origin = POINT{view.x - rel.x, view.y - rel.y};
    frame.percent = dragStaffPercent(meas);
    return frame;
}

POINT dragViewPosition(CKvDoc& doc, CKvPage* page, const CKvMsg& msg, bool bySize) {
    const POINT origin = dragPageOrigin(doc, page);
    CKvMeas* meas = msg.m_nParentType == ObjType::Measure ? dynamic_cast<CKvMeas*>(msg.m_pParent) : nullptr;
    POINT measOrigin{};
    if (!meas || !page || !dragMeasOrigin(*page, *meas, measOrigin)) return POINT{origin.x + msg.m_nX, origin.y + msg.m_nY};
    // Size 16 cancels the division by 16, so without bySize only the staff percentage scales the
    // y.
    const int y = dragScaleY(msg.m_nY, dragStaffPercent(meas), bySize ? msg.m_wSize : 16);
    return POINT{origin.x + measOrigin.x + meas->MeasXToAbsX(msg.m_nX, msg.m_nKind), origin.y + measOrigin.y + y};
}

}  // namespace quorbel

using namespace quorbel;

namespace {
constexpr int kMaxOwnerDepth = 4;  // measure, chord or beam group, note, symbol
}  // namespace

CTempMsg::CTempMsg() = default;
CTempMsg::~CTempMsg() = default;

CRect CTempMsg::GetBoundingRect() { return m_rcBound; }
std::unique_ptr<CKvMsg> CTempMsg::makeCommitSymbol() { return std::make_unique<CKvMsg>(); }

namespace {
// A bitmap symbol's copy takes its picture along.
void copyForCommit(CKvMsg& local, const CKvMsg& source) {
    auto* bitmap = dynamic_cast<CBitmapMsg*>(&local);
    const auto* sourceBitmap = dynamic_cast<const CBitmapMsg*>(&source);
    // Assigning through the base references would copy the CKvMsg part alone, so two bitmaps are
    // assigned as CBitmapMsg.
    if (bitmap && sourceBitmap) *bitmap = *sourceBitmap;
    else local = source;
}
}  // namespace
// The base hooks do nothing; a template overrides the ones its gesture needs.
void CTempMsg::MakeMsg(CPoint, CKvMsg*, CKvMeas*&) {}
void CTempMsg::DrawDraging(CDC*) {}
void CTempMsg::UpdateDragingParameter(CPoint) {}
void CTempMsg::InitDragingParameter(CPoint) {}

void CTempMsg::takeDocument(CKvDoc* pDoc) {
    m_pDoc = pDoc;
    m_pCtrlTool = pDoc ? &pDoc->m_CtrlTool : nullptr;
    m_pFontDatas = pDoc ? &pDoc->m_FontDatas : nullptr;
    m_pPage = pDoc && pDoc->GetPageNum() > 0 ? pDoc->GetCurrentPage() : nullptr;
}

CKvMeas* CTempMsg::ownerMeas(const CKvMsg& msg) {
    if (msg.m_nParentType == ObjType::PageSymbolParent) return nullptr;
    CKvObject* parent = msg.m_pParent;
    // A symbol on a note of a beamed chord passes note, chord and beam and finds its measure at
    // depth 3, the last step the limit allows.
    for (int depth = 0; parent && depth < kMaxOwnerDepth; ++depth) {
        if (auto* meas = dynamic_cast<CKvMeas*>(parent)) return meas;
        parent = parent->m_pParent;
    }
    return nullptr;
}

int CTempMsg::CalcBoundingRect(CDC* pDC, short, short) {
    std::unique_ptr<CDC> screen;
    if (!pDC) {
        const auto& make = engineContext().makeScreenDC;
        if (make) screen = make();
        pDC = screen.get();
    }
    // Both passes move the three points, so their real values are kept here and put back at the
    // end.
    const CPoint org = m_ptOrg;
    const CPoint end = m_ptEnd;
    const CPoint hit = m_ptHit;
    m_ptOrg = CPoint(kDragMeasuringAnchor.x, kDragMeasuringAnchor.y);
    m_ptEnd = CPoint(-500, -500);
    m_ptHit = CPoint(-500, -500);
    if (pDC) DrawDraging(pDC);
    // Set even when no device context was found, so the callers do not measure again on each mouse
    // move.
    m_fBoundReady = 1;
    if (!m_pMemDC) m_pMemDC = std::make_unique<CMemoryDC>();
    CRect bound = m_rcBound;
    if (pDC && !bound.IsRectEmpty() && m_pMemDC->CreateMemDC(pDC, bound, 1)) {
        // With the anchor at (0, 0) the other points become offsets from it, which keeps the
        // shape: anchor (200, 100) and end (260, 130) give end (60, 30).
        m_ptOrg = CPoint(0, 0);
        m_ptEnd = CPoint(end.x - org.x, end.y - org.y);
        m_ptHit = CPoint(hit.x - org.x, hit.y - org.y);
        DrawDraging(m_pMemDC->drawingDC());
    } else {
        // Without bounds or a new bitmap the old one must go, or toggleGhost would go on copying a
        // picture that no longer fits.
        m_pMemDC->DestroyMemDC();
    }
    m_ptOrg = org;
    m_ptEnd = end;
    m_ptHit = hit;
    return 1;
}

void CTempMsg::prepareGhost(CDC* pDC) {
    const short size = m_pDoc ? static_cast<short>(m_pDoc->m_nScoreFontSize * 10) : 0;
    const short space = m_pDoc ? static_cast<short>(m_pDoc->m_nLineSpace) : 0;
    CalcBoundingRect(pDC, size, space);
}

void CTempMsg::toggleGhost(CDC* pDC) {
    if (!pDC || !m_pMemDC || !m_pMemDC->created()) return;
    m_pMemDC->MemCopyBits(pDC, m_ptOrg.x + m_rcBound.left, m_ptOrg.y + m_rcBound.top, 1);
}

short CTempMsg::OnMouseMove(CPoint pt, CDC* pDC, CKvDoc* pDoc, short nZoom) {
    takeDocument(pDoc);
    bool removed = false;
    // The ghost on screen was made for the old zoom, so it is removed with the old bitmap before
    // prepareGhost builds another. The removed flag stops a second toggle below, which would bring
    // it back.
    if (m_fBoundReady && nZoom != m_nZoom) {
        m_fBoundReady = 0;
        toggleGhost(pDC);
        removed = true;
    }
    m_nZoom = nZoom;
    if (pt == m_ptOrg) return 1;
    if (!m_fBoundReady) prepareGhost(pDC);
    if (!removed) toggleGhost(pDC);
    m_ptOrg = pt;
    toggleGhost(pDC);
    return 1;
}

// InitDragingParameter comes last because a template may read the document, symbol, control point
// and copy state stored before it. Without a document nothing is stored.
short CTempMsg::BeginDrag(CPoint pt, CKvDoc* pDoc, short nZoom, CKvMsg* pMsg, int nCtrlIndex) {
    if (!pDoc) return -1;
    takeDocument(pDoc);
    m_pOrgMsg = pMsg;
    m_nCtrlIndex = static_cast<std::int16_t>(nCtrlIndex);
    m_nZoom = nZoom;
    m_nCopyState = dragKeyDown(kVirtualKeyAlt) ? kDragCopyPending : kDragMove;
    pDoc->ResetBackup();
    InitDragingParameter(pt);
    return 1;
}

short CTempMsg::Drag(CDC* pDC, CPoint pt) {
    if (!m_fBoundReady) prepareGhost(pDC);
    // The first step of a copy skips the removal, so what is drawn at the starting place stays on
    // screen. Later steps find kDragCopying and remove the ghost of the step before.
    if (m_nCopyState == kDragCopyPending) m_nCopyState = kDragCopying;
    else toggleGhost(pDC);
    UpdateDragingParameter(pt);
    toggleGhost(pDC);
    return 1;
}

short CTempGraphMsg::Drag(CDC* pDC, CPoint pt) {
    // Custom symbols use the bitmap ghost. The other shapes are drawn directly, and drawing the
    // same outline twice removes it, so the points may change only between the two calls.
    if (m_pOrgMsg && m_pOrgMsg->m_nKind == MsgKind::CustomSymbol) return CTempMsg::Drag(pDC, pt);
    if (m_nCopyState == kDragCopyPending) m_nCopyState = kDragCopying;
    else DrawDraging(pDC);
    UpdateDragingParameter(pt);
    DrawDraging(pDC);
    return 1;
}

// A move adds the copy before it deletes the source, and a copy that cannot be added keeps the source and
// answers 0; a gesture whose MakeMsg makes no symbol (kind 0) commits nothing and answers -1. The new-symbol
// attributes are set before MakeMsg so that the offsets a template writes into the link fields (hairpins,
// page slurs) are kept.
short CTempMsg::EndDrag(CPoint pt) {
    if (!m_pDoc) return -1;
    CKvDoc& doc = *m_pDoc;
    if (CKvCtrlTool::m_fIsMultiPage) m_pPage = doc.GetCurrentPage(POINT{pt.x, pt.y});
    const std::unique_ptr<CKvMsg> symbol = makeCommitSymbol();
    CKvMsg& local = *symbol;
    const bool isNew = m_pOrgMsg == nullptr;
    doc.ResetBackup();
    if (isNew) {
        if (m_pCtrlTool) {
            local.m_clrColor = seams::optionsCurrentColour(*m_pCtrlTool);
            local.m_nVoice = static_cast<std::uint8_t>(m_pCtrlTool->currentVoice_);
            local.m_dwReserved = static_cast<std::uint32_t>(seams::optionsCurrentLineWidth(*m_pCtrlTool));
        }
        local.m_wSize = 16;
        local.m_wType = 0;
        local.m_wValue = 0;
        local.m_dwLinkID = 0;
    } else {
        copyForCommit(local, *m_pOrgMsg);
        // The commit symbol starts as a full copy of the source, but must not carry the source's
        // id into the score.
        local.m_dwMsgID = 0;
    }
    CKvMeas* pMeas = nullptr;
    MakeMsg(pt, &local, pMeas);
    // This return comes before the first backup, so the score is still untouched.
    if (local.m_nKind == 0) {
        m_pOrgMsg = nullptr;
        return -1;
    }
    local.MakeMsgCtrlPoint();

    CKvMsg* source = nullptr;
    CKvMeas* liveOwner = nullptr;
    if (!isNew) {
        if (CKvMeas* owner = ownerMeas(*m_pOrgMsg)) {
            liveOwner = measObjectBackup(*owner, 1, 1);
            // The backup puts a live copy in the measure's place, so the source must be looked up
            // again in that copy before it can be deleted. A target equal to the old measure is
            // redirected for the same reason.
            source = CKvMeas::GetNewPtr2(m_pOrgMsg);
            if (pMeas == owner) pMeas = liveOwner;
        } else if (m_pOrgMsg->m_nParentType == ObjType::PageSymbolParent) {
            CKvPage* home = m_pOrgMsg->m_pPage;
            if (home) pageObjectBackup(*home);
            if (CKvCtrlTool::m_fIsMultiPage && m_pPage && m_pPage != home) pageObjectBackup(*m_pPage);
            source = CKvPage::GetNewPtr2(m_pOrgMsg);
            m_pPage = doc.GetCurrentPage();
        } else {
            source = m_pOrgMsg;
        }
        m_pOrgMsg = nullptr;
    }

    CKvMsg* added = nullptr;
    if (pMeas) {
        // A symbol that stays in its own measure goes into the live copy already made; backing that copy up
        // again would make a third one that keeps the source beside the symbol moved.
        CKvMeas* live = pMeas == liveOwner ? pMeas : measObjectBackup(*pMeas, 1, 1);
        added = doc.AddMsg(live ? live : pMeas, &local, 1, 0);
    } else if (m_pPage) {
        if (isNew) m_pPage = pageObjectBackup(*m_pPage);
        local.m_pParent = nullptr;
        added = m_pPage ? doc.AddMsg(m_pPage, &local, 1, 0) : nullptr;
    }
    if (!added) return 0;
    // The symbol copy does not carry the line thickness field; the template's symbol keeps its own.
    added->m_dwReserved = local.m_dwReserved;
    // Both copy states keep the source, so Alt held at BeginDrag makes a copy even when no Drag
    // step followed.
    if (source && m_nCopyState == kDragMove) seams::docDeleteMsg(doc, source, CKvCtrlTool::m_fIsAutoPos);
    return 1;
}

#include "engine/render/drag_shapes.h"

#include <algorithm>
#include <cstdlib>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/render/drag_seams.h"
#include "engine/render/draw_support.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

namespace quorbel {

namespace {

constexpr int kLockHorizontal64 = 37;  // dy/dx below 37/64 (about 30 degrees) locks horizontal
constexpr int kLockScale = 64;

// The outline mix, a pen and a brush for one ghost drawing; puts the previous ones back.
class OutlineScope {
public:
    OutlineScope(CDC& dc, const HPEN& pen, const HBRUSH& brush) : dc_(dc), pens_(&dc, pen, brush) {
        oldRop_ = dc_.SetROP2(R2_NOTXORPEN);
    }
    ~OutlineScope() { dc_.SetROP2(oldRop_); }
    OutlineScope(const OutlineScope&) = delete;
    OutlineScope& operator=(const OutlineScope&) = delete;

private:
    CDC& dc_;
    PenBrushScope pens_;
    int oldRop_ = 0;
};

struct RulePen {
    CPen pen;
    int width = 0;
    RulePen(CDC& dc, int lineWidthPoints, COLORREF colour) : width(dragPenWidth(dc, lineWidthPoints)) {
        if (width < 1) pen.CreatePen(PS_DOT, 0, colour);
        else pen.CreatePen(PS_SOLID, width, colour);
    }
};

// The line width (points) a template draws with: the prototype's.
int lineWidthOf(const CKvMsg& msg) { return static_cast<int>(msg.m_dwReserved); }

// A stored symbol's box in view coordinates: its view position and the far corner (width, height scaled
// like its y).
struct ViewBox {
    POINT pos{};
    int w = 0;
    int h = 0;
};

ViewBox viewBoxOf(CKvDoc& doc, CKvPage* page, const CKvMsg& msg) {
    ViewBox box;
    box.pos = dragViewPosition(doc, page, msg, true);
    box.w = msg.m_nX2;
    box.h = msg.m_nY2;
    if (msg.m_nParentType == ObjType::Measure)
        box.h = dragScaleY(msg.m_nY2, dragStaffPercent(dynamic_cast<CKvMeas*>(msg.m_pParent)), msg.m_wSize);
    return box;
}

// Writes the first point and the extent (end - start) of a shape into msg in the frame at the first point.
void storeShape(CKvDoc& doc, CKvPage* page, CKvMsg& msg, POINT start, POINT end, CKvMeas*& meas) {
    const DragFrame frame = dragFrameAt(doc, page, start);
    const int x = start.x - frame.origin.x;
    const int y = start.y - frame.origin.y;
    const int h = end.y - start.y;
    msg.m_nX2 = platform::wrap16(end.x - start.x);
    meas = frame.meas;
    if (frame.meas) {
        msg.m_nX = frame.meas->AbsXToMeasX(static_cast<short>(x), 0);
        msg.m_nY = platform::wrap16(dragUnscaleY(y, frame.percent, msg.m_wSize));
        msg.m_nY2 = platform::wrap16(dragUnscaleY(h, frame.percent, msg.m_wSize));
    } else {
        msg.m_nX = platform::wrap16(x);
        msg.m_nY = platform::wrap16(y);
        msg.m_nY2 = platform::wrap16(h);
    }
}

CRect cornersRect(CPoint a, CPoint b) { return CRect(a.x, a.y, b.x, b.y); }

CPoint offset(CPoint p, POINT by) { return CPoint(p.x + by.x, p.y + by.y); }

}  // namespace

int dragPenWidth(CDC& dc, int lineWidthPoints) { return MulDiv(lineWidthPoints, dc.GetDeviceCaps(LOGPIXELSY), 72); }

POINT dragLockDirection(POINT fixed, POINT mouse) {
    const int dx = std::abs(mouse.x - fixed.x);
    const int dy = std::abs(mouse.y - fixed.y);
    if (dx == 0 || dy == 0) return mouse;
    if (dy * kLockScale < dx * kLockHorizontal64) return POINT{mouse.x, fixed.y};
    if (dx * kLockScale < dy * kLockHorizontal64) return POINT{fixed.x, mouse.y};
    return POINT{mouse.x, mouse.y <= fixed.y ? fixed.y - dx : fixed.y + dx};
}

}  // namespace quorbel

using namespace quorbel;

namespace {

// Two-corner shapes: the start of a gesture (new: both corners at pt; moving: corners from the symbol).
template <typename Corners>
void initCorners(CTempMsg& t, CKvMsg& proto, CPoint pt, Corners corners) {
    if (!t.m_pOrgMsg) {
        if (t.m_pCtrlTool) {
            proto.m_dwReserved = static_cast<std::uint32_t>(seams::optionsCurrentLineWidth(*t.m_pCtrlTool));
            proto.m_clrColor = seams::optionsCurrentColour(*t.m_pCtrlTool);
        }
        t.m_clrColor = proto.m_clrColor;
        t.m_ptOrg = pt;
        t.m_ptEnd = pt;
        t.m_ptHit = pt;
        return;
    }
    proto.m_dwReserved = t.m_pOrgMsg->m_dwReserved;
    proto.m_clrColor = t.m_pOrgMsg->m_clrColor;
    t.m_clrColor = proto.m_clrColor;
    const ViewBox box = viewBoxOf(*t.m_pDoc, t.m_pPage, *t.m_pOrgMsg);
    corners(box.w, box.h);
    t.m_ptOrg = offset(t.m_ptOrg, box.pos);
    t.m_ptEnd = offset(t.m_ptEnd, box.pos);
    t.m_ptHit = pt;
}

void moveWhole(CTempMsg& t, CPoint pt) {
    const CSize step(pt.x - t.m_ptHit.x, pt.y - t.m_ptHit.y);
    t.m_ptOrg.Offset(step.cx, step.cy);
    t.m_ptEnd.Offset(step.cx, step.cy);
    t.m_ptHit = pt;
}

// A closed outline: nothing when a side is shorter than twice the pen (for a pen of width 0: when empty).
template <typename Draw>
void drawClosed(CDC* pDC, const CKvMsg& proto, COLORREF colour, CRect box, Draw draw) {
    if (!pDC) return;
    box.NormalizeRect();
    RulePen pen(*pDC, lineWidthOf(proto), colour);
    if (pen.width > 0 && (box.Width() < 2 * pen.width || box.Height() < 2 * pen.width)) return;
    if (pen.width < 1 && box.IsRectEmpty()) return;
    OutlineScope scope(*pDC, pen.pen.handle(), GetStockBrush(HOLLOW_BRUSH));
    draw(box);
}

}  // namespace

// ---- rectangle -------------------------------------------------------------------------------------------

CTempRectMsg::CTempRectMsg() { CTempRectMsg::Initialize(); }
void CTempRectMsg::Initialize() { m_nKind = MsgKind::Rectangle; }

void CTempRectMsg::InitDragingParameter(CPoint pt) {
    initCorners(*this, *this, pt, [this](int w, int h) {
        switch (CTempMsg::m_nCtrlIndex) {
        case 1:
            m_ptOrg = CPoint(w, 0);
            m_ptEnd = CPoint(0, h);
            break;
        case 3:
            m_ptOrg = CPoint(0, h);
            m_ptEnd = CPoint(w, 0);
            break;
        default:
            m_ptOrg = CPoint(0, 0);
            m_ptEnd = CPoint(w, h);
            break;
        }
    });
}

void CTempRectMsg::UpdateDragingParameter(CPoint pt) {
    if (!m_pOrgMsg) {
        m_ptEnd = pt;
        return;
    }
    switch (CTempMsg::m_nCtrlIndex) {
    case 0: m_ptOrg = pt; break;
    case 1:
    case 2:
    case 3: m_ptEnd = pt; break;
    case 4: moveWhole(*this, pt); break;
    default: break;
    }
}

void CTempRectMsg::DrawDraging(CDC* pDC) {
    drawClosed(pDC, *this, CTempMsg::m_clrColor, cornersRect(m_ptOrg, m_ptEnd),
               [pDC](const CRect& r) { pDC->Rectangle(r.left, r.top, r.right, r.bottom); });
}

void CTempRectMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    CRect box = cornersRect(m_ptOrg, m_ptEnd);
    box.NormalizeRect();
    pMsg->m_nKind = m_nKind;
    storeShape(*m_pDoc, CTempMsg::m_pPage, *pMsg, box.TopLeft(), box.BottomRight(), pMeas);
}

CTempRoundRectMsg::CTempRoundRectMsg() { CTempRoundRectMsg::Initialize(); }
void CTempRoundRectMsg::Initialize() { m_nKind = MsgKind::RoundRect; }

void CTempRoundRectMsg::DrawDraging(CDC* pDC) {
    drawClosed(pDC, *this, CTempMsg::m_clrColor, cornersRect(m_ptOrg, m_ptEnd), [pDC](const CRect& r) {
        const int corner = std::min(r.Width(), r.Height()) / 4;
        pDC->RoundRect(r.left, r.top, r.right, r.bottom, corner, corner);
    });
}

// ---- ellipse ---------------------------------------------------------------------------------------------

CTempEllipseMsg::CTempEllipseMsg() { CTempEllipseMsg::Initialize(); }
void CTempEllipseMsg::Initialize() {}

void CTempEllipseMsg::InitDragingParameter(CPoint pt) {
    m_nKind = MsgKind::Ellipse;
    initCorners(*this, *this, pt, [this](int w, int h) {
        m_ptOrg = CPoint(0, 0);
        m_ptEnd = CPoint(w, h);
    });
}

void CTempEllipseMsg::UpdateDragingParameter(CPoint pt) {
    if (!m_pOrgMsg) {
        m_ptEnd = pt;
        return;
    }
    switch (CTempMsg::m_nCtrlIndex) {
    case 0: m_ptOrg.y = pt.y; break;
    case 1: m_ptOrg.x = pt.x; break;
    case 2: m_ptEnd.y = pt.y; break;
    case 3: m_ptEnd.x = pt.x; break;
    case 4: moveWhole(*this, pt); break;
    default: break;
    }
}

void CTempEllipseMsg::DrawDraging(CDC* pDC) {
    drawClosed(pDC, *this, CTempMsg::m_clrColor, cornersRect(m_ptOrg, m_ptEnd),
               [pDC](const CRect& r) { pDC->Ellipse(r.left, r.top, r.right, r.bottom); });
}

void CTempEllipseMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    CPoint first = m_ptOrg;
    CPoint second = m_ptEnd;
    if (first.x > second.x) std::swap(first, second);
    pMsg->m_nKind = MsgKind::Ellipse;
    storeShape(*m_pDoc, CTempMsg::m_pPage, *pMsg, first, second, pMeas);
}

// ---- line ------------------------------------------------------------------------------------------------

CTempLineMsg::CTempLineMsg() { CTempLineMsg::Initialize(); }
void CTempLineMsg::Initialize() {}

void CTempLineMsg::InitDragingParameter(CPoint pt) {
    m_nKind = MsgKind::Line;
    initCorners(*this, *this, pt, [this](int w, int h) {
        m_ptOrg = CPoint(0, 0);
        m_ptEnd = CPoint(w, h);
    });
}

void CTempLineMsg::UpdateDragingParameter(CPoint pt) {
    const bool lock = dragKeyDown(kVirtualKeyShift);
    if (!m_pOrgMsg) {
        m_ptEnd = lock ? CPoint(dragLockDirection(m_ptOrg, pt)) : pt;
        return;
    }
    switch (CTempMsg::m_nCtrlIndex) {
    case 0: m_ptOrg = lock ? CPoint(dragLockDirection(m_ptEnd, pt)) : pt; break;
    case 2: moveWhole(*this, pt); break;
    default: m_ptEnd = lock ? CPoint(dragLockDirection(m_ptOrg, pt)) : pt; break;
    }
}

void CTempLineMsg::DrawDraging(CDC* pDC) {
    if (!pDC) return;
    RulePen pen(*pDC, lineWidthOf(*this), CTempMsg::m_clrColor);
    if (pen.width <= 1) {
        OutlineScope scope(*pDC, pen.pen.handle(), GetStockBrush(HOLLOW_BRUSH));
        pDC->MoveTo(m_ptOrg.x, m_ptOrg.y);
        pDC->LineTo(m_ptEnd.x, m_ptEnd.y);
        return;
    }
    // A wide line is a band of the pen's thickness across its main direction, filled without an outline
    // so that no pixel is inverted twice.
    const int half = pen.width / 2;
    const int rest = pen.width - half;
    const bool steep = std::abs(m_ptEnd.y - m_ptOrg.y) >= std::abs(m_ptEnd.x - m_ptOrg.x);
    POINT band[4];
    if (steep) {
        band[0] = POINT{m_ptOrg.x - half, m_ptOrg.y};
        band[1] = POINT{m_ptOrg.x + rest, m_ptOrg.y};
        band[2] = POINT{m_ptEnd.x + rest, m_ptEnd.y};
        band[3] = POINT{m_ptEnd.x - half, m_ptEnd.y};
    } else {
        band[0] = POINT{m_ptOrg.x, m_ptOrg.y - half};
        band[1] = POINT{m_ptOrg.x, m_ptOrg.y + rest};
        band[2] = POINT{m_ptEnd.x, m_ptEnd.y + rest};
        band[3] = POINT{m_ptEnd.x, m_ptEnd.y - half};
    }
    CBrush fill;
    fill.CreateSolidBrush(CTempMsg::m_clrColor);
    OutlineScope scope(*pDC, GetStockPen(NULL_PEN), fill.handle());
    pDC->Polygon(band, 4);
}

void CTempLineMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    CPoint start = m_ptOrg;
    CPoint end = m_ptEnd;
    if (start.x > end.x) std::swap(start, end);
    pMsg->m_nKind = MsgKind::Line;
    storeShape(*m_pDoc, CTempMsg::m_pPage, *pMsg, start, end, pMeas);
}

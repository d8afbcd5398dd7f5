/*
 * Turns mouse gestures into drawn shapes, lines and slurs, both for new symbols and for stored
 * ones being reshaped. InitDragingParameter sets the view points from the mouse, or from m_pOrgMsg
 * when a symbol is being edited; UpdateDragingParameter moves the points that belong to the handle
 * m_nCtrlIndex; DrawDraging outlines them. MakeMsg finally converts the points into the
 * coordinates of the measure or page at the shape's first point. The outline is drawn with an
 * inverting mix, so drawing again with unchanged points removes it; points may only change between
 * the two drawings of a step.
 */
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
    // The caller's pen and brush must outlive this object, which is why users declare them first.
    // They are selected by pens_ in the initialiser list.
    OutlineScope(CDC& dc, const HPEN& pen, const HBRUSH& brush) : dc_(dc), pens_(&dc, pen, brush) {
        // With R2_NOTXORPEN a second identical drawing restores the pixels of the first.
        oldRop_ = dc_.SetROP2(R2_NOTXORPEN);
    }
    // The mix is restored first; pens_ then puts back pen and brush as it is destroyed.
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
        // A width that rounds to 0 pixels gets a dotted hairline. GDI draws dotted pens only at
        // widths up to 1, so wider ones are solid.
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
    // Widths are used as stored at both levels; only the height of a measure's symbol follows the
    // staff percent and the symbol's size. storeShape undoes the same scaling.
    box.w = msg.m_nX2;
    box.h = msg.m_nY2;
    if (msg.m_nParentType == ObjType::Measure)
        box.h = dragScaleY(msg.m_nY2, dragStaffPercent(dynamic_cast<CKvMeas*>(msg.m_pParent)), msg.m_wSize);
    return box;
}

// Writes the first point and the extent (end - start) of a shape into msg in the frame at the first point.
void storeShape(CKvDoc& doc, CKvPage* page, CKvMsg& msg, POINT start, POINT end, CKvMeas*& meas) {
    // The first point alone chooses the frame, so a shape that runs on into another measure
    // belongs to the one where it starts.
    const DragFrame frame = dragFrameAt(doc, page, start);
    const int x = start.x - frame.origin.x;
    const int y = start.y - frame.origin.y;
    const int h = end.y - start.y;
    // Signed, so a shape running leftwards keeps a negative width unless the caller ordered its
    // points.
    msg.m_nX2 = platform::wrap16(end.x - start.x);
    meas = frame.meas;
    if (frame.meas) {
        msg.m_nX = frame.meas->AbsXToMeasX(static_cast<short>(x), 0);
        // msg.m_wSize is read here and must already be set on the target symbol, or the stored
        // heights will not match the view.
        msg.m_nY = platform::wrap16(dragUnscaleY(y, frame.percent, msg.m_wSize));
        msg.m_nY2 = platform::wrap16(dragUnscaleY(h, frame.percent, msg.m_wSize));
    } else {
        // On the page itself nothing is scaled, and the caller receives a null measure.
        msg.m_nX = platform::wrap16(x);
        msg.m_nY = platform::wrap16(y);
        msg.m_nY2 = platform::wrap16(h);
    }
}

// Corners are taken as given and may be reversed; users normalise before relying on width or
// height.
CRect cornersRect(CPoint a, CPoint b) { return CRect(a.x, a.y, b.x, b.y); }

CPoint offset(CPoint p, POINT by) { return CPoint(p.x + by.x, p.y + by.y); }

}  // namespace

// One point at 96 dpi is 1 pixel, two points 3, and 0 stays 0, which RulePen turns into the dotted
// hairline.
int dragPenWidth(CDC& dc, int lineWidthPoints) { return MulDiv(lineWidthPoints, dc.GetDeviceCaps(LOGPIXELSY), 72); }

// Snaps the line from the fixed end to the mouse to horizontal, vertical or 45 degrees. From (0,
// 0), a mouse at (100, 20) gives (100, 0) because 20 * 64 is below 100 * 37, one at (20, 100)
// gives (0, 100), and one at (100, 80) gives (100, 100).
POINT dragLockDirection(POINT fixed, POINT mouse) {
    const int dx = std::abs(mouse.x - fixed.x);
    const int dy = std::abs(mouse.y - fixed.y);
    // The mouse is already on an axis, or on the fixed point itself.
    if (dx == 0 || dy == 0) return mouse;
    if (dy * kLockScale < dx * kLockHorizontal64) return POINT{mouse.x, fixed.y};
    if (dx * kLockScale < dy * kLockHorizontal64) return POINT{fixed.x, mouse.y};
    // The diagonal keeps the mouse's x and takes its height from dx, upwards or downwards as the
    // mouse lies.
    return POINT{mouse.x, mouse.y <= fixed.y ? fixed.y - dx : fixed.y + dx};
}

}  // namespace quorbel

using namespace quorbel;

namespace {

// Two-corner shapes: the start of a gesture (new: both corners at pt; moving: corners from the symbol).
template <typename Corners>
void initCorners(CTempMsg& t, CKvMsg& proto, CPoint pt, Corners corners) {
    // No original symbol means a new one: its attributes come from the options, or stay as the
    // prototype has them when there is no tool.
    if (!t.m_pOrgMsg) {
        if (t.m_pCtrlTool) {
            proto.m_dwReserved = static_cast<std::uint32_t>(seams::optionsCurrentLineWidth(*t.m_pCtrlTool));
            proto.m_clrColor = seams::optionsCurrentColour(*t.m_pCtrlTool);
        }
        // The drawing methods read the template's own colour, not the prototype's, so it has to be
        // copied.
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
    // The callback sets m_ptOrg and m_ptEnd relative to the symbol's position; the two lines after
    // it move them into the view. It works on the same object as t.
    corners(box.w, box.h);
    t.m_ptOrg = offset(t.m_ptOrg, box.pos);
    t.m_ptEnd = offset(t.m_ptEnd, box.pos);
    // The grab point from which moveWhole measures its first step.
    t.m_ptHit = pt;
}

// Moves by the distance since the last call and then takes pt as the new reference. Leaving out
// that last assignment would add the whole distance again on each call.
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
    // The size tests below need ordered corners, and a drag up or to the left delivers them
    // reversed.
    box.NormalizeRect();
    RulePen pen(*pDC, lineWidthOf(proto), colour);
    // A pen 3 wide needs sides of at least 6; below that the opposite edges would run into each
    // other.
    if (pen.width > 0 && (box.Width() < 2 * pen.width || box.Height() < 2 * pen.width)) return;
    if (pen.width < 1 && box.IsRectEmpty()) return;
    // Declared after the pen, so it is deselected before the pen is destroyed. The hollow brush
    // leaves the inside of the shape untouched.
    OutlineScope scope(*pDC, pen.pen.handle(), GetStockBrush(HOLLOW_BRUSH));
    draw(box);
}

}  // namespace

// ---- rectangle -------------------------------------------------------------------------------------------

CTempRectMsg::CTempRectMsg() { CTempRectMsg::Initialize(); }
void CTempRectMsg::Initialize() { m_nKind = MsgKind::Rectangle; }

// Arranges the corners so that for handles 1 to 3 the grabbed one is m_ptEnd and the opposite one
// m_ptOrg. For a box of positive size the handles run top left (0), bottom left (1), bottom right
// (2), top right (3): handle 1 of a 60 by 40 box gets m_ptOrg (60, 0) and m_ptEnd (0, 40).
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

// Handle 0 is the one corner held in m_ptOrg; the arrangement made at the start lets the other
// three share a line.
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
    // Normalising makes the top left corner the first point, so the stored width and height are
    // never negative before they are cut to 16 bits.
    CRect box = cornersRect(m_ptOrg, m_ptEnd);
    box.NormalizeRect();
    // The kind is read from the member, so it is whatever Initialize last set.
    pMsg->m_nKind = m_nKind;
    storeShape(*m_pDoc, CTempMsg::m_pPage, *pMsg, box.TopLeft(), box.BottomRight(), pMeas);
}

CTempRoundRectMsg::CTempRoundRectMsg() { CTempRoundRectMsg::Initialize(); }
void CTempRoundRectMsg::Initialize() { m_nKind = MsgKind::RoundRect; }

void CTempRoundRectMsg::DrawDraging(CDC* pDC) {
    drawClosed(pDC, *this, CTempMsg::m_clrColor, cornersRect(m_ptOrg, m_ptEnd), [pDC](const CRect& r) {
        // A quarter of the shorter side: a box of 80 by 40 is rounded with 10.
        const int corner = std::min(r.Width(), r.Height()) / 4;
        pDC->RoundRect(r.left, r.top, r.right, r.bottom, corner, corner);
    });
}

// ---- ellipse ---------------------------------------------------------------------------------------------

CTempEllipseMsg::CTempEllipseMsg() { CTempEllipseMsg::Initialize(); }
// Does nothing on purpose of order: the kind is first set by InitDragingParameter, so a gesture
// must start there.
void CTempEllipseMsg::Initialize() {}

void CTempEllipseMsg::InitDragingParameter(CPoint pt) {
    m_nKind = MsgKind::Ellipse;
    initCorners(*this, *this, pt, [this](int w, int h) {
        m_ptOrg = CPoint(0, 0);
        m_ptEnd = CPoint(w, h);
    });
}

// Handles 0 to 3 sit on the sides and move one coordinate each: top, left, bottom and right for an
// ellipse stored with positive extent. Handle 4 moves the whole.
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
    // Orders by x only, exchanging whole points. Corners (50, 10) and (20, 40) are stored from
    // (20, 40) with width 30 and height -30.
    if (first.x > second.x) std::swap(first, second);
    pMsg->m_nKind = MsgKind::Ellipse;
    storeShape(*m_pDoc, CTempMsg::m_pPage, *pMsg, first, second, pMeas);
}

// ---- line ------------------------------------------------------------------------------------------------

CTempLineMsg::CTempLineMsg() { CTempLineMsg::Initialize(); }
void CTempLineMsg::Initialize() {}

void CTempLineMsg::InitDragingParameter(CPoint pt) {
    // The kind is set here and not by the constructor, whose Initialize is empty.
    m_nKind = MsgKind::Line;
    initCorners(*this, *this, pt, [this](int w, int h) {
        m_ptOrg = CPoint(0, 0);
        m_ptEnd = CPoint(w, h);
    });
}

void CTempLineMsg::UpdateDragingParameter(CPoint pt) {
    // Shift is read on each update, so the lock can be switched during the drag. The end that is
    // not being dragged serves as the fixed point.
    const bool lock = dragKeyDown(kVirtualKeyShift);
    if (!m_pOrgMsg) {
        m_ptEnd = lock ? CPoint(dragLockDirection(m_ptOrg, pt)) : pt;
        return;
    }
    // Handle 0 drags the start, 2 the whole line, and any other the end.
    switch (CTempMsg::m_nCtrlIndex) {
    case 0: m_ptOrg = lock ? CPoint(dragLockDirection(m_ptEnd, pt)) : pt; break;
    case 2: moveWhole(*this, pt); break;
    default: m_ptEnd = lock ? CPoint(dragLockDirection(m_ptOrg, pt)) : pt; break;
    }
}

void CTempLineMsg::DrawDraging(CDC* pDC) {
    if (!pDC) return;
    RulePen pen(*pDC, lineWidthOf(*this), CTempMsg::m_clrColor);
    // A pen of at most one pixel can draw the line directly.
    if (pen.width <= 1) {
        OutlineScope scope(*pDC, pen.pen.handle(), GetStockBrush(HOLLOW_BRUSH));
        pDC->MoveTo(m_ptOrg.x, m_ptOrg.y);
        pDC->LineTo(m_ptEnd.x, m_ptEnd.y);
        return;
    }
    // A wide line is a band of the pen's thickness across its main direction, filled without an outline
    // so that no pixel is inverted twice.
    const int half = pen.width / 2;
    // Takes the odd pixel: a pen 5 wide puts 2 on one side and 3 on the other.
    const int rest = pen.width - half;
    // A line of exactly 45 degrees counts as steep and is widened horizontally.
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
    // Declared before the scope that selects it, so that it is destroyed after it.
    CBrush fill;
    fill.CreateSolidBrush(CTempMsg::m_clrColor);
    OutlineScope scope(*pDC, GetStockPen(NULL_PEN), fill.handle());
    pDC->Polygon(band, 4);
}

void CTempLineMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    CPoint start = m_ptOrg;
    CPoint end = m_ptEnd;
    // The left end becomes the start and chooses the frame; the height keeps its sign, so a rising
    // line stores a negative one.
    if (start.x > end.x) std::swap(start, end);
    pMsg->m_nKind = MsgKind::Line;
    storeShape(*m_pDoc, CTempMsg::m_pPage, *pMsg, start, end, pMeas);
}

// ---- shapes with three points ----------------------------------------------------------------------------

namespace {

// A stored vertical value as the view shows it (measure-level: at the staff's size, bySize also at the
// symbol's size), and back.
int shownY(const CKvMsg& msg, int v, bool bySize) {
    // Page-level values are shown as they are stored.
    if (msg.m_nParentType != ObjType::Measure) return v;
    const int p = dragStaffPercent(dynamic_cast<CKvMeas*>(msg.m_pParent));
    // Without bySize only the staff percent counts: 100 on a 75% staff shows as 75.
    return bySize ? dragScaleY(v, p, msg.m_wSize) : MulDiv(v, p, 100);
}
// The reverse of shownY: on a 50% staff a view height of 10 is stored as 20. Without bySize the
// size argument is ignored, and callers pass 16. The flag must agree with the one used when the
// symbol is read back, or it would change size with each edit.
std::int16_t storedY(const DragFrame& frame, int v, int size, bool bySize) {
    if (!frame.meas) return platform::wrap16(v);
    return platform::wrap16(bySize ? dragUnscaleY(v, frame.percent, size) : MulDiv(v, 100, frame.percent));
}
// The frame's origin is taken off first; inside a measure the remainder goes through the measure's
// own conversion.
std::int16_t storedX(const DragFrame& frame, int viewX) {
    const int x = viewX - frame.origin.x;
    return frame.meas ? frame.meas->AbsXToMeasX(static_cast<short>(x), 0) : platform::wrap16(x);
}

// Line width and colour of a new symbol from the options, of a moved one from the symbol.
void takeAttributes(CTempMsg& t, CKvMsg& proto) {
    // With neither an original nor a tool the prototype's attributes stay, and its colour is still
    // copied to the template below.
    if (t.m_pOrgMsg) {
        proto.m_dwReserved = t.m_pOrgMsg->m_dwReserved;
        proto.m_clrColor = t.m_pOrgMsg->m_clrColor;
    } else if (t.m_pCtrlTool) {
        proto.m_dwReserved = static_cast<std::uint32_t>(seams::optionsCurrentLineWidth(*t.m_pCtrlTool));
        proto.m_clrColor = seams::optionsCurrentColour(*t.m_pCtrlTool);
    }
    t.m_clrColor = proto.m_clrColor;
}

void drawPolyline(CDC* pDC, int lineWidthPoints, COLORREF colour, const POINT* points, int count) {
    if (!pDC) return;
    // Takes the width in points: callers passing 0 get the dotted hairline, those passing 1 a
    // solid pen of one pixel at 96 dpi.
    RulePen pen(*pDC, lineWidthPoints, colour);
    OutlineScope scope(*pDC, pen.pen.handle(), GetStockBrush(HOLLOW_BRUSH));
    pDC->Polyline(points, count);
}

// Moves the three points of a shape with the pointer since the last grab.
void moveWhole(CPoint& org, CPoint& end, CPoint& hit, CPoint& grab, CPoint pt) {
    // Unlike the two-corner version this one cannot use m_ptHit as the last pointer position,
    // because here it is a point of the shape; grab has that role.
    const int dx = pt.x - grab.x;
    const int dy = pt.y - grab.y;
    org.Offset(dx, dy);
    end.Offset(dx, dy);
    hit.Offset(dx, dy);
    grab = pt;
}

int staffSpace(const CTempMsg& t) { return t.m_pDoc ? t.m_pDoc->m_nLineSpace : 0; }

}  // namespace

// ---- hairpin ---------------------------------------------------------------------------------------------

CTempDeCreMsg::CTempDeCreMsg() { CTempDeCreMsg::Initialize(); }
void CTempDeCreMsg::Initialize() {}

// Unpacks a stored hairpin into its apex m_ptOrg and the two leg ends m_ptEnd and m_ptHit.
void CTempDeCreMsg::InitDragingParameter(CPoint pt) {
    m_nKind = MsgKind::Hairpin;
    takeAttributes(*this, *this);
    m_ptGrab = pt;
    if (!m_pOrgMsg) {
        m_ptOrg = m_ptEnd = m_ptHit = pt;
        return;
    }
    const CKvMsg& src = *m_pOrgMsg;
    const POINT pos = dragViewPosition(*m_pDoc, CTempMsg::m_pPage, src, true);
    // Read as signed: the horizontal way from apex to open end, negative when the open end is on
    // the left.
    const int open = static_cast<std::int16_t>(src.m_wValue);
    // The stored x is the left edge. With position 100 and an opening of -40 the apex is at 140
    // and both legs end at 100.
    const int apexX = open < 0 ? pos.x - open : pos.x;
    m_ptOrg = CPoint(apexX, pos.y);
    // m_dwLinkID carries this leg's signed height and m_nY2 the other's, both measured from the
    // apex.
    m_ptEnd = CPoint(apexX + open, pos.y + shownY(src, static_cast<std::int32_t>(src.m_dwLinkID), true));
    m_ptHit = CPoint(apexX + open, pos.y + shownY(src, src.m_nY2, true));
}

void CTempDeCreMsg::UpdateDragingParameter(CPoint pt) {
    // A new hairpin behaves as if its first leg were being dragged.
    const int handle = m_pOrgMsg ? CTempMsg::m_nCtrlIndex : 1;
    switch (handle) {
    case 0: m_ptOrg = pt; break;
    case 1:
        m_ptEnd = pt;
        // The other leg is mirrored about the apex: with the apex at y 50 and the mouse at 60 it
        // ends at 40. This also evens out a stored hairpin whose legs were unequal.
        m_ptHit = CPoint(pt.x, 2 * m_ptOrg.y - pt.y);
        break;
    case 2:
        m_ptHit = pt;
        m_ptEnd = CPoint(pt.x, 2 * m_ptOrg.y - pt.y);
        break;
    case 3: moveWhole(m_ptOrg, m_ptEnd, m_ptHit, m_ptGrab, pt); break;
    default: break;
    }
}

void CTempDeCreMsg::DrawDraging(CDC* pDC) {
    // The apex stands between the leg ends, so one polyline forms the open wedge.
    const POINT legs[3] = {m_ptEnd, m_ptOrg, m_ptHit};
    drawPolyline(pDC, 1, CTempMsg::m_clrColor, legs, 3);
}

// Compat: a gesture without horizontal extent leaves the symbol as it stands (a new one stays of kind 0,
// which EndDrag refuses).
void CTempDeCreMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc || m_ptOrg.x == m_ptEnd.x) return;
    CPoint first = m_ptEnd;
    CPoint second = m_ptHit;
    // From here first is the upper leg end and second the lower, whichever of them was dragged.
    if (first.y > second.y) std::swap(first, second);
    // The leftmost point picks the frame: the apex, or the upper leg end when the wedge opens to
    // the left.
    const CPoint left = m_ptOrg.x <= first.x ? m_ptOrg : first;
    const DragFrame frame = dragFrameAt(*m_pDoc, CTempMsg::m_pPage, left);
    pMsg->m_nKind = MsgKind::Hairpin;
    pMsg->m_nX = storedX(frame, std::min(m_ptOrg.x, first.x));
    // Heights are counted from the apex and x from the left edge, as InitDragingParameter expects.
    // An apex at (140, 50) with legs ending at (100, 40) and (100, 60), unscaled, stores m_wValue
    // -40, m_dwLinkID -10 and m_nY2 10.
    pMsg->m_nY = storedY(frame, m_ptOrg.y - frame.origin.y, pMsg->m_wSize, true);
    pMsg->m_nX2 = 0;
    pMsg->m_nY2 = storedY(frame, second.y - m_ptOrg.y, pMsg->m_wSize, true);
    pMsg->m_wType = 1;
    pMsg->m_wValue = static_cast<std::uint16_t>(platform::wrap16(first.x - m_ptOrg.x));
    // Widened through a signed type so that a negative height survives the unsigned field and
    // reads back unchanged.
    pMsg->m_dwLinkID = static_cast<std::uint32_t>(static_cast<std::int32_t>(storedY(frame, first.y - m_ptOrg.y, pMsg->m_wSize, true)));
    pMeas = frame.meas;
}

// ---- bracket with hooks ----------------------------------------------------------------------------------

CTempInversNMsg::CTempInversNMsg() { CTempInversNMsg::Initialize(); }
void CTempInversNMsg::Initialize() { m_nKind = MsgKind::ShapeN; }

void CTempInversNMsg::InitDragingParameter(CPoint pt) {
    takeAttributes(*this, *this);
    m_ptHit = pt;
    if (!m_pOrgMsg) {
        m_ptOrg = m_ptEnd = pt;
        return;
    }
    const ViewBox box = viewBoxOf(*m_pDoc, CTempMsg::m_pPage, *m_pOrgMsg);
    m_ptOrg = box.pos;
    m_ptEnd = CPoint(box.pos.x + box.w, box.pos.y + box.h);
}

void CTempInversNMsg::UpdateDragingParameter(CPoint pt) {
    // While a new bracket is drawn the mouse holds its end, as with handle 1.
    const int handle = m_pOrgMsg ? CTempMsg::m_nCtrlIndex : 1;
    switch (handle) {
    case 0: m_ptOrg = pt; break;
    case 1: m_ptEnd = pt; break;
    case 2: moveWhole(*this, pt); break;
    default: break;
    }
}

void CTempInversNMsg::DrawDraging(CDC* pDC) {
    // A bracket without extent would show its two hooks alone.
    if (m_ptOrg == m_ptEnd) return;
    const int s = staffSpace(*this);
    // The hook at the start points up and the one at the end down, each one staff space long.
    const POINT path[4] = {{m_ptOrg.x, m_ptOrg.y - s}, m_ptOrg, m_ptEnd, {m_ptEnd.x, m_ptEnd.y + s}};
    drawPolyline(pDC, 1, CTempMsg::m_clrColor, path, 4);
}

void CTempInversNMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    pMsg->m_nKind = m_nKind;
    // The points are deliberately not ordered: the two hooks differ, so exchanging the ends would
    // turn the shape round. The width may therefore be negative.
    storeShape(*m_pDoc, CTempMsg::m_pPage, *pMsg, m_ptOrg, m_ptEnd, pMeas);
}

// ---- trill line ------------------------------------------------------------------------------------------

CTempTrillsMsg::CTempTrillsMsg() { CTempTrillsMsg::Initialize(); }
void CTempTrillsMsg::Initialize() { m_nKind = MsgKind::TrillLine; }

void CTempTrillsMsg::InitDragingParameter(CPoint pt) {
    takeAttributes(*this, *this);
    m_ptHit = pt;
    if (!m_pOrgMsg) {
        m_ptOrg = m_ptEnd = pt;
        return;
    }
    const POINT pos = dragViewPosition(*m_pDoc, CTempMsg::m_pPage, *m_pOrgMsg, false);
    m_ptOrg = pos;
    // The line is level, so only its width is read from the symbol.
    m_ptEnd = CPoint(pos.x + m_pOrgMsg->m_nX2, pos.y);
}

void CTempTrillsMsg::UpdateDragingParameter(CPoint pt) {
    // A new line uses -1: its end follows the mouse in x alone, and its height stays where the
    // button went down.
    const int handle = m_pOrgMsg ? CTempMsg::m_nCtrlIndex : -1;
    switch (handle) {
    case -1: m_ptEnd.x = std::max<int>(pt.x, m_ptOrg.x); break;
    case 0:
        // Neither end can pass the other: with the end at 200 and the mouse at 230 the start stops
        // at 200. Both ends take the mouse's height, which keeps the line level.
        m_ptOrg = CPoint(std::min<int>(pt.x, m_ptEnd.x), pt.y);
        m_ptEnd.y = pt.y;
        break;
    case 1:
        m_ptEnd = CPoint(std::max<int>(pt.x, m_ptOrg.x), pt.y);
        m_ptOrg.y = pt.y;
        break;
    case 2: moveWhole(*this, pt); break;
    default: break;
    }
}

void CTempTrillsMsg::DrawDraging(CDC* pDC) {
    const POINT line[2] = {m_ptOrg, m_ptEnd};
    drawPolyline(pDC, 0, CTempMsg::m_clrColor, line, 2);
}

void CTempTrillsMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    CPoint start = m_ptOrg;
    CPoint end = m_ptEnd;
    if (start.x > end.x) std::swap(start, end);
    const DragFrame frame = dragFrameAt(*m_pDoc, CTempMsg::m_pPage, start);
    pMsg->m_nKind = MsgKind::TrillLine;
    pMsg->m_nX = storedX(frame, start.x);
    // Stored without the symbol's size, so the size argument of 16 has no effect.
    pMsg->m_nY = storedY(frame, start.y - frame.origin.y, 16, false);
    pMsg->m_nX2 = platform::wrap16(end.x - start.x);
    pMsg->m_nY2 = 0;
    pMsg->m_wType = 0;
    pMsg->m_dwLinkID = m_dwLinkID;
    pMeas = frame.meas;
}

// ---- rolled-chord line -----------------------------------------------------------------------------------

CTempRollChordMsg::CTempRollChordMsg() { CTempRollChordMsg::Initialize(); }
void CTempRollChordMsg::Initialize() {}

void CTempRollChordMsg::InitDragingParameter(CPoint pt) {
    m_nKind = MsgKind::RolledChord;
    takeAttributes(*this, *this);
    m_ptHit = pt;
    if (!m_pOrgMsg) {
        m_ptOrg = m_ptEnd = pt;
        return;
    }
    // A moved symbol brings its own style; a new one uses the style the template already holds.
    // UpdateDragingParameter and MakeMsg both depend on it.
    m_wStyle = m_pOrgMsg->m_wStyle;
    const ViewBox box = viewBoxOf(*m_pDoc, CTempMsg::m_pPage, *m_pOrgMsg);
    m_ptOrg = box.pos;
    m_ptEnd = CPoint(box.pos.x + box.w, box.pos.y + box.h);
}

void CTempRollChordMsg::UpdateDragingParameter(CPoint pt) {
    // Only handle 0 of an existing symbol moves the whole; another handle, or a new symbol, drags
    // the end.
    if (m_pOrgMsg && CTempMsg::m_nCtrlIndex == 0) {
        moveWhole(*this, pt);
        return;
    }
    m_ptEnd = pt;
    // Style 1 is kept vertical. In the other styles the end may not go left of the start.
    if (m_wStyle == 1) m_ptEnd.x = m_ptOrg.x;
    else m_ptEnd.x = std::max<int>(m_ptEnd.x, m_ptOrg.x);
}

void CTempRollChordMsg::DrawDraging(CDC* pDC) {
    const POINT line[2] = {m_ptOrg, m_ptEnd};
    drawPolyline(pDC, 0, CTempMsg::m_clrColor, line, 2);
}

// Stores the dragged line, or for a gesture of zero height fits the line to the note under the
// pointer. Where neither is possible it returns with pMsg unchanged.
void CTempRollChordMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    CKvDoc& doc = *m_pDoc;
    CPoint start = m_ptOrg;
    CPoint end = m_ptEnd;
    if (m_wStyle == 1) {
        end.x = start.x;
        // Puts the upper end first, so a style 1 line is stored with a height of zero or more.
        if (start.y > end.y) std::swap(start, end);
    }
    const POINT origin = dragPageOrigin(doc, CTempMsg::m_pPage);
    if (start.y == end.y) {
        // Styles 2 and 3 are not fitted to a note and need a real height.
        if (m_wStyle == 2 || m_wStyle == 3) return;
        const std::uint8_t voice = m_pCtrlTool ? static_cast<std::uint8_t>(m_pCtrlTool->currentVoice_) : 0;
        // The search takes page coordinates, hence the origin is subtracted, and looks in the
        // current voice, or voice 0 without a tool.
        CKvMsg* note = doc.GetPointedNoteMsg(POINT{start.x - origin.x, start.y - origin.y}, voice);
        if (note) {
            int top = note->m_nY;
            int bottom = note->m_nY;
            // In a chord the highest and lowest note set the span; a single note leaves top and
            // bottom equal.
            if (auto* chord = dynamic_cast<CKvMsg*>(note->m_pParent); chord && chord->m_nKind == MsgKind::Chord) {
                for (short i = 0; i < chord->GetMsgNum(); ++i) {
                    const CKvMsg* member = chord->GetMsg(i);
                    if (!member || member->m_nKind != MsgKind::Note) continue;
                    top = std::min<int>(top, member->m_nY);
                    bottom = std::max<int>(bottom, member->m_nY);
                }
            }
            const int s = staffSpace(*this);
            // Measured from the clicked height, so the clicked note's own y is taken out. With a
            // staff space of 8, a clicked note at 20 and a chord from 10 to 30, the start moves up
            // 14 and the end down 18: half a space beyond the top note and a whole one beyond the
            // lowest.
            start.y += top - s / 2 - note->m_nY;
            end.y += s - note->m_nY + bottom;
            // One and a half staff spaces to the left, clear of the clicked position.
            start.x -= 3 * s / 2;
            end.x -= 3 * s / 2;
        } else if (m_wStyle == 1) {
            // Style 1 without height and without a note has nothing to show. A style that is not
            // 1, 2 or 3 goes on and is stored as dragged.
            return;
        }
    }
    const DragFrame frame = dragFrameAt(doc, CTempMsg::m_pPage, start);
    // Size is in sixteenths, and 0 counts as full size.
    const int z = pMsg->m_wSize ? pMsg->m_wSize : 16;
    pMsg->m_nKind = MsgKind::RolledChord;
    pMsg->m_nX = storedX(frame, start.x);
    // The symbol's size is undone here and the staff percent inside storedY: an offset of 30 at
    // size 8 becomes 60, and 120 on a 50% staff.
    pMsg->m_nY = storedY(frame, (start.y - frame.origin.y) * 16 / z, 16, false);
    pMsg->m_nX2 = platform::wrap16(end.x - start.x);
    pMsg->m_nY2 = storedY(frame, (end.y - start.y) * 16 / z, 16, false);
    pMsg->m_wStyle = m_wStyle;
    pMeas = frame.meas;
}

// ---- page slur -------------------------------------------------------------------------------------------

namespace quorbel {
// Orders the ends by x and keeps them apart, from each other and the end from the top. Ends at 50
// and 80 with the top at 80 move the end to 81; two ends at 50 with the top at 51 give an end of
// 49. Only x is adjusted, never the heights.
void dragPageSlurEnds(POINT& start, POINT& end, POINT top) {
    if (start.x > end.x) std::swap(start, end);
    if (start.x == end.x) end.x = top.x <= end.x ? start.x + 1 : start.x - 1;
    if (top.x == end.x) end.x = start.x < end.x ? top.x + 1 : top.x - 1;
}
}  // namespace quorbel

namespace {

constexpr int kSlurTopRise = 10;  // a new slur's top point stands this far above its higher end

// The quarter of the ellipse centred at centre that joins a and b (a straight segment when they share x
// or y).
void quarterArc(CDC& dc, POINT a, POINT b, POINT centre) {
    const int rx = std::abs(a.x - b.x);
    const int ry = std::abs(a.y - b.y);
    // A radius of zero has no ellipse to cut a quarter from.
    if (rx == 0 || ry == 0) {
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
        return;
    }
    // Arc runs counter-clockwise on the screen: start from whichever end makes that the short way round.
    const long long cross = static_cast<long long>(a.x - centre.x) * -(b.y - centre.y) -
                            static_cast<long long>(-(a.y - centre.y)) * (b.x - centre.x);
    // For a = (0, 10), b = (10, 0) and centre (10, 10) the product is -100, so the arc runs from b
    // at the top to a at the left, which is the quarter and not the other three.
    const POINT from = cross > 0 ? a : b;
    const POINT to = cross > 0 ? b : a;
    // Arc wants the box of the full ellipse; the two points only say where to cut it.
    dc.Arc(centre.x - rx, centre.y - ry, centre.x + rx, centre.y + ry, from.x, from.y, to.x, to.y);
}

}  // namespace

CTempPageSlurMsg::CTempPageSlurMsg() { CTempPageSlurMsg::Initialize(); }
void CTempPageSlurMsg::Initialize() { m_nKind = MsgKind::FreeSlur; }

void CTempPageSlurMsg::InitDragingParameter(CPoint pt) {
    takeAttributes(*this, *this);
    m_ptGrab = pt;
    if (!m_pOrgMsg) {
        // The slur keeps its line width in m_wType, and MakeMsg copies it from there.
        if (m_pCtrlTool) m_wType = static_cast<std::uint16_t>(seams::optionsCurrentLineWidth(*m_pCtrlTool));
        m_ptOrg = m_ptEnd = pt;
        m_ptHit = CPoint(pt.x, pt.y - kSlurTopRise);
        return;
    }
    const CKvMsg& src = *m_pOrgMsg;
    m_wType = src.m_wType;
    const POINT pos = dragViewPosition(*m_pDoc, CTempMsg::m_pPage, src, false);
    m_ptOrg = pos;
    m_ptEnd = CPoint(pos.x + src.m_nX2, pos.y + shownY(src, src.m_nY2, false));
    // The top point is stored as signed offsets from the start: m_wValue across and m_dwLinkID for
    // the height.
    m_ptHit = CPoint(pos.x + static_cast<std::int16_t>(src.m_wValue),
                     pos.y + shownY(src, static_cast<std::int32_t>(src.m_dwLinkID), false));
}

void CTempPageSlurMsg::UpdateDragingParameter(CPoint pt) {
    if (!m_pOrgMsg) {
        m_ptEnd = pt;
        // A new slur is reshaped with each move: ends at (100, 50) and (200, 70) put the top at
        // (150, 40). An existing one keeps its top until a handle moves it.
        m_ptHit = CPoint((m_ptOrg.x + m_ptEnd.x) / 2, std::min<int>(m_ptOrg.y, m_ptEnd.y) - kSlurTopRise);
        return;
    }
    switch (CTempMsg::m_nCtrlIndex) {
    case 0: m_ptOrg = pt; break;
    case 1: m_ptEnd = pt; break;
    case 2: m_ptHit = pt; break;
    case 3: moveWhole(m_ptOrg, m_ptEnd, m_ptHit, m_ptGrab, pt); break;
    default: break;
    }
}

void CTempPageSlurMsg::DrawDraging(CDC* pDC) {
    // Three points on one vertical line enclose no arc.
    if (!pDC || (m_ptOrg.x == m_ptEnd.x && m_ptOrg.x == m_ptHit.x)) return;
    RulePen pen(*pDC, 0, CTempMsg::m_clrColor);
    OutlineScope scope(*pDC, pen.pen.handle(), GetStockBrush(HOLLOW_BRUSH));
    // Each half is centred straight below or above the top, at its own end's height. The halves
    // thus meet level at the top even when the ends differ in height.
    quarterArc(*pDC, m_ptOrg, m_ptHit, POINT{m_ptHit.x, m_ptOrg.y});
    quarterArc(*pDC, m_ptHit, m_ptEnd, POINT{m_ptHit.x, m_ptEnd.y});
}

void CTempPageSlurMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    POINT start = m_ptOrg;
    POINT end = m_ptEnd;
    const POINT top = m_ptHit;
    // Runs on copies, so the ghost's points stay as drawn. It must come before the frame and the
    // offsets, which are all measured from the ordered start.
    dragPageSlurEnds(start, end, top);
    const DragFrame frame = dragFrameAt(*m_pDoc, CTempMsg::m_pPage, start);
    pMsg->m_nKind = MsgKind::FreeSlur;
    pMsg->m_nX = storedX(frame, start.x);
    pMsg->m_nY = storedY(frame, start.y - frame.origin.y, 16, false);
    pMsg->m_nX2 = platform::wrap16(end.x - start.x);
    pMsg->m_nY2 = storedY(frame, end.y - start.y, 16, false);
    pMsg->m_wValue = static_cast<std::uint16_t>(platform::wrap16(top.x - start.x));
    // Sign-extended into the unsigned field, to match the signed read in InitDragingParameter.
    pMsg->m_dwLinkID = static_cast<std::uint32_t>(static_cast<std::int32_t>(storedY(frame, top.y - start.y, 16, false)));
    pMsg->m_wType = m_wType;
    pMeas = frame.meas;
}

// ---- bracket with a peak ---------------------------------------------------------------------------------

namespace {
// The bracket's hook height: a staff space at the staff's scale, at most half the bracket's width.
int peakHook(const CTempMsg& t, int width) {
    // The scale comes from the document's current measure, not from the frame where the bracket
    // will be stored.
    const int p = t.m_pDoc ? dragStaffPercent(t.m_pDoc->m_pCurMeas) : 100;
    const int h = staffSpace(t) * p / 100;
    // With a hook of 8 a bracket 12 wide gets 6. Twice the result never exceeds the width, which
    // the peak's limits in UpdateDragingParameter depend on.
    return width < 2 * h ? width / 2 : h;
}
}  // namespace

CTempInversMMsg::CTempInversMMsg() { CTempInversMMsg::Initialize(); }
void CTempInversMMsg::Initialize() { m_nKind = MsgKind::ShapeInvertedM; }

// m_ptOrg and m_ptHit are the two ends and m_ptEnd is the peak between them.
void CTempInversMMsg::InitDragingParameter(CPoint pt) {
    takeAttributes(*this, *this);
    m_ptGrab = pt;
    if (!m_pOrgMsg) {
        m_ptOrg = m_ptEnd = m_ptHit = pt;
        return;
    }
    const POINT pos = dragViewPosition(*m_pDoc, CTempMsg::m_pPage, *m_pOrgMsg, true);
    m_ptOrg = pos;
    m_ptEnd = CPoint(pos.x + m_pOrgMsg->m_nX2, pos.y);
    // For this kind m_nY2 is the full width and not a height, so it is not scaled by the staff.
    m_ptHit = CPoint(pos.x + m_pOrgMsg->m_nY2, pos.y);
}

void CTempInversMMsg::UpdateDragingParameter(CPoint pt) {
    const int handle = m_pOrgMsg ? CTempMsg::m_nCtrlIndex : -1;
    if (handle == 0) {
        moveWhole(m_ptOrg, m_ptEnd, m_ptHit, m_ptGrab, pt);
    } else if (handle == -1 || handle == 1) {
        m_ptHit.x = pt.x;
        // While the bracket is new its peak stays in the middle; afterwards dragging the far end
        // leaves the peak where it is, within the limits below.
        if (handle == -1) m_ptEnd.x = (m_ptOrg.x + m_ptHit.x) / 2;
    } else {
        m_ptEnd.x = pt.x;
    }
    // Dragging any single point carries the height of all three, which keeps the bracket level.
    if (handle != 0) m_ptOrg.y = m_ptEnd.y = m_ptHit.y = pt.y;
    const int lo = std::min<int>(m_ptOrg.x, m_ptHit.x);
    const int hi = std::max<int>(m_ptOrg.x, m_ptHit.x);
    const int h = peakHook(*this, hi - lo);
    // The peak keeps a hook's width from either end: between 0 and 100 with a hook of 8 it stays
    // within 8 to 92.
    m_ptEnd.x = std::max(lo + h, std::min<int>(hi - h, m_ptEnd.x));
}

void CTempInversMMsg::DrawDraging(CDC* pDC) {
    const int left = std::min<int>(m_ptOrg.x, m_ptHit.x);
    const int right = std::max<int>(m_ptOrg.x, m_ptHit.x);
    const int h = peakHook(*this, right - left);
    const int y = m_ptOrg.y;
    const int peak = m_ptEnd.x;
    // For ends 0 and 100, peak 50, y 40 and hook 8 the path is (0, 32), (0, 40), (42, 40), (50,
    // 32), (58, 40), (100, 40), (100, 32).
    const POINT path[7] = {{left, y - h}, {left, y}, {peak - h, y}, {peak, y - h}, {peak + h, y}, {right, y}, {right, y - h}};
    drawPolyline(pDC, 1, CTempMsg::m_clrColor, path, 7);
}

void CTempInversMMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    // The far end may have been dragged past the first, so left and right are sorted out before
    // the frame is chosen.
    const CPoint left = m_ptOrg.x <= m_ptHit.x ? m_ptOrg : m_ptHit;
    const CPoint right = m_ptOrg.x <= m_ptHit.x ? m_ptHit : m_ptOrg;
    const DragFrame frame = dragFrameAt(*m_pDoc, CTempMsg::m_pPage, left);
    pMsg->m_nKind = m_nKind;
    pMsg->m_nX = storedX(frame, left.x);
    pMsg->m_nY = storedY(frame, left.y - frame.origin.y, pMsg->m_wSize, true);
    // Both offsets count from the left end: m_nX2 to the peak, m_nY2 to the right end.
    pMsg->m_nX2 = platform::wrap16(m_ptEnd.x - left.x);
    pMsg->m_nY2 = platform::wrap16(right.x - left.x);
    pMeas = frame.meas;
}

// ---- bent and octave lines -------------------------------------------------------------------------------

CTempCurvedLineMsg::CTempCurvedLineMsg() { CTempCurvedLineMsg::Initialize(); }
void CTempCurvedLineMsg::Initialize() { m_nKind = MsgKind::CurvedLine; }

void CTempCurvedLineMsg::InitDragingParameter(CPoint pt) {
    takeAttributes(*this, *this);
    m_ptHit = pt;
    if (!m_pOrgMsg) {
        m_ptOrg = m_ptEnd = pt;
        return;
    }
    m_nKind = m_pOrgMsg->m_nKind;
    const ViewBox box = viewBoxOf(*m_pDoc, CTempMsg::m_pPage, *m_pOrgMsg);
    m_ptOrg = box.pos;
    m_ptEnd = CPoint(box.pos.x + box.w, box.pos.y + box.h);
}

void CTempCurvedLineMsg::UpdateDragingParameter(CPoint pt) {
    // A new line drags its end freely, as handle 2 does; handle 1 changes the length alone.
    const int handle = m_pOrgMsg ? CTempMsg::m_nCtrlIndex : 2;
    switch (handle) {
    case 0: moveWhole(*this, pt); break;
    case 1: m_ptEnd.x = pt.x; break;
    case 2: m_ptEnd = pt; break;
    default: break;
    }
}

void CTempCurvedLineMsg::DrawDraging(CDC* pDC) {
    // Styles 0 and 5 show the prototype's line width, the others a dotted hairline.
    const bool rulePen = m_wStyle == 0 || m_wStyle == 5;
    // Runs level from the start to the end's x and then turns vertically to the end.
    const POINT path[3] = {m_ptOrg, {m_ptEnd.x, m_ptOrg.y}, m_ptEnd};
    drawPolyline(pDC, rulePen ? lineWidthOf(*this) : 0, CTempMsg::m_clrColor, path, 3);
}

void CTempCurvedLineMsg::MakeMsg(CPoint, CKvMsg* pMsg, CKvMeas*& pMeas) {
    if (!pMsg || !m_pDoc) return;
    CPoint start = m_ptOrg;
    const CPoint end = m_ptEnd;
    struct Octave {
        std::uint16_t variant;
        std::uint16_t subKind;
        bool lowered;
    };
    // Indexed by style - 1. Style 2 gives variant 0, sub-kind 2 and a lowered start.
    constexpr Octave kOctaves[4] = {{0, 1, true}, {0, 2, true}, {1, 1, false}, {1, 2, false}};
    if (m_wStyle == 0) {
        pMsg->m_nKind = MsgKind::CurvedLine;
    } else if (m_wStyle >= 1 && m_wStyle <= 4) {
        const Octave& o = kOctaves[m_wStyle - 1];
        pMsg->m_nKind = MsgKind::OctaveLine;
        pMsg->m_wStyle = o.variant;
        pMsg->m_wType = o.subKind;
        // Only the start moves down, by half a staff space. storeShape measures the height from
        // it, so the end stays where it was drawn.
        if (o.lowered) start.y += staffSpace(*this) / 2;
    }
    // The ends are not exchanged, as the vertical part belongs to the second one; a line drawn
    // leftwards has a negative width.
    storeShape(*m_pDoc, CTempMsg::m_pPage, *pMsg, start, end, pMeas);
}

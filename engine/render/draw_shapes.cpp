// Drawing primitives, the five free shapes and the control rectangles.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/render/draw_support.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace {

// The line thickness of a shape symbol in points (its 32-bit thickness field).
int shapeThickness(const CKvMsg& msg) { return static_cast<int>(msg.m_dwReserved); }

}  // namespace

// Walks the line along its longer axis in dash-plus-gap steps and finds the other coordinate by
// interpolation. Coordinates, dash and pen width are all multiplied by the precision factor k, so
// they must stay in the same enlarged units until the scope ends.
void CScoreView::DrawThickDash(long x1, long y1, long x2, long y2, unsigned long colour, int quarterPoints) {
    if (!dc_ || (x1 == x2 && y1 == y2)) return;
    quorbel::PrecisionScope precision(dc_, printing_ != 0);
    const long k = precision.k();
    // A dash is half a staff space and a gap half a dash: with staffSpace_ 20 and k 1, dashes of
    // 10 and gaps of 5. The floor of 4 keeps the loop step above zero when the staff is tiny.
    const long d = std::max<long>(4, staffSpace_ / 2) * k;
    const long gap = d / 2;
    // 288 is 72 points times 4 quarters, so 3 quarter points at 96 dpi give a width of 1 before k
    // is applied.
    CPen pen(PS_SOLID, MulDiv(quarterPoints, resY_, 288) * static_cast<int>(k), static_cast<COLORREF>(colour));
    HPEN old = dc_->SelectObject(pen.handle());
    x1 *= k;
    y1 *= k;
    x2 *= k;
    y2 *= k;
    auto segment = [&](long ax, long ay, long bx, long by) {
        dc_->MoveTo(static_cast<int>(ax), static_cast<int>(ay));
        dc_->LineTo(static_cast<int>(bx), static_cast<int>(by));
    };
    // The two ends differ, so the longer axis has a length above zero. Choosing it as the running
    // axis keeps the divisor in yAt or xAt from being zero.
    if (std::labs(x2 - x1) >= std::labs(y2 - y1)) {
        // The loop only counts upwards. Both coordinates are swapped together, so the line itself
        // stays the same.
        if (x2 < x1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        auto yAt = [&](long x) { return y1 + MulDiv(static_cast<int>(y2 - y1), static_cast<int>(x - x1), static_cast<int>(x2 - x1)); };
        long x = x1;
        // Only whole dashes are drawn here. From 0 to 37 with dash 10 and gap 5 this draws 0-10
        // and 15-25, then leaves x at 30.
        while (x + d <= x2) {
            segment(x, yAt(x), x + d, yAt(x + d));
            x += d + gap;
        }
        // The shortened last dash ends exactly on the end point (30-37 in the example above). If
        // the walk stopped inside a gap at or past the end, nothing is added.
        if (x < x2) segment(x, yAt(x), x2, y2);
    } else {
        if (y2 < y1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        auto xAt = [&](long y) { return x1 + MulDiv(static_cast<int>(x2 - x1), static_cast<int>(y - y1), static_cast<int>(y2 - y1)); };
        long y = y1;
        while (y + d <= y2) {
            segment(xAt(y), y, xAt(y + d), y + d);
            y += d + gap;
        }
        if (y < y2) segment(xAt(y), y, x2, y2);
    }
    // The previous pen must go back before the local pen is destroyed, since a GDI pen should not
    // be deleted while it is selected.
    dc_->SelectObject(old);
}

void CScoreView::DrawPararellLine(int x1, double y1, int x2, double y2, int startX, int length, double offset,
                                  double thickness, unsigned long colour) {
    if (!dc_) return;
    quorbel::PrecisionScope precision(dc_, printing_ != 0);
    const int k = precision.k();
    // The height at x on the infinite line through the two given points, so startX and length may
    // reach beyond them. A vertical base line has no usable slope and yields y1.
    auto baseY = [&](int x) {
        if (x2 == x1) return y1;
        return y1 + (y2 - y1) * (x - x1) / static_cast<double>(x2 - x1);
    };
    const int left = startX;
    const int right = startX + length;
    // The base height is cut to a whole number before the offset is added and rounded: base 10.7
    // with offset 2.8 gives 10 + 2.8 + 0.5, so 13 and not 14.
    const int yl = static_cast<int>(static_cast<int>(baseY(left)) + offset + 0.5);
    const int yr = static_cast<int>(static_cast<int>(baseY(right)) + offset + 0.5);
    // Scaling comes before the cast so that fractions survive: 1.5 with k 4 becomes 6. A negative
    // thickness puts the second edge above the first, which is why the test below uses the
    // absolute value.
    const int t = static_cast<int>(thickness * k);
    CPen pen(PS_SOLID, 1, static_cast<COLORREF>(colour));
    if (std::abs(t) > 1) {
        CBrush brush(static_cast<COLORREF>(colour));
        quorbel::PenBrushScope scope(dc_, pen.handle(), brush.handle());
        // The ends are vertical, so thickness is measured straight down and not across the slope.
        // Neighbouring slices of one slanted line therefore meet without a notch.
        const POINT points[4] = {{left * k, yl * k}, {left * k, yl * k + t}, {right * k, yr * k + t}, {right * k, yr * k}};
        dc_->Polygon(points, 4);
    } else {
        quorbel::PenBrushScope scope(dc_, pen.handle(), HBRUSH{});
        dc_->MoveTo(left * k, yl * k);
        dc_->LineTo(right * k, yr * k);
    }
}

// Accepts the corners in either order and draws with the pen and brush the caller has selected.
// The result is 1 even when there is no device context.
int CScoreView::DrawRectangle(int left, int top, int right, int bottom) {
    if (!dc_) return 1;
    quorbel::PrecisionScope precision(dc_, printing_ != 0);
    const std::int64_t k = precision.k();
    // The product is formed in 64 bits, because a large coordinate times k could overflow an int
    // before deviceCoordinate turns it into one.
    const int l = quorbel::deviceCoordinate(std::int64_t{std::min(left, right)} * k);
    int r = quorbel::deviceCoordinate(std::int64_t{std::max(left, right)} * k);
    const int t = quorbel::deviceCoordinate(std::int64_t{std::min(top, bottom)} * k);
    const int b = quorbel::deviceCoordinate(std::int64_t{std::max(top, bottom)} * k);
    // A box at most one unit wide has no room for two sides, so it becomes a single vertical line,
    // in black whatever pen the caller selected.
    if (std::int64_t{r} - l > 1) {
        r = std::max(r, l + 1);
        dc_->Rectangle(l, t, r, b);
    } else {
        CPen black(PS_SOLID, 1, RGB(0, 0, 0));
        HPEN old = dc_->SelectObject(black.handle());
        dc_->MoveTo(l, t);
        dc_->LineTo(l, b);
        dc_->SelectObject(old);
    }
    return 1;
}

void CScoreView::DrawArc(long left, long top, long right, long bottom, long xStart, long yStart, long xEnd, long yEnd) {
    // A box without width draws nothing, while one without height degenerates to a straight line
    // between the start and end points.
    if (!dc_ || left == right) return;
    if (top == bottom) {
        dc_->MoveTo(static_cast<int>(xStart), static_cast<int>(yStart));
        dc_->LineTo(static_cast<int>(xEnd), static_cast<int>(yEnd));
        return;
    }
    dc_->Arc(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom),
             static_cast<int>(xStart), static_cast<int>(yStart), static_cast<int>(xEnd), static_cast<int>(yEnd));
}

// No caller draws with it; kept for the stem-glyph form of a vertical line. The stem length cap is
// the spacing base (28/32 of the staff height, the standard stem).
void CScoreView::DrawFontLine(int x, int y1, int /*x2*/, int y2, BYTE /*unused*/, unsigned long colour, int percentage) {
    if (!dc_ || !doc_) return;
    const COLORREF oldColour = dc_->SetTextColor(static_cast<COLORREF>(colour));
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    const int c = MulDiv(stemLengthCap_, percentage, 100);
    // The device context's current text alignment chooses the glyph variant, so the caller has to
    // set it before the call.
    const bool right = (dc_->GetTextAlign() & TA_RIGHT) == TA_RIGHT;
    std::uint8_t code;
    int piece;
    int step;
    // Long spans are stacked from the tall glyph, others from the short one. With a cap of 28 at
    // 100 percent, c and piece are 28 and step is 27.
    if (bottom - top >= c) {
        code = right ? codeUpBar : codeUpLongBar;
        piece = std::max(2, c);
        step = std::max(2, stemLengthCap_ * percentage / 100 - 1);
    } else {
        code = right ? codeUpShortBarRight : codeUpShortBar;
        piece = step = std::max(2, MulDiv(doc_->m_nLineSpace / 2, percentage, 100));
    }
    int yy = bottom;
    DrawGlyph(x, yy, code);
    // Stacks glyphs upwards, overlapping by one more unit through step - 1. For top 0, bottom 60
    // and piece 28 the base lines are 60, 34 and 28. The minimum step of 2 guarantees progress,
    // and the clamp keeps a glyph from rising past the top.
    while (yy > top + piece) {
        yy -= step - 1;
        DrawGlyph(x, std::max(yy, top + piece), code);
    }
    DrawGlyph(x, top + piece, code);
    dc_->SetTextColor(oldColour);
}

int CScoreView::DrawBezierLine(CKvMsg&) { return 1; }

// The selection colour is for the screen only; a printed shape keeps its own colour.
COLORREF CScoreView::shapeColor(const CKvMsg& msg) const {
    return msg.m_bSelected && !printing_ ? CKvCtrlTool::m_clrSelected : msg.m_clrColor;
}

int CScoreView::shapeStartX(CKvMsg& msg) const {
    int x = static_cast<int>(originX_);
    // The parent type has to be tested before the cast, as only type 2 is treated as a measure.
    // For other parents m_nX is a plain offset from the origin.
    if (msg.m_nParentType == 2 && msg.m_pParent)
        x += static_cast<CKvMeas*>(msg.m_pParent)->MeasXToAbsX(msg.m_nX, msg.m_nKind);
    else
        x += msg.m_nX;
    return x;
}

namespace {

struct ShapePen {
    CPen pen;
    ShapePen(int width, COLORREF colour) {
        // A thickness that rounds to less than one device unit gives a dotted hairline, so a shape
        // of thickness 0 still shows.
        if (width < 1) pen.CreatePen(PS_DOT, 0, colour);
        else pen.CreatePen(PS_SOLID, width, colour);
    }
};

}  // namespace

// Shared body of the ellipse and both rectangles. It returns 1 after drawing and -1 when nothing
// was drawn, in which case m_rcDraw keeps its earlier value.
short CScoreView::drawBoxShape(CKvMsg& msg, BoxShape shape, bool scaleY) {
    if (!dc_) return -1;
    // Size 16 is full size: sizePercent_ 100 with m_wSize 12 gives 75, which turns a y offset of
    // 40 into 30. The x offsets are not scaled by it.
    const int p = MulDiv(sizePercent_, msg.m_wSize, 16);
    const int x1 = shapeStartX(msg);
    const int y1 = static_cast<int>(originY_) + (scaleY ? MulDiv(msg.m_nY, p, 100) : msg.m_nY);
    const int x2 = x1 + msg.m_nX2;
    const int y2 = y1 + (scaleY ? MulDiv(msg.m_nY2, p, 100) : msg.m_nY2);
    CRect box(x1, y1, x2, y2);
    // The end offsets may be negative when the shape runs left or up from its anchor, and the size
    // test below needs positive sides.
    box.NormalizeRect();
    const int thick = shapeThickness(msg);
    if (box.Width() < 2 * thick || box.Height() < 2 * thick) return -1;
    ShapePen pen(MulDiv(thick, resY_, 72), shapeColor(msg));
    quorbel::PenBrushScope scope(dc_, pen.pen.handle(), GetStockBrush(HOLLOW_BRUSH));
    switch (shape) {
    case BoxShape::Ellipse:
        dc_->Ellipse(box.left, box.top, box.right, box.bottom);
        break;
    case BoxShape::Rectangle:
        dc_->Rectangle(box.left, box.top, box.right, box.bottom);
        break;
    case BoxShape::RoundRectangle: {
        // The corner follows the shorter side: a box of 80 by 40 gets a corner ellipse 10 wide and
        // high.
        const int corner = std::min(box.Width(), box.Height()) / 4;
        dc_->RoundRect(box.left, box.top, box.right, box.bottom, corner, corner);
        break;
    }
    }
    // The handles take the unsorted anchor, not the box's top left corner, which differs from it
    // when an end offset is negative.
    DrawCtrlRectOfMsg(&msg, x1, y1);
    msg.m_rcDraw = box;
    return 1;
}

short CScoreView::DrawEllipse(CKvMsg& msg) { return drawBoxShape(msg, BoxShape::Ellipse, true); }

// A rectangle's y offsets are scaled to its size only under a measure.
short CScoreView::DrawRectangle(CKvMsg& msg) {
    return drawBoxShape(msg, BoxShape::Rectangle, msg.m_nParentType == 2);
}

short CScoreView::DrawRoundRectangle(CKvMsg& msg) { return drawBoxShape(msg, BoxShape::RoundRectangle, true); }

// Draws one open stroke: a leg of one staff space down to the start, the slanting line, then an
// equal leg down from the end.
short CScoreView::DrawN(CKvMsg& msg) {
    if (!dc_) return -1;
    const int p = MulDiv(sizePercent_, msg.m_wSize, 16);
    const int x1 = shapeStartX(msg);
    const int y1 = static_cast<int>(originY_) + MulDiv(msg.m_nY, p, 100);
    const int x2 = x1 + msg.m_nX2;
    const int y2 = y1 + MulDiv(msg.m_nY2, p, 100);
    const int L = staffSpace_;
    // 1/144 inch is half a point, so the line is 4 units wide at 600 dpi.
    ShapePen pen(MulDiv(1, resY_, 144), shapeColor(msg));
    quorbel::PenBrushScope scope(dc_, pen.pen.handle(), HBRUSH{});
    const POINT points[4] = {{x1, y1 - L}, {x1, y1}, {x2, y2}, {x2, y2 + L}};
    dc_->Polyline(points, 4);
    DrawCtrlRectOfMsg(&msg, x1, y1);
    msg.m_rcDraw.SetRect(x1, y1, x2, y2);
    // Keeps the leg length used for this drawing; m_rcDraw covers only the slanting part between
    // the two ends.
    msg.m_wValue = static_cast<std::uint16_t>(L);
    return 1;
}

short CScoreView::DrawInversM(CKvMsg& msg) {
    if (!dc_) return -1;
    const int p = MulDiv(sizePercent_, msg.m_wSize, 16);
    const int xa = shapeStartX(msg);
    // In this symbol m_nY2 is a horizontal offset, to the far end, and m_nX2 is the offset of the
    // middle peak. The base line stays level at y.
    const int xb = xa + msg.m_nY2;
    const int xm = xa + msg.m_nX2;
    const int y = static_cast<int>(originY_) + MulDiv(msg.m_nY, p, 100);
    const int left = std::min(xa, xb);
    const int right = std::max(xa, xb);
    const int L = staffSpace_;
    if (right - left < 2 || L < 1) return -1;
    const COLORREF colour = shapeColor(msg);
    ShapePen pen(MulDiv(1, resY_, 144), colour);
    CBrush brush(colour);
    quorbel::PenBrushScope scope(dc_, pen.pen.handle(), brush.handle());
    // Hooks rise by L at both ends and a peak of height L stands on a base of 2L: with xm 50 and L
    // 10 it runs from 40 up to 50 and back down to 60.
    const POINT points[7] = {{left, y - L}, {left, y}, {xm - L, y}, {xm, y - L}, {xm + L, y}, {right, y}, {right, y - L}};
    dc_->Polyline(points, 7);
    DrawCtrlRectOfMsg(&msg, xa, y);
    msg.m_rcDraw.SetRect(left, y, right, y);
    msg.m_nX2 = static_cast<std::int16_t>(xm - xa);
    msg.m_wValue = static_cast<std::uint16_t>(L);
    return 1;
}

bool CScoreView::ctrlVisible() const { return !printing_ && CKvCtrlTool::m_fControlVisible != 0; }

void CScoreView::DrawCtrlRect(const CKvCtrlPoint& point, int dx, int dy, int /*unused*/) { DrawCtrlPoint(point, dx, dy); }

// Outlines the point with the pen already selected. Its rectangle is relative to the symbol, so dx
// and dy carry the symbol's place.
void CScoreView::DrawCtrlPoint(const CKvCtrlPoint& point, int dx, int dy) {
    if (!dc_) return;
    const int l = point.left + dx, t = point.top + dy, r = point.right + dx, b = point.bottom + dy;
    dc_->MoveTo(l, t);
    dc_->LineTo(r, t);
    dc_->LineTo(r, b);
    dc_->LineTo(l, b);
    dc_->LineTo(l, t);
}

void CScoreView::DrawCtrlRectOfMsg(CKvMsg* msg, int x, int y) {
    if (!msg || !dc_) return;
    // These kinds get no handles here, whatever the visibility and voice settings are.
    switch (msg->m_nKind) {
        case 3: case 8: case 27: case 31: case 47: case 48: case 52: case 53:
        case 55: case 56: case 57: case 58: case 60: case 61: case 62:
            return;
        default:
            break;
    }
    if (!ctrlVisible()) return;
    // Voice 0, or missing options, shows the handles of all voices. Otherwise the low four bits
    // must match, so m_nVoice 0x12 belongs to voice 2.
    const int current = options_ ? options_->currentVoice_ : 0;
    if (current != 0 && current != (msg->m_nVoice & 0x0F)) return;
    HPEN old = dc_->SelectObject(ctrlPen_.handle());
    // The stored count may exceed the array, so the smaller number bounds the indexing. With no
    // points last is -1 and the loop does not run.
    const int count = std::min<int>(msg->m_nCtrlNum, static_cast<int>(msg->m_arrCtrlPoint.size()));
    int first = 0;
    int last = count - 1;
    // For these two kinds m_wStyle selects which handles belong to the piece: 1 shows points 0 to
    // 2, 2 shows 0 and 1, 3 shows 2 and 3, and other values show them all.
    if (msg->m_nKind == 9 || msg->m_nKind == 10) {
        const int piece = msg->m_wStyle;
        if (piece == 1) last = std::min(last, 2);
        else if (piece == 2) last = std::min(last, 1);
        else if (piece == 3) {
            first = 2;
            last = std::min(last, 3);
        }
    } else if (msg->m_nKind == 16 || msg->m_nKind == 17) {
        first = 1;
    }
    for (int i = first; i <= last; ++i) {
        const CKvCtrlPoint* point = msg->m_arrCtrlPoint[static_cast<std::size_t>(i)].get();
        if (!point) continue;
        // Points 1 to 3 of this kind appear only while the matching mark or accidental is set;
        // point 0 has no such condition.
        if (msg->m_nKind == 1) {
            if (i == 1 && !msg->m_byMark1) continue;
            if (i == 2 && !msg->m_byMark2) continue;
            if (i == 3 && !(msg->m_byAccidental & 7)) continue;
        }
        if (msg->m_nKind == 4 || msg->m_nKind == 6) {
            DrawCtrlRect(*point, x, y, 0);
        } else if (i == 0 || msg->m_nKind == 1) {
            DrawCtrlPoint(*point, x, y);
        } else if (msg->m_nKind == 13) {
            // Works on a copy so the stored point stays unscaled. Only the position shrinks and
            // the height stays: top -40 with height 6 at 50 percent becomes -20 to -14.
            CKvCtrlPoint scaled(*point);
            const CKvStaff* staff = nullptr;
            (void)staff;
            const int height = point->Height();
            scaled.top = MulDiv(point->top, sizePercent_, 100);
            if (msg->m_wSize != 16) scaled.top = MulDiv(scaled.top, msg->m_wSize, 16);
            scaled.bottom = scaled.top + height;
            DrawCtrlRect(scaled, x, y, 0);
        } else {
            DrawCtrlRect(*point, x, y, 0);
        }
    }
    const auto& points = msg->m_arrCtrlPoint;
    // Joins the centres of points 0 and 1, and of 2 and 3. All four pointers are tested first
    // because the lambda dereferences them unchecked.
    if (msg->m_nKind == 74 && count >= 4 && points[0] && points[1] && points[2] && points[3]) {
        auto centre = [&](int i) { return msg->m_arrCtrlPoint[static_cast<std::size_t>(i)]->CenterPoint(); };
        const CPoint a = centre(0), b = centre(1), c = centre(2), d = centre(3);
        dc_->MoveTo(a.x + x, a.y + y);
        dc_->LineTo(b.x + x, b.y + y);
        dc_->MoveTo(c.x + x, c.y + y);
        dc_->LineTo(d.x + x, d.y + y);
    }
    dc_->SelectObject(old);
}

void CScoreView::DrawCtrlRectOfMeas(CKvMeas* meas) {
    if (!meas || !dc_ || !doc_ || !ctrlVisible()) return;
    // Mode 2 shows no handles, mode 1 just the first, and other values show them all.
    const int mode = quorbel::renderOptions(options_).measureHandleMode;
    if (mode == 2) return;
    HPEN old = dc_->SelectObject(ctrlPen_.handle());
    const int dx = static_cast<int>(originX_);
    // The measure's points are placed from four line spaces above the origin, 40 units up when
    // m_nLineSpace is 10.
    const int dy = static_cast<int>(originY_) - 4 * doc_->m_nLineSpace;
    for (std::size_t i = 0; i < meas->m_arrCtrlPoint.size(); ++i) {
        if (meas->m_arrCtrlPoint[i]) DrawCtrlRect(*meas->m_arrCtrlPoint[i], dx, dy, 0);
        // Leaves after index 0 even if that entry is null, so a later point is not drawn in its
        // place.
        if (mode == 1) break;
    }
    dc_->SelectObject(old);
}

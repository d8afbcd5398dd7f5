// Editing geometry of custom-symbol objects: handles and their hit test, dragging a handle, moving curve
// control points, resizing bitmaps, mirroring, zooming and the extreme points.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/harmony/custom_symbol.h"
#include "engine/model/engine_error.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

namespace {

// Changes the geometry of custom-symbol objects and manages their drag handles. Handles are
// numbered 0 to 7 clockwise from the top left corner, and DrawControlRect, IsControlPoint and the
// handle-based edits all rely on that order. IsControlPoint turns a position into a handle number,
// and the Modification overloads turn such a number into new points or bitmap boxes. bound_ is the
// box that the scaling starts from, so it must match the points before an edit; the resizing and
// zooming methods finish with FinishStroke.
constexpr int kHandleCount = 8;
constexpr int kHandleReach = 1;   // a handle is the square 1 unit around its position
constexpr COLORREF kHandleColour = RGB(0, 0, 255);
constexpr COLORREF kEraseColour = RGB(255, 255, 255);

CRect handleSquare(CPoint p) {
    // PtInRect leaves out the right and bottom edges, so a handle at 10 is hit at 9 and 10 but not
    // at 11.
    return CRect(clamp32(std::int64_t{p.x} - kHandleReach), clamp32(std::int64_t{p.y} - kHandleReach),
                 clamp32(std::int64_t{p.x} + kHandleReach), clamp32(std::int64_t{p.y} + kHandleReach));
}

// The 8 handle positions of box; the far corner and edge are given by right and bottom.
std::array<CPoint, kHandleCount> boxHandles(const CRect& box, std::int64_t right, std::int64_t bottom) {
    const std::int64_t l = box.left;
    const std::int64_t t = box.top;
    // The halves are cut to whole units: a box from 0 to 11 has its middle handle at 5.
    const std::int64_t mx = l + (right - l) / 2;
    const std::int64_t my = t + (bottom - t) / 2;
    const auto p = [](std::int64_t x, std::int64_t y) { return CPoint(clamp32(x), clamp32(y)); };
    return {p(l, t), p(mx, t), p(right, t), p(right, my), p(right, bottom), p(mx, bottom), p(l, bottom), p(l, my)};
}

// One axis of the point mapping: the fixed side `fixed`, the moved side from `from` to `to`. A box without
// extent on this axis gives the handle's coordinate.
std::int32_t mapAxis(std::int32_t v, std::int32_t fixed, std::int32_t from, std::int32_t to) {
    // The distance from the fixed side is scaled by new extent over old. With the fixed side at 10
    // and the moved side going from 30 to 50, a point at 20 goes to 10 + 40 * 10 / 20 = 30.
    // Dragging past the fixed side turns the factor negative and mirrors the points.
    const std::int64_t span = std::int64_t{from} - fixed;
    if (span == 0) return to;
    return clamp32(fixed + std::int64_t{MulDiv(clamp32(std::int64_t{to} - fixed), clamp32(std::int64_t{v} - fixed),
                                               clamp32(span))});
}

}  // namespace

CPoint CCustomSymbolObject::handlePosition(int handle) const {
    const CRect box = bound_;
    // The index is not checked, so callers must pass 0 to 7, as Modification does.
    return boxHandles(box, box.right, box.bottom)[static_cast<std::size_t>(handle)];
}

void CCustomSymbolObject::DrawControlRect(CDC* pDC, int bErase) {
    if (!pDC) return;
    std::vector<CPoint> handles;
    // The handles are collected before the context is changed, so a pointAt that throws leaves pen
    // and background mode alone.
    switch (kind_) {
    case CustomObjectKind::Texts:
        handles = {bound_.TopLeft(), CPoint(bound_.right, bound_.top), bound_.BottomRight(), CPoint(bound_.left, bound_.bottom)};
        break;
    case CustomObjectKind::Line:
        handles = {pointAt(0), pointAt(1)};
        break;
    case CustomObjectKind::Bezier:
        handles = {pointAt(0), pointAt(1), pointAt(2), pointAt(3)};
        break;
    case CustomObjectKind::Band:
        handles = {pointAt(0), pointAt(1), pointAt(2), pointAt(3), pointAt(4), pointAt(5)};
        break;
    default:
        if (kind_ == CustomObjectKind::Polyline && points_.size() == 2) {
            handles = {points_[0], points_[1]};
            break;
        }
        for (const CPoint& p : boxHandles(bound_, bound_.right, bound_.bottom)) handles.push_back(p);
        break;
    }
    // The eraser is 2 wide so that it covers the frame drawn with 1.
    const HPEN oldPen = pDC->SelectObject(bErase ? CreatePen(PS_SOLID, 2, kEraseColour) : CreatePen(PS_SOLID, 1, kHandleColour));
    const int oldBk = pDC->SetBkMode(TRANSPARENT);
    for (const CPoint& p : handles) {
        const CRect square = handleSquare(p);
        pDC->Rectangle(&square);
    }
    pDC->SetBkMode(oldBk);
    pDC->SelectObject(oldPen);
}

// Compat: the far corner of the box handles is left plus twice the half width here, one unit short of the
// drawn corner for an odd width (pinned by CustomSymbolEditing.HitTestFarCornerOfAnOddBox).
int CCustomSymbolObject::IsControlPoint(CPoint pt, int& nHandle) {
    // -1 goes with every result of 0, so the caller never sees a stale handle number.
    nHandle = -1;
    if (!handlesActive_ || kind_ == CustomObjectKind::Texts) return 0;
    const auto on = [&](CPoint p) { return handleSquare(p).PtInRect(pt) != 0; };
    switch (kind_) {
    case CustomObjectKind::Line: {
        // On a y-down screen this means that the first point is the lower one. The line then uses
        // the corners 6 and 2, otherwise 0 and 4; Modification takes 0 and 6 as point 0, and 2 and
        // 4 as point 1.
        const bool falling = pointAt(0).y > pointAt(1).y;
        if (on(points_[0])) nHandle = falling ? 6 : 0;
        else if (on(points_[1])) nHandle = falling ? 2 : 4;
        return nHandle >= 0;
    }
    case CustomObjectKind::Bezier:
    case CustomObjectKind::Band: {
        // Indexed by point: the ends 0 and 1 are handles 6 and 4, and the controls 2 to 5 are
        // handles 0, 2, 1 and 3. The switch in the Modification overload with a rectangle is the
        // inverse and must change together with this table.
        static constexpr std::array<int, 6> kCurveHandles = {6, 4, 0, 2, 1, 3};
        const std::size_t count = kind_ == CustomObjectKind::Band ? 6 : 4;
        // The ends come first, so an end wins over a control point lying on top of it.
        for (std::size_t i = 0; i < count; ++i) {
            if (on(pointAt(i))) {
                nHandle = kCurveHandles[i];
                return 1;
            }
        }
        return 0;
    }
    default:
        break;
    }
    if (kind_ == CustomObjectKind::Polyline && points_.size() == 2) return 0;
    const std::int64_t right = bound_.left + 2 * ((std::int64_t{bound_.right} - bound_.left) / 2);
    const std::int64_t bottom = bound_.top + 2 * ((std::int64_t{bound_.bottom} - bound_.top) / 2);
    const std::array<CPoint, kHandleCount> handles = boxHandles(bound_, right, bottom);
    // In a very small box the handle squares overlap, and the lowest number wins.
    for (int i = 0; i < kHandleCount; ++i) {
        if (on(handles[static_cast<std::size_t>(i)])) {
            nHandle = i;
            return 1;
        }
    }
    return 0;
}

CPoint CCustomSymbolObject::ReCalcPoint(CPoint pt, CPoint handle, CPoint topLeft, CPoint bottomRight, int nHandle) {
    const std::int32_t l = topLeft.x, t = topLeft.y, r = bottomRight.x, b = bottomRight.y;
    CPoint out = pt;
    // Corner handles scale both axes and edge handles one, with the opposite side held still.
    // handle is the new position of the dragged handle, while topLeft and bottomRight describe the
    // box before the drag. An unknown number returns the point unchanged.
    switch (nHandle) {
    case 0: out = CPoint(mapAxis(pt.x, r, l, handle.x), mapAxis(pt.y, b, t, handle.y)); break;
    case 1: out = CPoint(pt.x, mapAxis(pt.y, b, t, handle.y)); break;
    case 2: out = CPoint(mapAxis(pt.x, l, r, handle.x), mapAxis(pt.y, b, t, handle.y)); break;
    case 3: out = CPoint(mapAxis(pt.x, l, r, handle.x), pt.y); break;
    case 4: out = CPoint(mapAxis(pt.x, l, r, handle.x), mapAxis(pt.y, t, b, handle.y)); break;
    case 5: out = CPoint(pt.x, mapAxis(pt.y, t, b, handle.y)); break;
    case 6: out = CPoint(mapAxis(pt.x, r, l, handle.x), mapAxis(pt.y, t, b, handle.y)); break;
    case 7: out = CPoint(mapAxis(pt.x, r, l, handle.x), pt.y); break;
    default: break;
    }
    return out;
}

void CCustomSymbolObject::Modification(CPoint& pt, int nHandle) {
    // For a line pt is the new position of the end point, and the method returns without
    // FinishStroke. For the other kinds pt is a distance: a handle at (30,20) with pt (5,0) goes
    // to (35,20).
    if (kind_ == CustomObjectKind::Line) {
        if (nHandle == 0 || nHandle == 6) pointAt(0) = pt;
        else if (nHandle == 2 || nHandle == 4) pointAt(1) = pt;
        return;
    }
    if (nHandle >= 0 && nHandle < kHandleCount) {
        const CPoint old = handlePosition(nHandle);
        const CPoint moved(clamp32(std::int64_t{old.x} + pt.x), clamp32(std::int64_t{old.y} + pt.y));
        // The old box is copied once, so that all points and bitmaps are mapped from the same
        // starting state.
        const CPoint topLeft = bound_.TopLeft();
        const CPoint bottomRight = bound_.BottomRight();
        for (CPoint& p : points_) p = ReCalcPoint(p, moved, topLeft, bottomRight, nHandle);
        for (auto& b : bitmaps_) {
            if (!b || !b->hasImage()) continue;
            const CPoint from(b->position_[1], b->position_[0]);
            // Both corners of the picture are mapped and the size is their difference, so it
            // becomes negative when the drag goes past the fixed side.
            const CPoint to(clamp32(std::int64_t{from.x} + b->displayWidth_), clamp32(std::int64_t{from.y} + b->displayHeight_));
            const CPoint a = ReCalcPoint(from, moved, topLeft, bottomRight, nHandle);
            const CPoint c = ReCalcPoint(to, moved, topLeft, bottomRight, nHandle);
            b->position_[1] = a.x;
            b->position_[0] = a.y;
            b->displayWidth_ = clamp32(std::int64_t{c.x} - a.x);
            b->displayHeight_ = clamp32(std::int64_t{c.y} - a.y);
        }
    }
    FinishStroke();
}

void CCustomSymbolObject::Modification(CPoint& pt, int nHandle, CRect) {
    const bool curve = kind_ == CustomObjectKind::Bezier || kind_ == CustomObjectKind::Band;
    // Here pt is an absolute position, not a distance, and the rectangle is ignored. Other kinds
    // and handle 7 go straight to FinishStroke.
    if (curve && nHandle < 7) {
        const bool band = kind_ == CustomObjectKind::Band;
        const auto moveEnd = [&](std::size_t end, std::size_t control, std::size_t bandControl) {
            CPoint& e = pointAt(end);
            // The control points travel with their end by the same distance, which keeps the
            // curve's direction there. Moving an end from (10,10) to (13,8) takes a control at
            // (20,0) to (23,-2).
            const std::int64_t dx = std::int64_t{pt.x} - e.x;
            const std::int64_t dy = std::int64_t{pt.y} - e.y;
            const auto shift = [&](CPoint& p) { p = CPoint(clamp32(p.x + dx), clamp32(p.y + dy)); };
            shift(pointAt(control));
            if (band) shift(pointAt(bandControl));
            e = pt;
        };
        switch (nHandle) {
        case 0: pointAt(2) = pt; break;
        case 2: pointAt(3) = pt; break;
        // Points 4 and 5 exist in bands; a four-point curve makes pointAt throw here, and
        // IsControlPoint reports handles 1 and 3 only for bands among the curves.
        case 1: pointAt(4) = pt; break;
        case 3: pointAt(5) = pt; break;
        case 6: moveEnd(0, 2, 4); break;
        case 4: moveEnd(1, 3, 5); break;
        default: break;
        }
    }
    FinishStroke();
}

void CCustomSymbolObject::Modification(float fx, float fy) {
    if (kind_ == CustomObjectKind::Bezier || kind_ == CustomObjectKind::Band) {
        const auto scale = [](std::int32_t v, float f) {
            const double s = std::trunc(static_cast<double>(v) * static_cast<double>(f));
            // The value is limited before the cast, since converting a double outside the 64-bit
            // range is undefined. Infinite and not-a-number results become 0.
            return std::isfinite(s) ? clamp32(static_cast<std::int64_t>(std::clamp(s, -9.2e18, 9.2e18))) : 0;
        };
        // Scaling is about the coordinate origin and not the box, so the curve moves as well as
        // changing size. -7 times 0.5 is cut to -3.
        for (CPoint& p : points_) p = CPoint(scale(p.x, fx), scale(p.y, fy));
    }
    FinishStroke();
}

int CCustomSymbolObject::ModifyBmpObject(int nHandle, CPoint pt) {
    CRect box = bound_;
    switch (nHandle) {
    case 0: box.left = pt.x; box.top = pt.y; break;
    case 1: box.top = pt.y; break;
    case 2: box.right = pt.x; box.top = pt.y; break;
    case 3: box.right = pt.x; break;
    case 4: box.right = pt.x; box.bottom = pt.y; break;
    case 5: box.bottom = pt.y; break;
    case 6: box.left = pt.x; box.bottom = pt.y; break;
    case 7: box.left = pt.x; break;
    default: break;
    }
    // Dragging a side past the opposite one swaps them, so the sizes below do not become negative.
    box.NormalizeRect();
    // Each bitmap with an image receives the whole box, so several bitmaps in one object end up on
    // top of each other.
    for (auto& b : bitmaps_) {
        if (!b || !b->hasImage()) continue;
        b->position_[1] = box.left;
        b->position_[0] = box.top;
        b->displayWidth_ = clamp32(std::int64_t{box.right} - box.left);
        b->displayHeight_ = clamp32(std::int64_t{box.bottom} - box.top);
    }
    FinishStroke();
    return 0;
}

void CCustomSymbolObject::SymmetricalObject(CPoint centre, int bMirrorX, int bMirrorY) {
    for (CPoint& p : points_) {
        // With the centre at 10, an x of 3 becomes 17. The two flags work independently, and only
        // the points are mirrored; bound_ is left as it was.
        if (bMirrorX) p.x = clamp32(2 * std::int64_t{centre.x} - p.x);
        if (bMirrorY) p.y = clamp32(2 * std::int64_t{centre.y} - p.y);
    }
}

void CCustomSymbolObject::GetTopBottomPoint(CPoint& smallest, CPoint& largest) {
    if (kind_ == CustomObjectKind::Bitmaps) {
        smallest = bound_.TopLeft();
        largest = bound_.BottomRight();
        return;
    }
    smallest = CPoint(0, 0);
    largest = CPoint(0, 0);
    if (points_.empty()) {
        // An object without points also has its stored box cleared, a side effect of what
        // otherwise only reads for this kind.
        bound_ = CRect();
        return;
    }
    smallest = largest = points_.front();
    for (const CPoint& p : points_) {
        // The axes are handled separately, so the results are box corners and need not be points
        // of the object: (0,9) and (5,2) give (0,2) and (5,9).
        smallest = CPoint(std::min(smallest.x, p.x), std::min(smallest.y, p.y));
        largest = CPoint(std::max(largest.x, p.x), std::max(largest.y, p.y));
    }
}

void CCustomSymbolObject::Zoom(CPoint centre, unsigned int nPercent) {
    // MulDiv takes signed 32-bit values, so a larger percentage is limited to the greatest of
    // them.
    const std::int32_t percent = platform::clampTo<std::int32_t>(std::int64_t{nPercent});
    constexpr std::int32_t kWhole = 100;
    for (CPoint& p : points_) {
        // Only the distance from the centre is scaled: with the centre at 10 and 150 percent, 30
        // becomes 40. MulDiv rounds to whole units, so zooming out and in again need not restore
        // the points, and 0 percent puts them all on the centre.
        p.x = clamp32(centre.x + std::int64_t{MulDiv(clamp32(std::int64_t{p.x} - centre.x), percent, kWhole)});
        p.y = clamp32(centre.y + std::int64_t{MulDiv(clamp32(std::int64_t{p.y} - centre.y), percent, kWhole)});
    }
    FinishStroke();
}

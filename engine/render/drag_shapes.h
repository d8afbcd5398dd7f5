// Drag templates of the free graphic shapes: rectangles, rounded rectangles, ellipses and straight lines.
// Each draws a new shape from the press point to the release point, or moves or reshapes an existing one
// by a control point (m_nCtrlIndex of the CTempMsg part), with an outline ghost drawn in the not-XOR mix.
//
// Coordinates: points are view coordinates (page origin + page coordinates). MakeMsg stores the shape in
// the measure under its reference point (x in 1/256 of the measure's usable width, vertical values at the
// staff's size and the symbol's size), or page-relative and unscaled where no measure is found.
// Pen rule: MulDiv(line width in points, vertical dpi, 72) device pixels; width 0 a dotted pen of width 0.
#pragma once

#include "engine/render/drag_template.h"

// Rectangle (kind 39). Handles when moving: 0 top-left, 1 bottom-left, 2 bottom-right, 3 top-right,
// 4 the whole symbol.
class CTempRectMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempRectMsg();
    using CKvMsg::Initialize;
    // Sets the prototype's kind.
    virtual void Initialize();

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
};

// Rounded rectangle (kind 40): the corner ellipse is a quarter of the smaller side.
class CTempRoundRectMsg : public CTempRectMsg {
public:
    CTempRoundRectMsg();
    void Initialize() override;
    void DrawDraging(CDC* pDC) override;
};

// Ellipse (kind 38). Handles when moving: 0 top edge, 1 left edge, 2 bottom edge, 3 right edge (each moves
// that side only), 4 the whole symbol.
class CTempEllipseMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempEllipseMsg();
    using CKvMsg::Initialize;
    virtual void Initialize();

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
};

// Straight line (kind 24). Handles when moving: 0 start, 2 the whole symbol, any other the end. With Shift
// down the moving end snaps horizontal, vertical or to 45 degrees against the fixed end.
class CTempLineMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempLineMsg();
    using CKvMsg::Initialize;
    virtual void Initialize();

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
};

namespace quorbel {
// The Shift lock of a line: the moving point snapped against the fixed one (dy x 64 < dx x 37 horizontal,
// dx x 64 < dy x 37 vertical, otherwise 45 degrees of horizontal extent dx in the mouse's quadrant).
POINT dragLockDirection(POINT fixed, POINT mouse);
// The pen of the pen rule in device pixels for a line width in points on a DC (0: dotted).
int dragPenWidth(CDC& dc, int lineWidthPoints);
}  // namespace quorbel

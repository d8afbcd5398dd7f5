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

// Hairpin (kind 19): press at the apex, drag to the first open end; the second open end mirrors it about
// the apex's horizontal. Handles when moving: 0 apex, 1 first open end, 2 second open end, 3 the whole.
class CTempDeCreMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempDeCreMsg();
    using CKvMsg::Initialize;
    virtual void Initialize();

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;

    CPoint m_ptGrab;  // grab point of a whole-symbol move (m_ptHit holds the second open end)
};

// Bracket with hooks (kind 41): from (start x, start y - space) down to the start, across to the end and
// down to (end x, end y + space). Handles when moving: 0 start, 1 end, 2 the whole.
class CTempInversNMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempInversNMsg();
    using CKvMsg::Initialize;
    virtual void Initialize();

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
};

// Bracket with a peak (kind 43): left end m_ptOrg, peak m_ptEnd, right end m_ptHit, all on one y; the
// peak stays at least h inside both ends (h = staff space x staff scale / 100). Handles when moving:
// 0 the whole, 1 the right end, any other the peak.
class CTempInversMMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempInversMMsg();
    using CKvMsg::Initialize;
    virtual void Initialize();

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;

    CPoint m_ptGrab;  // grab point of a whole-symbol move
};

// Bent line (kind 68) or octave line (kind 16), chosen by the prototype's style (m_wStyle): 0 bent line;
// 1 and 2 octave line of glyph 1 and 2 lowered by half a space; 3 and 4 the same with variant 1. A line
// across to the end x, then a hook to the end y. Handles when moving: 0 the whole, 1 the end x, 2 the end.
class CTempCurvedLineMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempCurvedLineMsg();
    using CKvMsg::Initialize;
    virtual void Initialize();

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
};

// Trill line (kind 33): the end stays right of the start and both ends share one y. Handles when moving:
// 0 start, 1 end, 2 the whole.
class CTempTrillsMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempTrillsMsg();
    using CKvMsg::Initialize;
    virtual void Initialize();

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
};

// Rolled-chord line (kind 13): style (the sub-kind the renderer reads, m_wStyle) 1 keeps it vertical;
// styles 2 and 3 make nothing from a click. A click (no height) on a note spans the
// note's chord from half a space above its top note to a space below its bottom note, 1.5 spaces left.
// Handles when moving: 0 the whole, any other the end.
class CTempRollChordMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempRollChordMsg();
    using CKvMsg::Initialize;
    virtual void Initialize();

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
};

// Page slur (kind 46): start, end and a top point (m_ptHit) joined by two elliptic quarter arcs. Handles
// when moving: 0 start, 1 end, 2 top, 3 the whole.
class CTempPageSlurMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempPageSlurMsg();
    using CKvMsg::Initialize;
    virtual void Initialize();

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;

    CPoint m_ptGrab;  // grab point of a whole-symbol move
};

class CCustomSymbol;

// Custom symbol (kind 80): a user drawing kept in the symbol's head bytes (engine/harmony/custom_symbol.h).
// The editing interface prepares the prototype (the drawing's record in its head) for a new symbol and
// commits it with AddCustomSymbolMsg, giving the drawing's size; a moved symbol travels as a bitmap ghost
// of its drawing (every handle moves the whole symbol) and lands page-level where its ghost stands.
class CTempCustomSymbolMsg : public CKvMsg, public CTempGraphMsg {
public:
    CTempCustomSymbolMsg();
    using CKvMsg::Initialize;
    // Sets the prototype's kind and forgets the drawing in use.
    virtual void Initialize();
    // The prototype placed page-level at pt (view coordinates): its x and y, its page and system; pMeas is
    // left as it is. Returns the prototype.
    virtual CKvMsg* MakeMsg(CPoint pt, CKvMeas*& pMeas);
    // Commits the prototype at pt with the size of rc as one undo step: a new symbol takes the options'
    // colour and line width, size 16 and voice 1; a move adds the copy, then deletes the source (unless
    // Alt made it a copy). 1 done, 0 when the symbol cannot be added (the source is kept), -1 without a
    // document or page.
    virtual short AddCustomSymbolMsg(CPoint pt, CRect rc);

    void InitDragingParameter(CPoint pt) override;
    void UpdateDragingParameter(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    // Writes the position (a new symbol also its kind, drawing and size) of the prototype placed by
    // MakeMsg(pt, pMeas): at the ghost's anchor for a move, at pt for a new symbol.
    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;

    CCustomSymbol* m_pCustomSymbol = nullptr;  // the drawing the editing interface works on; not owned
};

namespace quorbel {
// The page slur's ends before it is stored: ordered left to right and pushed one unit apart so that the
// slur has width (start, end and top in view coordinates; start and end are changed).
void dragPageSlurEnds(POINT& start, POINT& end, POINT top);
// The Shift lock of a line: the moving point snapped against the fixed one (dy x 64 < dx x 37 horizontal,
// dx x 64 < dy x 37 vertical, otherwise 45 degrees of horizontal extent dx in the mouse's quadrant).
POINT dragLockDirection(POINT fixed, POINT mouse);
// The pen of the pen rule in device pixels for a line width in points on a DC (0: dotted).
int dragPenWidth(CDC& dc, int lineWidthPoints);
}  // namespace quorbel

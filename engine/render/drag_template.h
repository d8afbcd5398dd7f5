// Drag templates: the object that shows a symbol under the mouse before it exists in the score and turns a
// finished gesture into one undo step that places, moves or copies it.
//
// A concrete template derives first from its symbol class (the prototype: kind, size, colour, text of the
// symbol being placed) and second from CTempMsg (bitmap ghost) or CTempGraphMsg (outline ghost). The editing
// interface owns one template of each kind and calls, on the user-interface thread:
//   OnMouseMove(pt, dc, doc, zoom)   while hovering with a palette tool (park at (-100, -500) to hide);
//   BeginDrag(pt, doc, zoom, symbol under the mouse or null, grabbed control point);
//   Drag(dc, pt)                     for each move with the button held;
//   EndDrag(pt)                      on release, then repaints the view (the ghost is not removed).
// The device context of OnMouseMove and Drag must be the one the ghost was last shown on.
//
// Ghosts: a bitmap ghost is black drawing on white in m_pMemDC, shown and removed by one and the same
// inverting copy (CMemoryDC::MemCopyBits, destination XNOR source); an outline ghost is drawn with the
// not-XOR pen mix (R2_NOTXORPEN), which is its own inverse. Both need geometry without anti-aliasing.
//
// Implementation: drag_template.cpp (protocol and commit), drag_shapes.cpp and drag_custom.cpp (graphic
// shapes, custom symbols), drag_objects.cpp (texts, dynamics, lyrics, bitmaps, staff names, metronome marks,
// fret and rhythm previews), drag_previews.cpp (note palette previews), drag_chord.cpp (chord symbols),
// drag_picture.cpp (pictures), drag_seams.cpp (the engine calls).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/model/kv_msg.h"
#include "engine/render/score_view.h"
#include "platform/core/colorref.h"
#include "platform/core/rect.h"

class CDC;
class CFontDatas;
class CKvCtrlTool;
class CKvDoc;
class CKvMeas;
class CKvPage;

namespace quorbel {
// Where the editing interface parks a ghost to hide it.
inline constexpr POINT kDragParkingPoint{-100, -500};
// The anchor of the measuring pass, far outside every page.
inline constexpr POINT kDragMeasuringAnchor{-1000, -1000};
// Virtual keys the templates read through RenderServices::keyDown.
inline constexpr int kVirtualKeyShift = 16;
inline constexpr int kVirtualKeyAlt = 18;
// m_nCopyState values.
inline constexpr std::uint8_t kDragMove = 0;
inline constexpr std::uint8_t kDragCopyPending = 1;
inline constexpr std::uint8_t kDragCopying = 2;

// True when the key is down now (RenderServices::keyDown; none: every key up).
bool dragKeyDown(int virtualKey);
// RenderServices::messageBeep; none: silent.
void dragMessageBeep(unsigned type);
// The view origin of a page (multi-page view puts pages side by side); (0, 0) without a page.
POINT dragPageOrigin(CKvDoc& doc, CKvPage* page);
// The origin of a measure on its page (page coordinates): its block's origin plus the measure's own offset;
// none when no block of the page shows it.
bool dragMeasOrigin(CKvPage& page, CKvMeas& meas, POINT& origin);
// The size percentage of the staff that owns a measure (100 without one).
int dragStaffPercent(const CKvMeas* meas);

// Where a symbol made at a view point is stored: the measure under it (hit test, which also makes it the
// document's current measure) with its origin in view coordinates and its staff's size percentage, or the
// page (meas null, origin the page origin, percent 100).
struct DragFrame {
    CKvMeas* meas = nullptr;
    POINT origin{};
    int percent = 100;
};
DragFrame dragFrameAt(CKvDoc& doc, CKvPage* page, POINT view);
// The view position of a stored symbol: page-level x, y; measure-level the measure origin, MeasXToAbsX(x,
// kind) and the y scaled (dragScaleY, bySize: also by the symbol's size).
POINT dragViewPosition(CKvDoc& doc, CKvPage* page, const CKvMsg& msg, bool bySize);
// A stored vertical value shown at staff percent p and size z (sixteenths): MulDiv(v, p, 100) x z / 16,
// truncated; and back: MulDiv(v, 100, q) x 16 / z.
int dragScaleY(int v, int percent, int size);
int dragUnscaleY(int v, int percent, int size);
}  // namespace quorbel

// The common base of the drag templates (bitmap ghost).
class CTempMsg {
public:
    CTempMsg();
    CTempMsg(const CTempMsg&) = delete;
    CTempMsg& operator=(const CTempMsg&) = delete;
    virtual ~CTempMsg();

    // Builds m_rcBound (measuring pass at kDragMeasuringAnchor) and the ghost bitmap; a null pDC draws on a
    // screen DC (EngineContext::makeScreenDC). nFontSize (staff height in points x 10) and nLineSpace are
    // passed on for the templates; the base does not use them. Returns 1.
    virtual int CalcBoundingRect(CDC* pDC, short nFontSize, short nLineSpace);
    virtual CRect GetBoundingRect();
    // Hover display: removes the ghost at the old anchor and shows it at pt. Returns 1.
    virtual short OnMouseMove(CPoint pt, CDC* pDC, CKvDoc* pDoc, short nZoom);
    // Starts a gesture on pMsg (null: a new symbol); Alt down makes it a copy. -1 without a document, else 1.
    virtual short BeginDrag(CPoint pt, CKvDoc* pDoc, short nZoom, CKvMsg* pMsg, int nCtrlIndex);
    // One step of the gesture. Returns 1.
    virtual short Drag(CDC* pDC, CPoint pt);
    // Commits the gesture as one undo step: 1 done, -1 nothing made (nothing changed), 0 out of memory
    // (the source symbol is kept).
    virtual short EndDrag(CPoint pt);
    // Completes the symbol to add and names the measure that will own it (null: page-level).
    virtual void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas);
    // Draws the ghost at m_ptOrg; in the measuring pass it also sets m_rcBound.
    virtual void DrawDraging(CDC* pDC);
    virtual void UpdateDragingParameter(CPoint pt);
    virtual void InitDragingParameter(CPoint pt);

    CPoint GetOriginalPoint() const { return m_ptOrg; }

    CRect m_rcBound;                 // ghost bounds relative to the anchor, logical units of the page
    int m_fBoundReady = 0;           // 1: m_rcBound and the bitmap match the content and zoom
    CKvMsg* m_pOrgMsg = nullptr;     // the symbol being moved or copied; not owned
    CKvDoc* m_pDoc = nullptr;        // not owned
    CKvPage* m_pPage = nullptr;      // the page the symbol goes to; not owned
    CKvCtrlTool* m_pCtrlTool = nullptr;
    CFontDatas* m_pFontDatas = nullptr;
    std::int16_t m_nCtrlIndex = 0;   // grabbed control point of m_pOrgMsg
    std::int16_t m_nZoom = 100;      // view zoom in percent the ghost bitmap was built for
    std::uint8_t m_nCopyState = quorbel::kDragMove;
    CPoint m_ptOrg{quorbel::kDragParkingPoint.x, quorbel::kDragParkingPoint.y};  // the anchor
    CPoint m_ptEnd;                  // second point, or a size, per template
    CPoint m_ptHit;                  // grab point or grab offset, per template
    COLORREF m_clrColor = 0;         // of outline ghosts and of the symbol made
    std::unique_ptr<CMemoryDC> m_pMemDC;  // the ghost bitmap; made on first use

protected:
    // The local symbol EndDrag fills and adds (a plain symbol; templates whose symbols carry data of their
    // own give their class).
    virtual std::unique_ptr<CKvMsg> makeCommitSymbol();
    // One inverting copy of the ghost bitmap at the current anchor (shows or removes it).
    void toggleGhost(CDC* pDC);
    // CalcBoundingRect with the document's staff sizes.
    void prepareGhost(CDC* pDC);
    // The document, its options and fonts, and its current page.
    void takeDocument(CKvDoc* pDoc);
    // The measure a symbol hangs in, directly or through its note (null for page-level symbols).
    static CKvMeas* ownerMeas(const CKvMsg& msg);
};

// Outline ghosts: Drag erases and redraws the outline instead of copying a bitmap.
class CTempGraphMsg : public CTempMsg {
public:
    short Drag(CDC* pDC, CPoint pt) override;
};

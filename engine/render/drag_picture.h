// The picture template: moves and resizes a picture placed on a page (CKvImageMsg). It repeats the drag
// protocol of CTempMsg without its bases and works on the picture itself: Drag changes the picture's
// geometry and draws nothing (the caller invalidates the old and new rectangles and the view repaints the
// picture in place). Handle codes: 1200 move, 1203 free resize by the second corner, 1210 resize keeping
// the picture's proportions. EndDrag puts the picture on the page under the release point (multi-page
// view) and pushes it back wholly onto the page.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/render/drag_template.h"

class CKvImageMsg;

namespace quorbel {
inline constexpr int kPictureMove = 1200;
inline constexpr int kPictureResize = 1203;
inline constexpr int kPictureResizeKeepRatio = 1210;
}  // namespace quorbel

class CTempImageMsg {
public:
    CTempImageMsg();
    CTempImageMsg(const CTempImageMsg&) = delete;
    CTempImageMsg& operator=(const CTempImageMsg&) = delete;
    ~CTempImageMsg();

    // Stores the document and its current page; the picture is repainted by the view, so there is no ghost
    // to move. Returns 1.
    short OnMouseMove(CPoint pt, CDC* pDC, CKvDoc* pDoc, short nZoom);
    // -1 without a document; 0 when the copy of an Alt drag cannot be made; else 1. Backs the current page
    // up and continues on its live copy (an Alt drag adds a copy of the picture there and drags the copy).
    short BeginDrag(CPoint pt, CKvDoc* pDoc, short nZoom, CKvImageMsg* pImage, int nHandle);
    short Drag(CDC* pDC, CPoint pt);
    short EndDrag(CPoint pt);
    // m_rcBound from the picture rectangle. Returns 1.
    int CalcBoundingRect(CDC* pDC, short nFontSize, short nLineSpace);
    CRect GetBoundingRect() const { return m_rcBound; }
    // The picture stretched into its rectangle when both sides are at least 2.
    void DrawDraging(CDC* pDC);
    void UpdateDragingParameter(CPoint pt);
    void InitDragingParameter(CPoint pt);
    // The picture's page-relative place and size from the rectangle (the starting size from the first corner
    // when the rectangle is empty or inverted).
    void MakeMsg(CPoint pt, CKvImageMsg* pImage);
    CPoint GetOriginalPoint() const { return m_ptStart; }

    CRect m_rcBound;
    int m_fBoundReady = 0;
    std::int32_t m_nOrgWidth = 0;      // the picture's size at the start of the gesture
    std::int32_t m_nOrgHeight = 0;
    CKvImageMsg* m_pImageMsg = nullptr;  // not owned
    int m_fActive = 0;                   // a gesture is under way
    CKvPage* m_pPage = nullptr;
    CKvDoc* m_pDoc = nullptr;
    CKvCtrlTool* m_pCtrlTool = nullptr;
    CFontDatas* m_pFontDatas = nullptr;
    std::int16_t m_nCtrlIndex = 0;       // handle code
    std::int16_t m_nZoom = 100;
    std::uint8_t m_nCopyState = quorbel::kDragMove;
    CPoint m_ptImage1;                   // picture rectangle, view coordinates: first corner
    CPoint m_ptImage2;                   // second corner
    CPoint m_ptStart;
    CPoint m_ptLast;
    std::unique_ptr<CMemoryDC> m_pMemDC;
};

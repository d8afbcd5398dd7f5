// Drag templates of symbols that draw themselves: dynamics marks (placed or moved with a bitmap ghost made
// by the mark's own drawing) and lyrics (moved sideways under their note).
#pragma once

#include "engine/model/kv_msg_classes.h"
#include "engine/render/drag_template.h"

// Dynamics mark (kind 27). The editing interface sets the mark (sub-kind) in the prototype. A new mark is
// anchored at the mouse; a moved one keeps the offset from its anchor to where it was grabbed.
class CTempDynamicMsg : public CKvDynamicMsg, public CTempMsg {
public:
    CTempDynamicMsg();

    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
    void DrawDraging(CDC* pDC) override;
    void UpdateDragingParameter(CPoint pt) override;
    void InitDragingParameter(CPoint pt) override;
};

// Lyric (kind 25): the caller copies the lyric into the prototype before the gesture. The lyric moves
// sideways only and stops with its left edge at the page's left edge; Alt never copies it. EndDrag writes
// the new offset into the lyric (the measure was backed up by BeginDrag) and makes nothing else.
class CTempLyricMsg : public CKvLyricMsg, public CTempMsg {
public:
    CTempLyricMsg();

    // -1 without a document, without a lyric or when the prototype has no control rectangle (which the
    // left stop needs); else 1.
    short BeginDrag(CPoint pt, CKvDoc* pDoc, short nZoom, CKvMsg* pMsg, int nCtrlIndex) override;
    short EndDrag(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void UpdateDragingParameter(CPoint pt) override;
    void InitDragingParameter(CPoint pt) override;

    CSize m_szText;  // extent the lyric reported when it last drew itself
};

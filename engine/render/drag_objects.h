// Drag templates of symbols that draw themselves: free texts, dynamics marks, bitmap symbols (placed or
// moved with a bitmap ghost made by the symbol's own drawing), metronome marks (moved or resized), lyrics
// (moved sideways under their note), staff names (dragged; the caller applies the offset) and the hover
// previews of fret diagrams and rhythm patterns.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/fret_board.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/kv_msg_classes.h"
#include "engine/render/drag_template.h"

namespace quorbel {
// The head record of a new free text: tags 1 (-2), 2 font number, 3 style, 4 size, 5 and 7 (0), 9 (0), then
// tag 6 with the text in UTF-16 (little-endian, no terminator) and the run trailer that marks UTF-16.
// text is UTF-8.
std::vector<std::uint8_t> makeTextHeadRecord(const char* text, short fontNumber, short size, unsigned char style);
}  // namespace quorbel

// Free text (kind 6 after Initialize): a box from the anchor m_ptOrg to the far corner m_ptEnd. MakeMsg keeps
// the box on the paper: x from -left margin to printable width + right margin, y from -top margin to
// printable height + bottom margin (page coordinates; the far edge first, the near edge winning).
class CTempTextMsg : public CKvTextMsg, public CTempMsg {
public:
    CTempTextMsg();
    using CKvTextMsg::Initialize;
    // A fresh head record for the text (UTF-8), font number, size and style; kind 6.
    virtual void Initialize(const char* text, short fontNumber, short size, unsigned char style);

    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
    void DrawDraging(CDC* pDC) override;
    void UpdateDragingParameter(CPoint pt) override;
    void InitDragingParameter(CPoint pt) override;
};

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

// Bitmap symbol (kind 82): placed or moved whole; the ghost is the picture stretched into the symbol's box
// (halftone, source AND destination) and the commit carries the picture along.
class CTempBitmapMsg : public CBitmapMsg, public CTempMsg {
public:
    CTempBitmapMsg();

    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
    void DrawDraging(CDC* pDC) override;
    void UpdateDragingParameter(CPoint pt) override;
    void InitDragingParameter(CPoint pt) override;

protected:
    std::unique_ptr<CKvMsg> makeCommitSymbol() override;
};

// Staff name (kind 73): the caller copies the name into the prototype (its x and y are the name's view
// anchor: the name ends there, centred on it). The drag moves the ghost and adds the step to the
// prototype's offset fields (m_nX2, m_nY2), keeping the name's box right of and below the page origin;
// EndDrag changes nothing and the caller applies the offsets. BeginDrag backs up the current page.
class CTempStaffNameMsg : public CKvStaffNameMsg, public CTempMsg {
public:
    CTempStaffNameMsg();

    short BeginDrag(CPoint pt, CKvDoc* pDoc, short nZoom, CKvMsg* pMsg, int nCtrlIndex) override;
    short EndDrag(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void UpdateDragingParameter(CPoint pt) override;
    void InitDragingParameter(CPoint pt) override;

    CSize m_szText;  // extent of the name as it last measured itself
};

// Metronome mark (kind 5), moved (handle 0) or resized by its far corner (any other handle); nothing
// without a source symbol. The size the gesture reaches is written into the symbol made.
class CTempMetronomMsg : public CKvMsg, public CTempMsg {
public:
    CTempMetronomMsg();

    void MakeMsg(CPoint pt, CKvMsg* pMsg, CKvMeas*& pMeas) override;
    void DrawDraging(CDC* pDC) override;
    void UpdateDragingParameter(CPoint pt) override;
    void InitDragingParameter(CPoint pt) override;
};

// Hover preview of a fret diagram (shown with OnMouseMove only): the diagram's frame at the anchor.
class CTempFretBoard : public CFretBoard, public CTempMsg {
public:
    explicit CTempFretBoard(std::int16_t glyphSize = kDefaultFretGlyphSize, const char* face = kMusicFontFace);
    void DrawDraging(CDC* pDC) override;
};

// Hover preview of a rhythm pattern (shown with OnMouseMove only): the pattern's name at the anchor.
class CTempRhythm : public CRhythm, public CTempMsg {
public:
    CTempRhythm();
    void DrawDraging(CDC* pDC) override;
};

#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/model/kv_msg.h"

class CFontDatas;
class CKvCtrlTool;

// The drawing classes of the symbol record. Each is the CKvMsg record with other drawing slots and no
// data of its own: the renderer copies a stored symbol of its kind into a temporary object of the class
// and calls the drawing slot there (the id and the selection come along with the copy). Drawing code
// puts back every font, colour and alignment it changes on the device context.
// text_msgs.cpp (texts, lyrics, staff names, dynamics), metronome_msg.cpp.

// Multi-line rich text (kinds 4, 6, 7): the item stream of text_item_stream.h in the head.
class CKvTextMsg : public CKvMsg {
public:
    CKvTextMsg() = default;
    CKvTextMsg& operator=(const CKvMsg& src) {
        CKvMsg::operator=(src);
        return *this;
    }
    using CKvMsg::DrawMsg;
    // Draws the text into the box rect (device units; grown back by the margins on return) and returns
    // its extent; (0, 0) for a hidden text (value word non-zero). page is what "#P" shows; printing
    // non-zero draws a selected text in its own colours. The tool, zoom and reserved values are not used.
    virtual CSize DrawMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas* pFonts, short nZoom, int nPage,
                          int nReserved, int bPrinting);
    CSize DrawHMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas* pFonts, short nZoom, int nPage,
                   int nReserved, int bPrinting);
    CSize DrawVMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas* pFonts, short nZoom, int nPage,
                   int nReserved, int bPrinting);
    // Replaces "#P"/"#p" by the page, "#T"/"#t" by the local hour:minute and "#D"/"#d" by year/month/day
    // (engine context's clock), in that order.
    static void AnalizeText(std::string& text, int nPage);

private:
    CSize drawRich(CDC* dc, CRect* rect, CFontDatas* fonts, int page, int printing, bool vertical);
    short RichTextLineOut(CDC* dc, POINT pt, std::span<const std::uint8_t> items, CFontDatas* fonts, int page,
                          int printing);
    short RichHTextLineOut(CDC* dc, POINT pt, std::span<const std::uint8_t> items, CFontDatas* fonts, int page,
                           int printing);
    short RichVTextLineOut(CDC* dc, POINT pt, std::span<const std::uint8_t> items, CFontDatas* fonts, int page,
                           int printing);
    short lineOut(CDC* dc, POINT pt, std::span<const std::uint8_t> items, CFontDatas* fonts, int page, int printing,
                  bool vertical);
};

// A lyric syllable (kind 25 under a note): the 16-byte header of text_records.h and UTF-16 characters.
class CKvLyricMsg : public CKvMsg {
public:
    CKvLyricMsg() = default;
    CKvLyricMsg& operator=(const CKvMsg& src) {
        CKvMsg::operator=(src);
        return *this;
    }
    using CKvMsg::DrawMsg;
    // Draws the syllable centred on (rect.left, rect.top) and records the anchor (m_nX2, m_nY2) and the
    // control rectangle (point 0 and the layout words); returns its size, (0, 0) when nothing is drawn.
    CSize DrawMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas* pFonts, short nZoom, int nFlag) override;
};

// A staff name (kind 73): the four-name record of the staff; name 1 is drawn.
class CKvStaffNameMsg : public CKvMsg {
public:
    CKvStaffNameMsg() = default;
    CKvStaffNameMsg& operator=(const CKvMsg& src) {
        CKvMsg::operator=(src);
        return *this;
    }
    using CKvMsg::DrawMsg;
    // Draws the name ending at rect.left, centred on rect.top; with bOwnFont the options' font F3 and
    // staff-name colour, else the caller's font, colour and alignment. Returns the name's size.
    CSize DrawMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas* pFonts, short nZoom,
                  int bOwnFont) override;
    // Name 1 of the head's record (code-page bytes).
    std::string displayName() const;
};

// A dynamic mark (kind 27).
class CKvDynamicMsg : public CKvMsg {
public:
    CKvDynamicMsg() = default;
    CKvDynamicMsg& operator=(const CKvMsg& src) {
        CKvMsg::operator=(src);
        return *this;
    }
    using CKvMsg::DrawMsg;
    // Draws the glyph of m_wType at (x, y) in the selected music font; returns its size.
    virtual CSize DrawMsg(CDC* pDC, short x, short y);
};

// A metronome mark (kind 5). m_wFlags 1: version 1 (fonts, size and words from the head), else
// version 0 (options font F6, no words).
class CKvMetronomMsg : public CKvMsg {
public:
    CKvMetronomMsg() = default;
    CKvMetronomMsg& operator=(const CKvMsg& src) {
        CKvMsg::operator=(src);
        return *this;
    }
    using CKvMsg::DrawMsg;
    // Anchor (rect left, rect top): the left end on the baseline. zoom in percent; plain non-zero draws
    // a selected mark in its own colour. Version 1 reads the line spacing of the engine context.
    virtual CSize DrawMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas* pFonts, short nZoom, int nExtra,
                          int bPlain);

private:
    CSize DrawVersion0(CDC* dc, CRect* rect, CKvCtrlTool* tool, CFontDatas* fonts, short zoom, int plain);
    CSize DrawVersion1(CDC* dc, CRect* rect, CFontDatas* fonts, short zoom, int plain);
};

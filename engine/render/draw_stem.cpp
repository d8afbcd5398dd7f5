// Stems (from the font's stem pieces, or as rectangles) and flags, and the grace-note slash.
//
// Crisp screen output: the font's stem is a tenth of a head wide (about half a device pixel at 100 %
// on a 16-pixel staff), which anti-aliasing turns into a grey smear. Screen passes therefore draw each
// stem as one rectangle snapped to device pixels and at least one pixel wide, in the ink column of the
// stem piece; printer and PDF passes draw the pieces. Measured widths are the same either way.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_msg.h"
#include "engine/render/draw_support.h"
#include "engine/render/note_roles.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace roles = quorbel::roles;

namespace {
// Draws a note's stem and then its flag, with a negative stem length meaning that the stem rises.
// DrawNoteBar_Tail finds the start through GetFontBarPos, chooses the colour and calls
// DrawNoteFontBar, which draws the stem and returns the point where a flag glyph belongs, or (-1,
// -1) if it has none. Stems shorter than one font piece go on to DrawNoteBar, which fills a
// rectangle in device pixels. Text colour, alignment and mapping are shared device state, so each
// routine puts back what it changed.
constexpr int kStemThousandths = 30;  // stem piece ink width in thousandths of the staff height
constexpr std::uint8_t kSlashedGraceMark = 'O';
}  // namespace

// Fills the logical rectangle snapped out to whole device pixels, at least minW x minH pixels.
void quorbel::fillSnapped(CDC& dc, int left, int top, int right, int bottom, int minW, int minH, COLORREF colour) {
    POINT p[2] = {{left, top}, {right, bottom}};
    dc.LPtoDP(p, 2);
    // The mapping may flip an axis, so the corners are sorted after conversion.
    int l = std::min(p[0].x, p[1].x), r = std::max(p[0].x, p[1].x);
    int t = std::min(p[0].y, p[1].y), b = std::max(p[0].y, p[1].y);
    if (r - l < minW) {
        // Growth is centred in whole pixels: 10 to 11 with minW = 4 becomes 8 to 12.
        const int c = (l + r) / 2;
        l = c - minW / 2;
        r = l + minW;
    }
    if (b - t < minH) {
        const int c = (t + b) / 2;
        t = c - minH / 2;
        b = t + minH;
    }
    // With MM_TEXT and zero origins a logical unit is a device pixel, so the fill takes the
    // snapped numbers as they are. RestoreDC brings the caller's mapping back.
    const int saved = dc.SaveDC();
    dc.SetMapMode(MM_TEXT);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);
    dc.FillSolidRect(l, t, r - l, b - t, colour);
    dc.RestoreDC(saved);
}

// Gives the offset from the note's position to the stem's start. Cross and slash heads move it a
// quarter space along the stem's direction, box heads the same amount against it. Anchor mode 2
// takes the symbol's stored point, unless a cross flag is set.
CSize CScoreView::GetFontBarPos(CKvMsg& msg, short, short stem) {
    const int q = staffSpace_ / 4;
    switch (roles::stemAnchorMode(msg)) {
        case 0:
            switch (roles::headType(msg)) {
                case roles::kHeadCross:
                case roles::kHeadSlash: return CSize(0, stem >= 0 ? q : -q);
                case roles::kHeadBox: return CSize(0, stem >= 0 ? -q : q);
                default: return CSize(0, 0);
            }
        case 2:
            if (msg.m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown)) return CSize(0, 0);
            return CSize(msg.m_nX2, msg.m_nY2);
        default: return CSize(0, 0);
    }
}

CSize CScoreView::GetBarPos(CKvMsg& msg, short headWidth, short stem) {
    CSize s = GetFontBarPos(msg, headWidth, stem);
    // A rising stem stands at the head's right edge; in mode 2 the stored point already fixes x.
    // DrawNoteBar_Tail calls GetFontBarPos directly, so this width is not added there.
    if (stem < 0 && roles::stemAnchorMode(msg) != 2) s.cx += headWidth;
    return s;
}

short CScoreView::DrawNoteBar_Tail(CKvMsg& msg, int x, short y, short headWidth, short stem, int, BYTE inverted,
                                   int noFlag) {
    if (!dc_) return 1;
    const CSize start = GetFontBarPos(msg, headWidth, stem);
    x += start.cx;
    const int y0 = y + start.cy;
    const int value = roles::value(msg);
    // Values below 2 have neither stem nor flag.
    if (value < 2 || stem == 0) return 1;

    const COLORREF oldColour = dc_->GetTextColor();
    // The context's text colour is the default. During the measure check, notes outside the chosen
    // voice take the other-voices colour and the rest their own; on screen, selection overrides
    // both.
    COLORREF colour = oldColour;
    if (CKvCtrlTool::m_bIsMeasErrorCheck) {
        const quorbel::RenderOptions o = quorbel::renderOptions(options_);
        colour = (o.currentVoice != 0 && roles::voice(msg) != o.currentVoice) ? o.otherVoices : msg.m_clrColor;
    }
    if (msg.m_bSelected && !printing_) colour = CKvCtrlTool::m_clrSelected;

    const int size = msg.m_wSize ? msg.m_wSize : kFullSize;
    const int standard = stemLengthCap_;
    const int length = stem * sizePercent_ / 100;
    CPoint flagAt;
    if (std::abs(stem) < standard) {
        DrawNoteFontBar(x, static_cast<short>(y0), static_cast<short>(length), colour, inverted,
                        static_cast<unsigned short>(roles::headType(msg)));
        // A short stem gets no anchor from DrawNoteFontBar, so it is worked out here, one standard
        // length back from the stem's end. With y0 = 100, stem = -20, standard = 28 and full size,
        // the flag goes at 100 - 20 + 28 = 108.
        const int s = standard * size / kFullSize;
        flagAt = CPoint(x, y0 + stem + (stem > 0 ? -s : s));
    } else {
        flagAt = DrawNoteFontBar(x, static_cast<short>(y0), static_cast<short>(length), colour, inverted,
                                 static_cast<unsigned short>(roles::headType(msg)));
    }

    if (CKvCtrlTool::m_bIsMeasErrorCheck) dc_->SetTextColor(colour);
    const UINT oldAlign = dc_->GetTextAlign();
    if (value == 4 && (msg.m_wFlags & MsgFlag::Grace) && !noFlag) {
        const bool slashed = msg.m_byMark1 == kSlashedGraceMark;
        if (stem > 0) {
            dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
            DrawGlyph(x - headWidth / 4, flagAt.y, tableAt(codeGraceAdd, slashed ? 2 : 1));
        } else if (slashed) {
            DrawGlyph(x, flagAt.y, tableAt(codeGraceAdd, 2));
        } else {
            DrawGlyph(x + headWidth / 2, flagAt.y, tableAt(codeGraceAdd, 0));
        }
    }
    // Value 2 has a stem but no flag, and (-1, -1) means there is no place for one. A zero table
    // entry below likewise draws nothing.
    if (!(flagAt.x == -1 && flagAt.y == -1) && value != 2 && !noFlag) {
        const std::uint8_t flag = stem < 1 ? tableAt(codeUpTail, value) : tableAt(codeDownTail, value);
        if (flag) {
            // Rising flags stand right-aligned at the stem like the rising stem piece; hanging ones from it.
            dc_->SetTextAlign(TA_BASELINE | (stem < 1 ? TA_RIGHT : TA_LEFT));
            DrawGlyph(flagAt.x, flagAt.y, flag);
        }
    }
    dc_->SetTextAlign(oldAlign);
    dc_->SetTextColor(oldColour);
    return 1;
}

// stem is already scaled by the caller. The result is the origin of the last stem piece, where the
// flag glyph attaches.
CPoint CScoreView::DrawNoteFontBar(int x, short y, short stem, COLORREF colour, BYTE inverted,
                                   unsigned short headType) {
    if (!dc_) return CPoint(-1, -1);
    int y0 = y;
    if (headType >= roles::kHeadText && stem != 0) {
        const int half = doc_ ? doc_->m_nLineSpace / 2 : staffSpace_ / 2;
        // The end is computed from the moved y0, so the whole stem shifts away from the head and
        // keeps its length.
        y0 += stem > 0 ? half : -half;
    }
    if (stem == 0) return CPoint(-1, -1);
    const bool rising = stem < 0;
    const std::uint8_t piece = rising ? codeUpBar : codeDownBar;
    const COLORREF oldColour = dc_->SetTextColor(colour);
    const int p = stemLengthCap_ * sizePercent_ / 100;
    // Less than one piece cannot be tiled, so it is filled as a rectangle. y0 already includes the
    // shift for text heads, so the real head type is not passed on.
    if (std::abs(stem) < p) {
        DrawNoteBar(x, static_cast<short>(y0), stem, 0, colour, 1);
        dc_->SetTextColor(oldColour);
        return CPoint(-1, -1);
    }
    const int end = y0 + stem;
    const int dir = rising ? -1 : 1;
    // A piece placed here ends exactly at the stem's end: for y0 = 100, stem = -50 and p = 28 the
    // end is 50 and the last piece starts at 78.
    const int lastStart = end - dir * p;
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | (rising ? TA_RIGHT : TA_LEFT));
    if (!printing_ && screen_) {
        // One rectangle in the pieces' ink column, snapped to whole device pixels.
        const int t = std::max(1, staffHeight_ * kStemThousandths / 1000);
        const int left = rising ? x - t : x;
        quorbel::fillSnapped(*dc_, left, std::min(y0, end), left + t, std::max(y0, end), 1, 0, colour);
    } else {
        // Pieces overlap by half a staff space to hide the joints; at least 1 keeps the loop
        // moving. With p = 28 and a space of 8 the step is 24, so a stem from 100 to 40 has pieces
        // at 100 and 76, then the closing one at 68.
        const int step = std::max(1, p - staffSpace_ / 2);
        int at = y0;
        DrawGlyph(x, at, piece);
        while (true) {
            const int next = at + dir * step;
            if ((next + dir * p - end) * dir >= 0) break;
            DrawGlyph(x, next, piece);
            at = next;
        }
        // A stem of exactly one piece is already complete, so the closing piece is skipped.
        if (lastStart != y0) DrawGlyph(x, lastStart, piece);
    }
    (void)inverted;
    dc_->SetTextAlign(oldAlign);
    dc_->SetTextColor(oldColour);
    return CPoint(x, lastStart);
}

CPoint CScoreView::DrawNoteBar(int x, short y, double stem, BYTE, COLORREF colour, unsigned short headType) {
    if (!dc_) return CPoint(x, y);
    int y0 = y;
    double length = stem;
    if (headType >= roles::kHeadText && stem != 0) {
        const int shift = (doc_ ? doc_->m_nLineSpace / 2 : staffSpace_ / 2) + 1;
        y0 += stem > 0 ? shift : -shift;
        // Shortening by the same shift keeps the far end in place: from 100 with length 40 and
        // shift 5, the stem runs from 105 to 140.
        length += stem > 0 ? -shift : shift;
    }
    const CSize window = dc_->GetWindowExt();
    const CSize viewport = dc_->GetViewportExt();
    // A zero extent would make MulDiv return -1 and the divisions below fail, so 1 stands in.
    const int wx = window.cx ? window.cx : 1;
    const int wy = window.cy ? window.cy : 1;
    const int dx = MulDiv(x, viewport.cx, wx);
    const int dy = MulDiv(y0, viewport.cy, wy);
    const int dl = static_cast<int>(std::lround(length * viewport.cy / wy));
    // A tenth of the head width in device pixels: 100 units with a window of 1000 and a viewport
    // of 500 give 5.
    const int t = headWidth_ * (viewport.cx * 30) / std::max(1, wx * 300);
    const bool rising = length < 0;
    // Equal window and viewport extents make one unit one pixel, matching the converted values.
    // Both extents must be restored before returning, or later drawing would be scaled wrongly.
    dc_->SetWindowExt(viewport.cx, viewport.cy);
    if (t > 1) {
        const int l = rising ? dx - t : dx;
        dc_->FillSolidRect(l, std::min(dy, dy + dl), t, std::abs(dl), colour);
    } else {
        // The thinnest stem is one pixel, still on the left of x when rising.
        const int lx = rising ? dx - 1 : dx;
        dc_->FillSolidRect(lx, std::min(dy, dy + dl), 1, std::abs(dl), colour);
    }
    dc_->SetWindowExt(window.cx, window.cy);
    dc_->SetViewportExt(viewport.cx, viewport.cy);
    return CPoint(x, y0);
}

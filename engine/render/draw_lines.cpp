// Lines and spanners: hairpins, straight and bent lines, octave and pedal lines, trill lines, rolled chords
// and glissandi. Each leaves its control points and, for several kinds, the view coordinates of its ends in
// the symbol: first point (m_wLayoutD, m_wLayoutA), second point (m_wLayoutC, m_wLayoutB); a hairpin its open
// end x in m_wLayoutC, its tip x in m_wLayoutD, the leg ends' ys in m_wLayoutA and m_wLayoutB and the tip y
// in m_nX2.
//
// Field roles: the line thickness in points is the 32-bit thickness field (m_dwReserved); a hairpin's width
// is its value word, its first leg offset the link id, its second leg offset m_nY2, and m_byState 1 marks a
// decrescendo already re-anchored; an octave or pedal line's glyph index is m_wType and its no-glyph word
// m_wStyle; trill, roll and glissando styles are m_wStyle.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/render/draw_spanners.h"
#include "engine/render/draw_support.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace {

// Draws lines and spanners: each Draw method turns the symbol's offsets into view coordinates,
// sets its colour and its pen or font, draws, and records the covered area in m_rcDraw. The
// straight, bent, octave and pedal lines share the band and dash helpers; rolled chords and
// glissandi, told apart by style in DrawRolled_chord, share rollEnds and repeatAlong.
// DrawCDCrescendo only queues moves between measures in reanchors_, and applyReanchors has to run
// afterwards to carry them out. Text colour, alignment and sizePercent_ are put back after use,
// because later symbols draw with the same state.
constexpr int kPedalGlyph = 3;
constexpr int kStraightGlissando = 2;
constexpr int kWavyGlissando = 3;
constexpr double kPi = 3.1415926535;
constexpr double kHalfPi = 1.57079632675;
constexpr int kGlissTextGap = 50;            // the label's offset from the line, in k-scaled units
// Repeated glyphs and dashes stop after this many even when a file asks for more.
constexpr int kMaxRepeats = 4096;
// A thickness from a file beyond this many device units draws this thick.
constexpr int kMaxLineWidth = 1024;

int thicknessPoints(const CKvMsg& msg) { return static_cast<std::int32_t>(msg.m_dwReserved); }

// A point is 1/72 inch, so 2 points at 144 dpi give 4 units. A negative thickness ends up as 0.
int lineWidth(int points, int dpi) { return std::clamp(MulDiv(points, dpi, 72), 0, kMaxLineWidth); }

void cacheEnds(CKvMsg& msg, int x1, int y1, int x2, int y2) {
    // The casts keep the low 16 bits: -5 is stored as 65531 and comes back as -5 when read as a
    // signed 16-bit value.
    msg.m_wLayoutD = static_cast<std::uint16_t>(x1);
    msg.m_wLayoutA = static_cast<std::uint16_t>(y1);
    msg.m_wLayoutC = static_cast<std::uint16_t>(x2);
    msg.m_wLayoutB = static_cast<std::uint16_t>(y2);
}

// The band from (X1, Y1) to (X2, Y2), W thick, filled and outlined in the colour (all at the DC's scale).
void thickBand(CDC& dc, int X1, int Y1, int X2, int Y2, int W, COLORREF colour) {
    const int h = W / 2;
    CPen pen(PS_SOLID, 0, colour);
    CBrush brush(colour);
    quorbel::PenBrushScope scope(&dc, pen.handle(), brush.handle());
    // The band is widened across the direction in which it runs further, so it does not collapse
    // into a line. W is measured along that axis, not at right angles to the line; with W 5 the
    // edges lie at -2 and +3, which keeps odd widths exact.
    if (std::abs(X2 - X1) <= std::abs(Y2 - Y1)) {
        const POINT p[4] = {{X1 - h, Y1}, {X1 - h + W, Y1}, {X2 - h + W, Y2}, {X2 - h, Y2}};
        dc.Polygon(p, 4);
    } else {
        const POINT p[4] = {{X1, Y1 - h}, {X1, Y1 - h + W}, {X2, Y2 - h + W}, {X2, Y2 - h}};
        dc.Polygon(p, 4);
    }
}

// Dashes of length d every d + d / 2 from the smaller to the larger coordinate, the rest one shorter dash.
template <typename Segment>
void dashedRun(int a, int b, int staffSpace, Segment segment) {
    const int from = std::min(a, b), to = std::max(a, b);
    // The minimum of 4 keeps the dashes moving forward at any staff space. With staffSpace 10, d
    // is 5 and the pitch 7: a run from 0 to 17 gives 0-5, 7-12 and the rest 14-17.
    const int d = std::max(4, staffSpace / 2);
    int at = from;
    for (int i = 0; at + d <= to && i < kMaxRepeats; ++i) {
        segment(at, at + d);
        at += d + d / 2;
    }
    // When kMaxRepeats stops the loop, this draws all that remains as one long dash, so the line
    // still reaches its end.
    if (at < to) segment(at, to);
}

// A dashed run along y from x1 to x2, then its hook at x2 from y to y2, with the pen selected.
void dashedHook(CDC& dc, int x1, int x2, int y, int y2, int staffSpace) {
    dashedRun(x1, x2, staffSpace, [&](int a, int b) {
        dc.MoveTo(a, y);
        dc.LineTo(b, y);
    });
    dashedRun(y, y2, staffSpace, [&](int a, int b) {
        dc.MoveTo(x2, a);
        dc.LineTo(x2, b);
    });
}

}  // namespace

// The document page holding a block (normal or ossia).
CKvPage* CScoreView::pageOfBlock(const CKvBlock* block) const {
    // Null comes back without a document as well as for a block found on no page, so callers have
    // to test the result.
    if (!block || !doc_) return nullptr;
    for (short i = 0; i < doc_->GetPageNum(); ++i) {
        CKvPage* p = doc_->GetPage(i);
        if (!p) continue;
        for (const auto* list : {&p->m_arrBlock, &p->m_arrOssiaBlock})
            for (const auto& b : *list)
                if (b.get() == block) return p;
    }
    return nullptr;
}

void CScoreView::applyReanchors() {
    for (const auto& move : reanchors_) {
        CKvMsg* msg = move.first;
        CKvMeas* target = move.second;
        CKvMeas* from = directParentMeasure(*msg);
        // A symbol that has no parent measure, or already sits in the target, is passed over.
        if (!from || from == target) continue;
        auto& handles = from->m_arrHandle;
        const auto it = std::find_if(handles.begin(), handles.end(),
                                     [&](const tagKvHANDLE& h) { return h.id == msg->m_dwMsgID; });
        if (it == handles.end()) continue;
        // The flag is copied first because erase invalidates the iterator; AddMsg then passes it
        // on to the target measure.
        const std::uint8_t owner = it->flag;
        handles.erase(it);
        target->AddMsg(msg, owner, 1);
    }
    reanchors_.clear();
}

short CScoreView::DrawCDCrescendo(CKvMsg& msg) {
    if (!dc_) return 1;
    const int width = static_cast<std::int16_t>(msg.m_wValue);
    const int ox = static_cast<int>(originX_);
    int xA = 0;
    if (CKvMeas* meas = directParentMeasure(msg)) {
        const int start = ox + meas->GetRealPosX(&msg);
        // The state is set as soon as a measure of the same staff is found, even when it is the
        // one already holding the symbol, so this runs once per symbol. When none is found the
        // state stays as it was and the next draw searches again.
        if (width < 0 && msg.m_byState != kHairpinReanchored) {
            // Kept in the measure of the same staff under its left end, moved through the containers after
            // the measure is drawn; none there: drawn from where it is.
            const int leftX = start + width;
            const int P = meas->staff() ? quorbel::staffSize(meas->staff()) : 100;
            const POINT pt{static_cast<LONG>(leftX - blockPageX_),
                           static_cast<LONG>(originY_ + MulDiv(msg.m_nY, P, 100) - blockPageY_)};
            CKvPage* page = pageOfBlock(block_);
            // pageOfBlock gives null without a document, so a non-null page also means that doc_
            // is set.
            CKvMeas* m = page ? doc_->GetPointedMeasOfPage(pt, nullptr, page) : nullptr;
            if (m && m->staff() == meas->staff()) {
                if (m != meas) {
                    msg.m_nX = m->AbsXToMeasX(static_cast<short>(leftX - measOriginX_ - m->m_nLeftInset - width),
                                              msg.m_nKind);
                    reanchors_.emplace_back(&msg, m);
                }
                msg.m_byState = kHairpinReanchored;
            }
        }
        xA = start;
        // xA is the tip and xB the open end. At start 100, width 40 puts the tip at 100 and opens
        // to 140; width -40 puts the tip at 140 and the open end at 100, so both cover the same
        // span.
        if (width < 0) xA -= width;
    } else {
        xA = msg.m_nX + ox;
    }
    const int P = msg.m_wSize != kFullSize ? MulDiv(sizePercent_, msg.m_wSize, kFullSize) : sizePercent_;
    const int y = static_cast<int>(originY_) + MulDiv(msg.m_nY, P, 100);
    const int leg1 = y + MulDiv(static_cast<std::int32_t>(msg.m_dwLinkID), P, 100);
    const int leg2 = y + MulDiv(msg.m_nY2, P, 100);
    const int xB = xA + width;
    // Half a point, rounded: 1 unit at 96 dpi, but 0 below 72 dpi, where the pen becomes dotted.
    const int w = MulDiv(1, resY_, 144);
    const COLORREF colour = shapeColor(msg);
    CPen pen(w > 0 ? PS_SOLID : PS_DOT, std::max(0, w), colour);
    quorbel::PenBrushScope scope(dc_, pen.handle(), HBRUSH{});
    const POINT points[3] = {{xB, leg1}, {xA, y}, {xB, leg2}};
    dc_->Polyline(points, 3);
    msg.m_wLayoutD = static_cast<std::uint16_t>(xA);
    msg.m_wLayoutC = static_cast<std::uint16_t>(xB);
    msg.m_wLayoutA = static_cast<std::uint16_t>(leg1);
    msg.m_wLayoutB = static_cast<std::uint16_t>(leg2);
    msg.m_nX2 = static_cast<std::int16_t>(y);
    msg.m_rcDraw.SetRect(std::min(xA, xB), std::min({y, leg1, leg2}), std::max(xA, xB), std::max({y, leg1, leg2}));
    return 1;
}

short CScoreView::DrawMsgLine(CKvMsg& msg) {
    if (!dc_) return 1;
    CKvMeas* meas = directParentMeasure(msg);
    const int x = meas ? meas->GetRealPosX(&msg) : msg.m_nX;
    // Inside a measure the staff's own size is the base, outside it sizePercent_; the symbol's
    // size then scales that.
    const int base = meas ? quorbel::staffSize(meas->staff()) : sizePercent_;
    const int P = MulDiv(base, msg.m_wSize, kFullSize);
    const int x1 = static_cast<int>(originX_) + x;
    const int y1 = static_cast<int>(originY_) + MulDiv(msg.m_nY, P, 100);
    // Only the vertical offset is scaled: at P 50, offsets of 30 and 30 become 30 and 15.
    const int x2 = x1 + msg.m_nX2;
    const int y2 = y1 + MulDiv(msg.m_nY2, P, 100);
    const COLORREF colour = shapeColor(msg);
    msg.m_rcDraw.SetRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    // Thickness 0 selects the dashed form. It returns 0 instead of 1 and skips DrawCtrlRectOfMsg,
    // but still caches its ends.
    if (thicknessPoints(msg) == 0) {
        DrawThickDash(x1, y1, x2, y2, colour, 1);
        cacheEnds(msg, x1, y1, x2, y2);
        return 0;
    }
    {
        // Inside this scope every coordinate and width is multiplied by k. The block ends before
        // DrawCtrlRectOfMsg, which takes unscaled coordinates; moving that call inside would mix
        // the two scales.
        quorbel::PrecisionScope precision(dc_, printing_ != 0);
        const int k = precision.k();
        const int W = lineWidth(thicknessPoints(msg), resY_);
        // Widths of 0 and 1 both use a pen k wide, so a thickness that rounds down to nothing
        // still leaves a thin line.
        if (W > 1) {
            thickBand(*dc_, x1 * k, y1 * k, x2 * k, y2 * k, W * k, colour);
        } else {
            CPen pen(PS_SOLID, k, colour);
            quorbel::PenBrushScope scope(dc_, pen.handle(), HBRUSH{});
            dc_->MoveTo(x1 * k, y1 * k);
            dc_->LineTo(x2 * k, y2 * k);
        }
    }
    DrawCtrlRectOfMsg(&msg, x1, y1);
    cacheEnds(msg, x1, y1, x2, y2);
    return 1;
}

short CScoreView::DrawCurvedLine(CKvMsg& msg) {
    if (!dc_) return 1;
    const int P = MulDiv(sizePercent_, msg.m_wSize, kFullSize);
    const int ox = static_cast<int>(originX_), oy = static_cast<int>(originY_);
    int x1 = 0, y1 = 0;
    if (CKvMeas* meas = directParentMeasure(msg)) {
        x1 = meas->MeasXToAbsX(msg.m_nX, msg.m_nKind) + ox;
        y1 = oy + MulDiv(msg.m_nY, P, 100);
    } else {
        x1 = ox + msg.m_nX;
        y1 = oy + msg.m_nY;
    }
    const int x2 = x1 + msg.m_nX2;
    const int y2 = y1 + MulDiv(msg.m_nY2, P, 100);
    const COLORREF colour = shapeColor(msg);
    const int W = lineWidth(thicknessPoints(msg), resY_);
    // The path runs level from the start to x2 and then turns to y2. A width makes it solid; width
    // 0 gives the same path in dashes with a pen of about half a point.
    if (W != 0) {
        CPen pen(PS_SOLID, W, colour);
        quorbel::PenBrushScope scope(dc_, pen.handle(), HBRUSH{});
        const POINT points[3] = {{x1, y1}, {x2, y1}, {x2, y2}};
        dc_->Polyline(points, 3);
    } else {
        CPen pen(PS_SOLID, MulDiv(1, resY_, 144), colour);
        quorbel::PenBrushScope scope(dc_, pen.handle(), HBRUSH{});
        dashedHook(*dc_, x1, x2, y1, y2, staffSpace_);
    }
    msg.m_rcDraw.SetRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    DrawCtrlRectOfMsg(&msg, x1, y1);
    cacheEnds(msg, x1, y1, x2, y2);
    return 1;
}

short CScoreView::DrawVabPedal(CKvMsg& msg) {
    if (!dc_) return 1;
    CKvMeas* meas = directParentMeasure(msg);
    const int ox = static_cast<int>(originX_), oy = static_cast<int>(originY_);
    const int x1 = ox + (meas ? meas->MeasXToAbsX(msg.m_nX, msg.m_nKind) : msg.m_nX);
    const short oldPercent = sizePercent_;
    const HFONT oldFont = dc_->GetCurrentFont();
    const int size = msg.m_wSize ? msg.m_wSize : kFullSize;
    if (size != kFullSize) {
        // sizePercent_ is a member that outlives this call, so it is changed only until the end of
        // the method; a return added in between would leave later symbols at this size. A symbol
        // at half of kFullSize with oldPercent 80 gives 50, then 40.
        sizePercent_ = static_cast<short>(size * 100 / kFullSize * oldPercent / 100);
        SelectFont(sizePercent_);
    }
    const int P = sizePercent_;
    const int y1 = oy + MulDiv(msg.m_nY, P, 100);
    const int L = staffSpace_;
    const COLORREF colour = shapeColor(msg);
    const int index = msg.m_wType;
    const std::uint8_t glyph = msg.m_wStyle == 0 ? tableAt(codePedal, index) : std::uint8_t{0};
    int lineStart = x1, lineY = y1, w = 0;
    if (glyph) {
        const COLORREF oldColour = dc_->SetTextColor(colour);
        DrawGlyph(x1, y1, glyph);
        dc_->SetTextColor(oldColour);
        w = GetTextExtent(static_cast<char>(glyph)).cx;
        lineStart = x1 + w + L / 2;
        // Other glyphs than the pedal's have their line raised by a third of the glyph's width;
        // the pedal line stays at y1.
        if (index != kPedalGlyph) lineY -= w / 3;
        quorbel::setCtrlPoint(msg, 0, 0, -2 * w / 3, w, 0, 0);
    } else {
        quorbel::setCtrlAround(msg, 0, 0, 0, 0);
    }
    int x2 = lineStart + msg.m_nX2;
    const int y2 = lineY + MulDiv(msg.m_nY2, P, 100);
    // Taking w off again keeps the right end independent of the glyph's width. With x1 100, w 20,
    // L 10 and m_nX2 200 the line starts at 125 and ends at 305, which is x1 + L / 2 + m_nX2.
    if (glyph) x2 -= w;
    // Without room for a line neither line nor hook is drawn, and control points 1 and 2 are not
    // updated.
    if (x2 > lineStart) {
        CPen pen(index == kPedalGlyph ? PS_SOLID : PS_DOT, MulDiv(1, resY_, 144), colour);
        quorbel::PenBrushScope scope(dc_, pen.handle(), HBRUSH{});
        dashedHook(*dc_, lineStart, x2, lineY, y2, L);
        quorbel::setCtrlAround(msg, 1, x2 - x1, lineY - y1, 0);
        quorbel::setCtrlAround(msg, 2, x2 - x1, y2 - y1, 0);
    }
    msg.m_rcDraw.SetRect(x1, std::min({y1, lineY, y2}), std::max(x1, x2), std::max({y1, lineY, y2}));
    sizePercent_ = oldPercent;
    if (oldFont) SelectFontObject(oldFont);
    return 1;
}

short CScoreView::DrawTrills(CKvMsg& msg) {
    if (!dc_ || !doc_) return 1;
    CKvMeas* meas = directParentMeasure(msg);
    const int docSpace = doc_->m_nLineSpace ? doc_->m_nLineSpace : staffSpace_;
    // The offset is converted from the document's line space to the current one: m_nY 20 at line
    // space 10 becomes 10 when staffSpace_ is 5. The lower bound of 1 rules out a division by
    // zero.
    const int y = static_cast<int>(originY_) + MulDiv(msg.m_nY, staffSpace_, std::max(1, docSpace));
    const int x1 = static_cast<int>(originX_) + (meas ? meas->GetRealPosX(&msg) : msg.m_nX);
    int x2 = x1 + msg.m_nX2;
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    const COLORREF oldColour = dc_->SetTextColor(shapeColor(msg));
    const std::uint8_t glyph = tableAt(codeTrill, msg.m_wStyle == 0 ? 0 : 1);
    const int w = GetTextExtent(static_cast<char>(glyph)).cx;
    int step = w;
    if (msg.m_wStyle != 0) {
        // Nonzero styles place the glyphs a quarter width closer: w 8 gives a step of 6, and the
        // end is pulled in by 3 to match.
        step = w - w / 4;
        x2 -= step / 2;
    }
    // With a step of 0, x would stay in place and the glyph would be drawn on one spot until
    // kMaxRepeats.
    step = std::max(1, step);
    int x = x1;
    int drawn = 0;
    // One glyph appears even when the end lies at or before the start.
    do {
        DrawGlyph(x, y, glyph);
        x += step;
    } while (x < x2 && ++drawn < kMaxRepeats);
    // x is where the glyphs really stopped, so the second control point follows that and not
    // m_nX2.
    if (msg.m_arrCtrlPoint.size() > 1) quorbel::setCtrlAround(msg, 1, x - x1, 0, 0);
    dc_->SetTextColor(oldColour);
    dc_->SetTextAlign(oldAlign);
    msg.m_rcDraw.SetRect(x1, y - staffSpace_, x, y);
    DrawCtrlRectOfMsg(&msg, x1, y);
    return 1;
}

// Ends of a roll or glissando: the start, the end (x2 = x1 for an end x offset of 1) at the symbol's size.
void CScoreView::rollEnds(CKvMsg& msg, int P, int& x1, int& y1, int& x2, int& y2) const {
    const CKvMeas* meas = msg.m_nParentType == 2 ? static_cast<const CKvMeas*>(msg.m_pParent) : nullptr;
    x1 = static_cast<int>(originX_) + (meas ? const_cast<CKvMeas*>(meas)->GetRealPosX(&msg) : msg.m_nX);
    x2 = msg.m_nX2 == 1 ? x1 : x1 + msg.m_nX2;
    y1 = static_cast<int>(originY_) + MulDiv(msg.m_nY, P, 100);
    y2 = y1 + MulDiv(msg.m_nY2, P, 100);
}

short CScoreView::DrawRolled_chord(CKvMsg& msg) {
    if (msg.m_wStyle == kStraightGlissando || msg.m_wStyle == kWavyGlissando) return DrawGlissando(msg);
    if (!dc_) return 1;
    const short oldPercent = sizePercent_;
    const int size = msg.m_wSize ? msg.m_wSize : kFullSize;
    const int P = size != kFullSize ? size * 100 / kFullSize * oldPercent / 100 : oldPercent;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    rollEnds(msg, P, x1, y1, x2, y2);
    const int L = staffSpace_;
    const COLORREF oldColour = dc_->SetTextColor(shapeColor(msg));
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    const HFONT oldFont = dc_->GetCurrentFont();
    // The roll font is a copy of the music font's description.
    LOGFONTA lf = musicFont_;
    lf.lfHeight = MulDiv(lf.lfHeight, P, 100);
    if (x1 == x2) {
        lf.lfWeight = 900;
        CFont font;
        font.CreateFontIndirect(&lf);
        dc_->SelectObject(font.handle());
        int drawn = 0;
        // Half a step beyond y2 lets the last glyph fall on the step nearest the end: y1 0, y2 40
        // and L 10 give 10, 20, 30 and 40. With L 0 or less nothing is drawn.
        for (int y = y1 + L; y < y2 + L / 2 && drawn < kMaxRepeats && L > 0; y += L, ++drawn) DrawGlyph(x1, y, codeRollV);
        if (oldFont) dc_->SelectObject(oldFont);
    } else {
        quorbel::PrecisionScope precision(dc_, printing_ != 0);
        const int k = precision.k();
        // theta is measured from straight down, the direction in which the unrotated roll glyph is
        // repeated: down is 0 and right is 90 degrees. The font's escapement counts in tenths of a
        // degree, hence the factor 1800 for half a turn.
        const double theta = y1 == y2 ? (x1 < x2 ? kHalfPi : -kHalfPi) : std::atan2(x2 - x1, y2 - y1);
        const int angle = static_cast<int>(theta * 1800 / kPi);
        lf.lfEscapement = lf.lfOrientation = angle;
        lf.lfWeight = msg.m_wStyle == 1 ? 900 : 400;
        lf.lfHeight *= k;
        CFont font;
        font.CreateFontIndirect(&lf);
        dc_->SelectObject(font.handle());
        repeatAlong(x1 * k, y1 * k, x2 * k, y2 * k, static_cast<int>(std::sin(theta) * L * k),
                    static_cast<int>(std::cos(theta) * L * k), codeRollV);
        if (oldFont) dc_->SelectObject(oldFont);
    }
    dc_->SetTextAlign(oldAlign);
    dc_->SetTextColor(oldColour);
    msg.m_rcDraw.SetRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    DrawCtrlRectOfMsg(&msg, x1, y1);
    return 1;
}

// The glyph repeated from one step past (X1, Y1) by (dx, dy) until it passes (X2, Y2) along the larger step
// component; a zero step draws nothing.
void CScoreView::repeatAlong(int X1, int Y1, int X2, int Y2, int dx, int dy, std::uint8_t glyph) {
    if (dx == 0 && dy == 0) return;
    // The larger component decides when to stop, since the smaller one may be cut to 0 and never
    // pass its end. With X1 0, X2 35 and dx 10 the glyphs stand at 10, 20 and 30.
    const bool alongX = std::abs(dx) >= std::abs(dy);
    int x = X1 + dx, y = Y1 + dy;
    for (int i = 0; i < kMaxRepeats; ++i) {
        const bool passed = alongX ? (dx > 0 ? x > X2 : x < X2) : (dy > 0 ? y > Y2 : y < Y2);
        if (passed) break;
        DrawGlyph(x, y, glyph);
        x += dx;
        y += dy;
    }
}

short CScoreView::DrawGlissando(CKvMsg& msg) {
    if (!dc_) return 1;
    const short oldPercent = sizePercent_;
    const int size = msg.m_wSize ? msg.m_wSize : kFullSize;
    const int P = size != kFullSize ? size * 100 / kFullSize * oldPercent / 100 : oldPercent;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    rollEnds(msg, P, x1, y1, x2, y2);
    const int L = staffSpace_;
    const COLORREF colour = shapeColor(msg);
    const COLORREF oldColour = dc_->SetTextColor(colour);
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    const HFONT oldFont = dc_->GetCurrentFont();
    {
        quorbel::PrecisionScope precision(dc_, printing_ != 0);
        const int k = precision.k();
        double theta = x1 == x2 ? 0.0 : std::atan2(x2 - x1, y2 - y1);
        if (y1 == y2 && x1 != x2) theta = x1 < x2 ? kHalfPi : -kHalfPi;
        LOGFONTA lf = musicFont_;
        lf.lfHeight = MulDiv(lf.lfHeight, P, 100) * k;
        lf.lfWeight = 400;
        lf.lfEscapement = lf.lfOrientation = static_cast<int>(theta * 1800 / kPi);
        CFont font;
        font.CreateFontIndirect(&lf);
        dc_->SelectObject(font.handle());
        const int dx = static_cast<int>(std::sin(theta) * L * k);
        const int dy = static_cast<int>(std::cos(theta) * L * k);
        // xa and ya lie one step past the start and serve the straight line and its label.
        // repeatAlong takes that first step itself, so it is given x1 * k and y1 * k.
        const int xa = x1 * k + dx, ya = y1 * k + dy, xb = x2 * k, yb = y2 * k;
        if (msg.m_wStyle == kStraightGlissando) {
            const int W = MulDiv(1, resY_, 72);
            if (W <= 1) {
                CPen pen(PS_SOLID, k, colour);
                quorbel::PenBrushScope scope(dc_, pen.handle(), HBRUSH{});
                dc_->MoveTo(xa, ya);
                dc_->LineTo(xb, yb);
            } else {
                thickBand(*dc_, xa, ya, xb, yb, W * k, colour);
            }
            LOGFONTA label = lf;
            label.setFaceName("Times New Roman");
            label.lfHeight = lf.lfHeight * 2 / 3;
            label.lfWeight = 400;
            // Text runs along its baseline while theta counts from straight down, so three
            // quarters of a turn are added. A line to the right has 900 + 2700 = 3600, which the
            // remainder below turns into level text; a line straight down keeps 2700 and reads
            // downward.
            int escapement = lf.lfEscapement + 2700;
            // A vertical line gets theta 0 in both directions, and this picks out the upward one.
            // 4500 leaves 900, so the label reads upward, and theta becomes kPi so that the
            // placing below agrees.
            if (lf.lfOrientation == 0 && ya > yb) {
                escapement = 1800 + 2700;
                theta = kPi;
            }
            label.lfEscapement = label.lfOrientation = escapement % 3600;
            CFont labelFont;
            labelFont.CreateFontIndirect(&label);
            dc_->SelectObject(labelFont.handle());
            const int T = GetTextExtent(std::string("gliss.")).cx;
            const double s = std::sin(theta), c = std::cos(theta);
            // From the middle of the line the label goes back by half of T along it and sideways
            // by half of kGlissTextGap. For a line to the right that is T / 2 left of the middle
            // and 25 above it.
            const int tx = static_cast<int>((xa + xb - T * s + kGlissTextGap * c) / 2);
            const int ty = static_cast<int>((ya + yb - T * c - kGlissTextGap * s) / 2);
            DrawTextOutT(tx, ty, "gliss.", 6, 0);
        } else {
            repeatAlong(x1 * k, y1 * k, xb, yb, dx, dy, codeRollV);
        }
        if (oldFont) dc_->SelectObject(oldFont);
    }
    dc_->SetTextAlign(oldAlign);
    dc_->SetTextColor(oldColour);
    msg.m_rcDraw.SetRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    DrawCtrlRectOfMsg(&msg, x1, y1);
    return 1;
}

// Rests (staff and numbered forms, the slash rest), multi-measure rests, two-note tremolos and the bracket or
// arc with its number over a measure tuplet.
//
// Field roles: a rest's slash form is its style word (m_wStyle 2; m_wType is its value); a tremolo's stroke
// count is its style word; a tuplet keeps its style in the low four bits of its type word (m_wFlags), the
// ratio display in bit 0x10, the hook length in m_wLayoutB, the number's offsets in m_wLayoutD (x) and
// m_wLayoutA (y), the two counts in its value word (count low byte, span high byte).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/editing/kv_doc.h"
#include "engine/editing/symbol_sizes.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/draw_support.h"
#include "engine/render/draw_spanners.h"
#include "engine/render/note_roles.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"
#include "platform/core/byte_stream.h"

namespace roles = quorbel::roles;

namespace {

constexpr int kMaxRestValue = 9;            // 9 is accepted and has no glyph
constexpr std::uint16_t kSlashRest = 2;     // rest style of the slash form
constexpr std::uint16_t kShowAbove = 0x0200;
constexpr std::uint16_t kShowBelow = 0x0400;
constexpr std::uint8_t kDotCountMask = 0x7F;
constexpr int kTupletStyleMask = 0x0F;
constexpr int kTupletRatio = 0x10;
constexpr int kHandleHalf = 3;              // control points: 3 units each way
constexpr int kMaxNumberHeights = 8;       // the multi-measure rest's number: at most this many staff heights
constexpr int kMaxTremoloStrokes = 8;       // a stroke count from a file beyond this draws this many
constexpr COLORREF kRestNumberColour = 0;   // the multi-measure rest's number: black

// The vertical shift of a rest's dots by value, in eighths of a staff space before the -4 bias.
int restDotLift(int value) {
    // One whole staff space (8 eighths) upwards for each value past 4: value 5 gives -8, value 6
    // gives -16. With the bias DrawRest adds, value 6 at 100 percent puts its dots (-16 - 4) / 8 =
    // -2.5 spaces from the rest's y.
    if (value <= 4) return 0;
    return -8 * (value - 4);
}

// The multi-measure rest's number font when the rest carries none.
LOGFONTA defaultRestNumberFont() {
    LOGFONTA lf{};
    lf.lfHeight = 14;
    lf.lfWeight = 700;
    lf.setFaceName("Times New Roman");
    return lf;
}

}  // namespace

namespace quorbel {

// Only fills a control point that already exists: an index out of range or an empty slot is
// skipped, so callers need not check how many points the message has. Type 0 keeps the type the
// point had before.
void setCtrlPoint(CKvMsg& msg, int index, int left, int top, int right, int bottom, std::uint16_t type) {
    if (index < 0 || static_cast<std::size_t>(index) >= msg.m_arrCtrlPoint.size()) return;
    CKvCtrlPoint* point = msg.m_arrCtrlPoint[static_cast<std::size_t>(index)].get();
    if (!point) return;
    point->SetRect(left, top, right, bottom);
    if (type) point->m_wCtrlType = type;
}

void setCtrlAround(CKvMsg& msg, int index, int x, int y, std::uint16_t type) {
    setCtrlPoint(msg, index, x - kHandleHalf, y - kHandleHalf, x + kHandleHalf, y + kHandleHalf, type);
}

}  // namespace quorbel

// Fills a slanted band whose lower left corner is (x, y): with a staff space of 8 it rises 16 to
// the right and is 2 wide. With exclusiveOr set it is drawn in R2_NOTXORPEN, where drawing the
// same shape a second time wipes it out, and the old mode is put back afterwards.
void CScoreView::DrawSlashRest(int x, int y, unsigned long colour, BYTE exclusiveOr) {
    if (!dc_) return;
    const int L = staffSpace_;
    CPen pen(PS_SOLID, 1, static_cast<COLORREF>(colour));
    CBrush brush(static_cast<COLORREF>(colour));
    // Declared after the pen and the brush, so it is destroyed before them, while both handles
    // still exist.
    quorbel::PenBrushScope scope(dc_, pen.handle(), brush.handle());
    const int oldRop = exclusiveOr ? dc_->SetROP2(R2_NOTXORPEN) : 0;
    const int q = L >> 2;
    const POINT points[4] = {{x, y}, {x + 2 * L, y - 2 * L}, {x + 2 * L + q, y - 2 * L}, {x + q, y}};
    dc_->Polygon(points, 4);
    if (exclusiveOr) dc_->SetROP2(oldRop);
}

// Returns -1 only for a value above the accepted range; a rest that is left undrawn (no device,
// voice not shown) still returns 1. Rests on a numbered staff go to drawNumberedRest before the
// voice test here, since that method has its own.
short CScoreView::DrawRest(CKvMsg& msg, BYTE inverted) {
    const int value = roles::value(msg);
    if (value > kMaxRestValue) return -1;
    if (!dc_ || !doc_) return 1;
    CKvMeas* meas = directParentMeasure(msg);
    if (!meas) meas = quorbel::seams::measOf(msg);
    CKvStaff* staff = meas ? meas->staff() : nullptr;
    if (quorbel::staffKind(staff) == kNumberedStaff) return drawNumberedRest(msg, inverted);

    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int v = roles::voice(msg);
    // Voice v is tested against bit v - 1, so voice 3 is drawn when 0x4 is set, or when it is the
    // current voice. Numbers outside 1 to 8 have no bit and are drawn regardless; testing them
    // first also keeps the shift in range.
    const bool shown = v == o.currentVoice || v < 1 || v > 8 || (o.hiddenVoiceMask & (1u << (v - 1))) != 0;
    if (!shown) return 1;

    // Size, font, colour and alignment are put back on every path.
    const short oldPercent = sizePercent_;
    const HFONT oldFont = dc_->GetCurrentFont();
    const COLORREF oldColour = dc_->GetTextColor();
    // The destructor undoes the changes on leaving the method, so an instance must exist before
    // sizePercent_, the font or the text colour is touched below.
    struct Restore {
        CScoreView& v;
        short percent;
        HFONT font;
        COLORREF colour;
        ~Restore() {
            v.sizePercent_ = percent;
            if (font) v.SelectFontObject(font);
            if (v.dc_) v.dc_->SetTextColor(colour);
        }
    } restore{*this, oldPercent, oldFont, oldColour};
    // A stored size of 0 stands for full size. Otherwise the rest's own percent is multiplied into
    // the view's: half of kFullSize in a view at 80 percent gives 50 * 80 / 100 = 40.
    const int size = msg.m_wSize ? msg.m_wSize : kFullSize;
    if (size != kFullSize) {
        sizePercent_ = static_cast<short>(size * 100 / kFullSize * oldPercent / 100);
        SelectFont(sizePercent_);
    }
    const int P = sizePercent_;

    const int ox = static_cast<int>(originX_);
    const int oy = static_cast<int>(originY_);
    const int x = ox + (msg.m_nParentType == 2 && meas ? meas->MeasXToAbsX(msg.m_nX, MsgKind::Rest) : msg.m_nX);
    int y = oy + MulDiv(msg.m_nY, P, 100);
    // A rest shown on the neighbouring staff takes its height from m_nY2 instead of m_nY. Below is
    // tried first, so it wins when both flags are set; a negative belowY_ or aboveY_ means there
    // is no such place, and the rest stays at its own y.
    if ((msg.m_wFlags & kShowBelow) && below_ && belowY_ >= 0) y = MulDiv(msg.m_nY2, P, 100) + belowY_;
    else if ((msg.m_wFlags & kShowAbove) && above_ && aboveY_ >= 0) y = MulDiv(msg.m_nY2, P, 100) + aboveY_;

    const COLORREF colour = GetColorByVoice(msg);
    dc_->SetTextColor(colour);
    // Values 1 and 2 share the glyph of entry 1 and differ by the half space that value 1 is
    // raised further down. Entry 2 is the form with the ledger line, drawn only when the rest
    // stands off the staff.
    const std::uint8_t glyph = tableAt(codeRest, value == 2 ? 1 : value);
    const int S = doc_->m_nLineSpace ? doc_->m_nLineSpace : staffSpace_;
    const int L = MulDiv(S, P, 100);
    const int half = MulDiv(L, 1, 2);

    int glyphWidth = 0;
    if (msg.m_wStyle == kSlashRest) {
        DrawSlashRest(x, y + L, colour, inverted);
    } else {
        // DrawMeasTuplet reads the drawn stem of its first and last message and adds it to the
        // bracket's height, so a rest at the end of a tuplet has to be drawn before the tuplet.
        // The test keeps the index within the note values of the size table.
        if (value < SymbolEntry::NoteValueCount)
            roles::setDrawnStem(msg, -doc_->SymbolSize(SymbolEntry::Rests + value).cx);
        int gy = y;
        if (value == 1) gy -= half;
        if (glyph) {
            glyphWidth = GetTextExtent(static_cast<char>(glyph)).cx;
            DrawTextOut(x, gy, reinterpret_cast<const char*>(&glyph), 1, inverted);
        }
        if (value == 1 || value == 2) {
            const int Y = msg.m_nY;
            // Y is counted from the staff's origin and grows downwards. The division drops the
            // fraction: with S at 8, a value 1 rest at -31 gives -3 and needs no ledger line,
            // while -32 gives -4 and does. Staff kinds 3 and 4 need the line anywhere but at -L.
            bool outside = Y > L || (value == 2 && Y > 0);
            if (value == 1 && Y / S < -3) outside = true;
            if (value == 2 && Y / S < -4) outside = true;
            const int kind = quorbel::staffKind(staff);
            const bool ledger = (kind == 3 || kind == 4) ? Y != -L : outside;
            if (ledger) {
                const std::uint8_t bar = tableAt(codeRest, 2);
                DrawTextOut(x, gy, reinterpret_cast<const char*>(&bar), 1, inverted);
            }
        }
        const int dots = msg.m_byDots & kDotCountMask;
        if (glyph && dots > 0) {
            const int dotW = GetTextExtent(static_cast<char>(codeDot)).cx;
            // Measured from y and not gy, so the half space that raises a value 1 rest does not
            // move its dots.
            const int dy = MulDiv(restDotLift(value) - 4, P * L, 800);
            int dx = x + roles::dotOffset(msg) + glyphWidth;
            // Stepping by two dot widths leaves a gap of one dot width between neighbouring dots.
            for (int i = 0; i < dots; ++i, dx += 2 * dotW)
                DrawTextOut(dx, y + dy, reinterpret_cast<const char*>(&codeDot), 1, inverted);
        }
    }

    // The inverted pass draws the bare rest only; marks, attached messages and handles belong to
    // the normal pass.
    if (!inverted) {
        const long sx = originX_, sy = originY_;
        // DrawNoteMarks works from the origin, which is therefore moved onto the rest and put back
        // before DrawSubMsgs, which needs the staff's origin again.
        KvSetOrgXY(x, y);
        DrawNoteMarks(msg, static_cast<short>(glyphWidth), 0);
        KvSetOrgXY(sx, sy);
        DrawSubMsgs(msg, 1, 0);
        KvSetOrgXY(sx, sy);
        DrawCtrlRectOfMsg(&msg, x, y);
    }
    return 1;
}

// Draws the digit 0, followed by dashes for values up to 2, underlined for values above 3, with
// dots from value 3 on. Only voice 1 in the normal pass is drawn. The device is used unchecked:
// DrawRest has already made sure of dc_.
short CScoreView::drawNumberedRest(CKvMsg& msg, BYTE inverted) {
    if (inverted || roles::voice(msg) != 1) return 1;
    CKvMeas* meas = directParentMeasure(msg);
    if (!meas) meas = quorbel::seams::measOf(msg);
    CKvStaff* staff = meas ? meas->staff() : nullptr;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int value = roles::value(msg);
    const int G = MulDiv(staffSpace_, quorbel::staffSize(staff), 100);
    const int H = (quorbel::staffLineCount(staff) - 1) * G;
    const int ox = static_cast<int>(originX_);
    const int oy = static_cast<int>(originY_);
    const int x = ox + (meas && msg.m_nParentType == 2 ? meas->MeasXToAbsX(msg.m_nX, MsgKind::Rest) : msg.m_nX);

    LOGFONTA lf{};
    // The number options are in quarters of the staff space: a space of 8 with a digit size of 12
    // gives a height of 24. The minimum of 1 keeps the height from becoming 0, which Windows takes
    // as a request for its default size.
    lf.lfHeight = std::max(1, MulDiv(G, o.digitSize, 4));
    lf.lfWidth = lf.lfHeight * 2 / 5;
    lf.lfWeight = 700;
    lf.lfCharSet = 1;
    lf.lfQuality = kAntialiasedQuality;
    lf.setFaceName(o.digitFace);
    CFont font;
    font.CreateFontIndirect(&lf);
    const HFONT oldFont = dc_->SelectObject(font.handle());
    const UINT oldAlign = dc_->SetTextAlign(TA_BOTTOM);
    const COLORREF oldColour = dc_->SetTextColor(GetColorByVoice(msg));
    const CSize digit = GetTextExtent(std::string("0"));
    const int w = digit.cx, h = digit.cy;
    // Text is aligned by its bottom here, so half the digit's height under the staff's middle (oy
    // - H / 2) centres the digit on that middle.
    const int digitY = oy + h / 2 - H / 2;
    DrawTextOutT(x, digitY, "0", 1, 0);
    CRect box(x, digitY - h, x + w, digitY);

    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    CPen pen;
    pen.CreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_SOLID, std::max(1, MulDiv(G, o.numberLineThickness, 4)), &lb);
    const HPEN oldPen = dc_->SelectObject(pen.handle());
    int count = 0;
    // Each dash extends the digit: value 0 gets 7, value 1 gets 3, value 2 gets 1. A dotted value
    // 2 shows its dot as a second dash, which is why dots are drawn as dots only from value 3 on.
    if (value <= 2) count = (1 << (3 - value)) - 1;
    if (value == 2 && (msg.m_byDots & kDotCountMask)) count = 2;
    if (count > 0) {
        int A = 0;
        GetLineSpace(msg, box.right, count, w, &A);
        int dash = 0, gap = 3;
        // With room for full dashes, the space left over is shared out evenly: w 10, 3 dashes and
        // A 50 give gaps of (50 - 30) / 4 = 5. In less room the gaps stay at 3 and the dashes
        // shrink: A 30 gives (30 - 12) / 3 = 6. Below a length of 2 one single line replaces them
        // all.
        if (A > (w + 3) * count + 3) {
            dash = w;
            gap = (A - count * w) / (count + 1);
        } else {
            dash = (A - (3 * count + 3)) / count;
        }
        const int ly = oy - H / 2;
        if (dash >= 2) {
            int at = box.right;
            for (int i = 0; i < count; ++i) {
                at += gap;
                dc_->MoveTo(at, ly);
                dc_->LineTo(at + dash, ly);
                at += dash;
            }
            box.right = at;
        } else if (A > 4) {
            dc_->MoveTo(box.right + 2, ly);
            dc_->LineTo(box.right + A - 2, ly);
        }
    }
    // Value 4 gets one underline, value 5 two, and so on, starting at the digit's bottom. The box
    // grows with them, so the stored drawing rectangle takes them in.
    if (value > 3) {
        const int step = std::max(1, MulDiv(G, o.numberUnderlineGap, 4));
        int ly = digitY;
        for (int i = 0; i < value - 3; ++i, ly += step) {
            dc_->MoveTo(box.left, ly);
            dc_->LineTo(box.left + w, ly);
        }
        box.bottom = ly;
    }
    const int dots = msg.m_byDots & kDotCountMask;
    if (value >= 3 && dots > 0) {
        LOGFONTA dotFont = lf;
        dotFont.lfHeight = lf.lfHeight * o.numberDotSize / 2 / 4;
        CFont dotHolder;
        dotHolder.CreateFontIndirect(&dotFont);
        dc_->SelectObject(dotHolder.handle());
        dc_->SetTextAlign(TA_BASELINE);
        const CSize d = GetTextExtent(std::string("."));
        const int g = MulDiv(G, o.numberDotSpacing, 4);
        int dx = box.right + roles::dotOffset(msg) + g;
        for (int i = 0; i < dots; ++i, dx += g + d.cx) DrawTextOutT(dx, oy + d.cy / 2 - H / 2, ".", 1, 0);
        // The digit font goes back in before dotHolder leaves its scope, so the device is not left
        // holding the dot font.
        dc_->SelectObject(font.handle());
    }
    dc_->SelectObject(oldPen);
    dc_->SetTextColor(oldColour);
    dc_->SetTextAlign(oldAlign);
    if (oldFont) dc_->SelectObject(oldFont);
    msg.m_rcDraw = box;
    // Control points are kept relative to the message's own place. The digit is centred on the
    // staff whatever m_nY is, so m_nY is taken off again here.
    const int top = -msg.m_nY - h / 2 - H / 2;
    quorbel::setCtrlPoint(msg, 0, 0, top, w, top + h, 0);
    return 1;
}

// Draws a bar one staff space thick, centred two spaces above the origin, with an end glyph at
// each side and the number of measures above it. Without a parent measure, m_nX and m_nX2 are
// taken as plain offsets from the origin.
short CScoreView::DrawLongrest(CKvMsg& msg) {
    if (!dc_ || !doc_) return 1;
    CKvMeas* meas = directParentMeasure(msg);
    const int ox = static_cast<int>(originX_);
    const int oy = static_cast<int>(originY_);
    const int x1 = ox + (meas ? meas->MeasXToAbsX(msg.m_nX, msg.m_nKind) : msg.m_nX);
    const int x2 = ox + (meas ? meas->MeasXToAbsX(msg.m_nX2, msg.m_nKind) : msg.m_nX2);
    const int L = staffSpace_;
    const int ym = oy - 2 * L;
    const COLORREF colour = msg.m_bSelected && !printing_ ? CKvCtrlTool::m_clrSelected : msg.m_clrColor;

    const COLORREF oldColour = dc_->SetTextColor(colour);
    const UINT oldAlign = dc_->GetTextAlign();
    {
        CPen pen(PS_SOLID, 0, colour);
        CBrush brush(colour);
        quorbel::PenBrushScope scope(dc_, pen.handle(), brush.handle());
        const POINT bar[4] = {{x1, ym - L / 2}, {x2 - 1, ym - L / 2}, {x2 - 1, ym + L / 2}, {x1, ym + L / 2}};
        dc_->Polygon(bar, 4);
    }
    dc_->SetTextAlign(TA_BASELINE | TA_RIGHT);
    DrawGlyph(x1, ym + L, codeLongRestBar);
    DrawGlyph(x2, ym + L, codeLongRestBar);

    // The number in the rest's own font (a copy: the stored height stays as it is).
    LOGFONTA lf = defaultRestNumberFont();
    // The start of the message's head holds the stored font. A head that is too short, or one that
    // cannot be read, leaves the default font in place.
    const auto head = msg.head();
    if (head.size() >= kLogFontBytes) {
        platform::ByteReader in(head.first(kLogFontBytes));
        if (auto stored = platform::readLogFont(in)) lf = *stored;
    }
    // A stored height beyond reason is held at a few staff heights.
    const int height =
        std::min(std::abs(MulDiv(lf.lfHeight, sizePercent_ * resY_, 7200)), kMaxNumberHeights * staffHeight_);
    // 7200 is 100 percent times 72 points to the inch: height 14 at 100 percent and 96 dots per
    // inch gives 19. The negative sign makes Windows match the height of the characters and not of
    // the whole cell.
    lf.lfHeight = -height;
    CFont font;
    font.CreateFontIndirect(&lf);
    const HFONT oldFont = dc_->SelectObject(font.handle());
    dc_->SetTextAlign(TA_BASELINE | TA_CENTER);
    dc_->SetTextColor(kRestNumberColour);
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(msg.m_wValue));
    DrawTextOutT((x1 + x2) / 2, ym + L - 3 * L, number, static_cast<int>(std::char_traits<char>::length(number)), 0);
    if (oldFont) dc_->SelectObject(oldFont);
    dc_->SetTextAlign(oldAlign);
    dc_->SetTextColor(oldColour);
    msg.m_rcDraw.SetRect(x1, ym - L / 2, x2, ym + L / 2);
    DrawCtrlRectOfMsg(&msg, x1, ym);
    return 1;
}

// Joins the two notes found nearest to m_nX and m_nX2 in the tremolo's voice with slanted strokes.
// Without a measure, without both notes, or when both ends share one x, nothing is drawn and the
// result is still 1.
short CScoreView::DrawTremolo(CKvMsg& msg) {
    if (!dc_ || !doc_) return 1;
    CKvMeas* meas = directParentMeasure(msg);
    if (!meas) return 1;
    const std::uint8_t voice = static_cast<std::uint8_t>(roles::voice(msg));
    CKvMsg* first = meas->GetNearestLeftOfX(voice, static_cast<short>(msg.m_nX + 1), 1, 1);
    CKvMsg* last = meas->GetNearestRightOfX(voice, msg.m_nX2, 1, 1);
    if (!first || !last) return 1;
    const int P = sizePercent_;
    const int ox = static_cast<int>(originX_);
    const int oy = static_cast<int>(originY_);
    const int x0 = ox + meas->MeasXToAbsX(first->m_nX, MsgKind::Note);
    int xL = x0;
    int xR = ox + meas->MeasXToAbsX(last->m_nX, MsgKind::Note);
    const int yL = oy + MulDiv(msg.m_nY, P, 100);
    const int yR = oy + MulDiv(msg.m_nY2, P, 100);
    if (xL == xR) return 1;

    const int n = std::clamp(roles::value(*first) - 1, 0, kMaxRestValue - 1);
    const int w = GetTextExtent(static_cast<char>(tableAt(codeStdHead, n))).cx;
    const int L = staffSpace_;
    const int firstY = oy + MulDiv(first->m_nY, P, 100);
    const int lastY = oy + MulDiv(last->m_nY, P, 100);
    // Each end is moved to the right side of its note head or left at the left side, depending on
    // whether the head lies below the stroke. For n below 2 the strokes run in the space between
    // the heads: the left end always moves by the head's width, the right end never does.
    if (firstY - yL > -L || n < 2) xL += w;
    const bool down = first->m_nY > msg.m_nY;
    if (lastY - yR >= 1 && n >= 2) xR += w;

    double T = L * 0.5;
    // The distance between strokes is three quarters of a staff space, made whole: L 8 gives 6.
    // When the first note is not below the stroke, both signs turn and further strokes stack
    // upwards.
    double D = static_cast<int>(0.5 + (2 * L - L / 2) * 0.5);
    if (!down) {
        T = -T;
        D = -D;
    }
    int m = L;
    // Close notes get a smaller inset, so that a stroke stays about one space long: L 8 and a span
    // of 20 give m = 8 - 4 / 2 = 6 and a stroke of 20 - 12 = 8.
    if (xR - 2 * L - xL < L) m = L - (L - (xR - 2 * L - xL)) / 2;
    if (xR - xL - 2 * m < 0) m = 0;
    CKvStaff* staff = meas->staff();
    const int docSpace = std::max<int>(1, doc_->m_nLineSpace);
    // Rounds the scaled staff space to a whole unit and turns it back into a percent: size 70 with
    // a space of 8 is 5.6, rounded to 6, so F is 75. The lower limit on docSpace prevents a
    // division by zero.
    const int F = (static_cast<int>(quorbel::staffSize(staff) * docSpace * 4 / 100.0 + 2) / 4 * 100) / docSpace;
    const COLORREF colour = GetColorByVoice(msg);
    const int strokes = std::clamp<int>(msg.m_wStyle, 0, kMaxTremoloStrokes);

    int k = 0;
    if (n >= 4) {
        // k is not reset between the two loops. The first n - 3 strokes run the full width from
        // end to end, and the later loop adds inset ones until the style's count is reached: n 5
        // with 3 strokes gives two full and one inset.
        for (; k < n - 3; ++k) DrawPararellLine(xL, yL, xR, yR, xL, xR - xL, k * D, T, colour);
        const UINT oldAlign = dc_->GetTextAlign();
        meas->ResetGetNextMsg(0, 1, 0, 0);
        short index = 0;
        auto viewY = [&](CKvMsg& note) {
            if ((note.m_wFlags & kShowBelow) && belowY_ >= 0) return MulDiv(note.m_nY2, P, 100) + belowY_;
            if ((note.m_wFlags & kShowAbove) && aboveY_ >= 0) return MulDiv(note.m_nY2, P, 100) + aboveY_;
            return oy + MulDiv(note.m_nY, P, 100);
        };
        for (CKvMsg* note = meas->GetNextMsg(index); note; note = meas->GetNextMsg(index)) {
            if (note->m_nKind != MsgKind::Note || roles::voice(*note) != voice || note->m_nX < msg.m_nX) continue;
            const bool atEnd = note->m_nX >= msg.m_nX2;
            // Only notes exactly at the start, or the first one met at or past the end, get a bar
            // up to the strokes; the loop stops after that end note.
            if (note->m_nX != msg.m_nX && !atEnd) continue;
            const int len = MulDiv(viewY(*note) - (atEnd ? yR : yL), F, 100);
            if (len > 0) dc_->SetTextAlign(TA_BASELINE | TA_RIGHT);
            DrawNoteBar(atEnd ? xR : xL, static_cast<short>(atEnd ? yR : yL), len, 0, colour,
                        static_cast<unsigned short>(roles::headType(*note)));
            dc_->SetTextAlign(oldAlign);
            if (atEnd) break;
        }
    }
    for (; k < strokes; ++k) DrawPararellLine(xL, yL, xR, yR, xL + m, xR - 2 * m - xL, k * D, T, colour);

    int a = xL - x0, c = xR - x0;
    // Without full-width strokes the handles follow the inset ends.
    if (n < 4) {
        a += m;
        c -= m;
    }
    msg.SetTremoloCtrlPoint(a, 0, c, yR - yL, down ? 1 : 0);
    return 1;
}

// Works out both ends from the first and last message, then the gap for the number, the lines, the
// number itself and the handles. Returns -1 when an end message, the measure or the pen is
// lacking. The ends must have been drawn before, as their drawn stems go into the height.
short CScoreView::DrawMeasTuplet(CKvMsg& msg) {
    if (!dc_ || !doc_) return 1;
    CKvSystem* system = msg.m_pSystem;
    CKvMsg* first = system ? system->GetMsgFromMap(msg.m_dwLinkID) : nullptr;
    CKvMsg* last = system ? system->GetMsgFromMap(static_cast<std::uint32_t>(msg.m_nStem)) : nullptr;
    if (!first || !last) return -1;
    CKvMeas* meas = quorbel::seams::measOf(*last);
    if (!meas) meas = directParentMeasure(msg);
    if (!meas) return -1;
    const bool numbered = quorbel::staffKind(meas->staff()) == kNumberedStaff;
    const int P = sizePercent_;
    const int ox = static_cast<int>(originX_);
    const int oy = static_cast<int>(originY_);
    // The tuplet may begin in another measure than it ends in, so each end is converted by its own
    // measure.
    CKvMeas* firstMeas = quorbel::seams::measOf(*first);
    if (!firstMeas) firstMeas = meas;
    const int firstX = ox + firstMeas->MeasXToAbsX(first->m_nX, MsgKind::Note);
    const int lastX = ox + meas->MeasXToAbsX(last->m_nX, MsgKind::Note);
    const int lastY = oy + MulDiv(last->m_nY, P, 100);
    // Comes before the offsets are read below, so that a place set by these calls already counts
    // in this drawing.
    if (msg.m_byState == 1) {
        quorbel::seams::tupletPosOrder(msg);
        NumberTupletPosOrder(msg, lastX, lastY, static_cast<short>(P));
    }
    if (first == last && msg.m_nX2 <= 0) msg.m_nX2 = 10;

    const int stem1 = roles::drawnStem(*first);
    const int stem2 = roles::drawnStem(*last);
    int x1 = MulDiv(msg.m_nX, P, 100) + firstX;
    int x2 = MulDiv(msg.m_nX2, P, 100) + lastX;
    int y1 = 0, y2 = 0;
    // On a numbered staff both ends are measured from the last message and stems are left out;
    // elsewhere each end follows its own message and stem.
    if (numbered) {
        y1 = lastY + MulDiv(msg.m_nY, P, 100);
        y2 = lastY + MulDiv(msg.m_nY2, P, 100);
    } else {
        y1 = oy + MulDiv(msg.m_nY + first->m_nY, P, 100) + stem1;
        y2 = lastY + MulDiv(msg.m_nY2, P, 100) + stem2;
    }
    // Heights are swapped along with the x values, so each end keeps its own height.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int midX = (x1 + x2) / 2;
    const int midY = (y1 + y2) / 2;
    const int style = msg.m_wFlags & kTupletStyleMask;
    const bool ratio = (msg.m_wFlags & kTupletRatio) != 0;
    const int L = staffSpace_;
    const int h = MulDiv(static_cast<std::int16_t>(msg.m_wLayoutB), P, 100);
    const int numberDx = static_cast<std::int16_t>(msg.m_wLayoutD);
    const int numberDy = static_cast<std::int16_t>(msg.m_wLayoutA);
    const COLORREF colour = GetColorByVoice(msg);

    CPen pen;
    // Half a point wide: 600 dots per inch give 4.
    if (!pen.CreatePen(PS_SOLID, MulDiv(1, resY_, 144), colour)) return -1;
    const HPEN oldPen = dc_->SelectObject(pen.handle());

    std::string glyphs;
    if (style <= 4) {
        char text[24];
        if (ratio)
            std::snprintf(text, sizeof text, "%d:%d", msg.tupletCount(), msg.tupletSpan());
        else
            std::snprintf(text, sizeof text, "%d", msg.tupletCount());
        for (const char* c = text; *c; ++c)
            glyphs += static_cast<char>(*c == ':' ? codeTupletDoubleDot : tableAt(codeTuplet, *c - '0'));
    }
    int W = 0;
    for (char g : glyphs) W += GetTextExtent(g).cx;

    int leftEndX = midX, leftEndY = midY, rightStartX = midX, rightStartY = midY;
    if (style == 2 || style == 3) {
        // The number gets its own width plus one staff space: L 8 and W 12 leave 10 on each side
        // of the middle.
        const int g = (L + W) / 2;
        leftEndX = midX - g;
        rightStartX = midX + g;
        if (style == 2 && x1 != x2) {
            // Keeps the cut ends on the slanted line: a gap of 20 with a rise of 16 over 160 gives
            // 20 * 256 / 5120 = 1. The test on x1 and x2 prevents a division by zero.
            const int dy = MulDiv(L + W, (y2 - y1) * 16, (x2 - x1) * 32);
            leftEndY = midY - dy;
            rightStartY = midY + dy;
        }
    }
    // Lines are left out when the number's gap is wider than the bracket, for a tuplet on a single
    // message, and for styles above 3.
    const bool lines = first != last && x1 < x2 && style <= 3 && leftEndX >= x1 && rightStartX <= x2;
    if (lines && (style == 0 || style == 2)) {
        const POINT left[3] = {{x1, y1}, {x1, y1 + h}, {leftEndX, leftEndY + h}};
        const POINT right[3] = {{rightStartX, rightStartY + h}, {x2, y2 + h}, {x2, y2}};
        dc_->Polyline(left, 3);
        dc_->Polyline(right, 3);
    } else if (lines) {
        // Quarter arcs, each on the side its hook bends to.
        const int yg = leftEndY + h;
        const int yr = rightStartY + h;
        if (x1 < leftEndX) {
            // The ellipse is centred under or over the inner end at height y1, so its quarter
            // meets (x1, y1) and (leftEndX, yg). The two points change places with the direction,
            // because an arc runs counter-clockwise from the first to the second.
            const int rx = leftEndX - x1, ry = std::abs(y1 - yg);
            if (yg < y1) DrawArc(leftEndX - rx, y1 - ry, leftEndX + rx, y1 + ry, leftEndX, yg, x1, y1);
            else DrawArc(leftEndX - rx, y1 - ry, leftEndX + rx, y1 + ry, x1, y1, leftEndX, yg);
        }
        if (rightStartX < x2) {
            const int rx = x2 - rightStartX, ry = std::abs(y2 - yr);
            if (yr < y2) DrawArc(rightStartX - rx, y2 - ry, rightStartX + rx, y2 + ry, x2, y2, rightStartX, yr);
            else DrawArc(rightStartX - rx, y2 - ry, rightStartX + rx, y2 + ry, rightStartX, yr, x2, y2);
        }
    }
    if (!glyphs.empty()) {
        const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
        const COLORREF oldColour = dc_->SetTextColor(colour);
        int x = numberDx - W / 2 + midX;
        for (char g : glyphs) {
            DrawTextOut(x, numberDy + midY, &g, 1, 0);
            x += GetTextExtent(g).cx;
        }
        dc_->SetTextColor(oldColour);
        dc_->SetTextAlign(oldAlign);
    }
    dc_->SelectObject(oldPen);

    if (style != 5) {
        // Handle positions are relative to (x1, y1 - stem1), the point given to DrawCtrlRectOfMsg
        // at the end; this is why x1 and y1 are taken off and stem1 is added throughout.
        const int nl = numberDx - x1 + midX - 3;
        quorbel::setCtrlPoint(msg, 0, nl, numberDy - L - y1 + midY + stem1 - 3, nl + 6,
                              numberDy - L / 2 - y1 + midY + stem1 + 3, first != last && style != 4 ? 11 : 0);
        if (style != 4) {
            if (first != last) {
                msg.m_nCtrlNum = 4;
                int shift = 0;
                if (numbered) shift = MulDiv(last->m_nY - first->m_nY, P, 100) - std::min(stem1, stem2);
                quorbel::setCtrlAround(msg, 1, 0, stem1 + shift, 0);
                quorbel::setCtrlAround(msg, 2, midX - x1, stem1 - y1 + h + midY + shift, 0);
                quorbel::setCtrlAround(msg, 3, x2 - x1, y2 + stem1 - y1 + shift, 0);
                // Point 0 was placed before the shift was known, so it is moved here to stay in
                // line with the other three.
                if (numbered && !msg.m_arrCtrlPoint.empty() && msg.m_arrCtrlPoint[0])
                    msg.m_arrCtrlPoint[0]->OffsetRect(0, shift);
            } else {
                msg.m_nCtrlNum = 1;
                if (!msg.m_arrCtrlPoint.empty() && msg.m_arrCtrlPoint[0]) msg.m_arrCtrlPoint[0]->m_wCtrlType = 6;
            }
        }
    }
    msg.m_rcDraw.SetRect(x1, std::min(y1, y2), x2, std::max(y1, y2));
    if (!numbered) DrawCtrlRectOfMsg(&msg, x1, y1 - stem1);
    return 1;
}

/*
 * Draws the ghost of the symbol that the current tool would place, or of a note symbol being
 * moved. A template holds a kind and a style; its DrawDraging turns them into a glyph or text,
 * measures it on the device context and paints it relative to the anchor m_ptOrg. It then stores
 * m_rcBound, relative to that anchor, and sets m_fBoundReady. Accidentals and note symbols take
 * their left offset from the rectangle of the pass before, so they rely on repeated drawing.
 * Fonts, colour, alignment and mix are put back by scope objects when a drawing ends.
 */
#include "engine/render/drag_previews.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/editing/kv_doc.h"
#include "engine/model/glyph_tables.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/render/score_view_options.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

using namespace quorbel;

namespace {

// COLORREF keeps blue in the high byte of its three, so 0xFF0000 is pure blue and not red.
constexpr COLORREF kPreviewBlue = 0xFF0000;  // text colour of the note preview
constexpr UINT kBaseLineLeft = TA_BASELINE | TA_LEFT;
constexpr UINT kBaseLineCentre = TA_BASELINE | TA_CENTER;
constexpr std::uint32_t kGraceEntry = 0x10;
constexpr std::uint32_t kCueEntry = 0x20;
constexpr int kStyleDigits = 100;
// Styles 100 to 109 build their character as style - 52, so 103 gives code 51, the digit 3. From
// 110 on the number needs two digits and is formatted: 112 gives "12".
constexpr int kStyleTwoDigits = 110;
constexpr int kStyleNumbered = 200;
constexpr std::uint8_t kFullRestLedger = 0xB5;  // drawn as the rest block
constexpr std::uint8_t kRestBlock = 0xB4;
constexpr const char* kLetterFace = "Times New Roman";

// A font selected on a device context for the life of the scope; size in tenths of a point at the DC's
// resolution. The music font takes the installed face's description.
class FontScope {
public:
    // The clamp runs before the cast to short: a size of 40000 would otherwise wrap to a negative
    // number, and a missing document's 0 becomes 1.
    FontScope(CDC* dc, int size, const char* face, bool music, int weight = 0) : dc_(dc) {
        GetDefaultLogFont(lf_, static_cast<short>(std::clamp(size, 1, 32767)), face, 0, dc);
        if (music) TessarinLogFontProc(lf_, dc);
        // The weight is written last so that it holds over whatever the two calls above put into
        // lf_; 0 keeps their weight.
        if (weight) lf_.lfWeight = weight;
        font_.CreateFontIndirect(&lf_);
        old_ = dc_->SelectObject(font_.handle());
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
    // The body runs before font_ is destroyed, so the device context has its former font back by
    // the time the scope's own font goes.
    ~FontScope() {
        if (old_) dc_->SelectObject(old_);
    }
    // A LOGFONT height is negative when it asks for character height, so the sign is dropped here.
    int emHeight() const { return std::abs(lf_.lfHeight); }

private:
    CDC* dc_;
    LOGFONTA lf_{};
    CFont font_;
    HFONT old_{};
};

CSize glyphExtent(CDC* dc, std::uint8_t code) {
    SIZE size{};
    const char c = static_cast<char>(code);
    MyGetTextExtent(dc, &c, 1, &size);
    return CSize(size.cx, size.cy);
}

void drawGlyph(CDC* dc, int x, int y, std::uint8_t code) {
    const char c = static_cast<char>(code);
    MyDrawTextOut(dc, x, y, &c, 1);
}

// Text (not music glyphs) measured and drawn as its bytes.
CSize textExtent(CDC* dc, const std::string& text) {
    SIZE size{};
    MyGetTextExtent(dc, text.data(), static_cast<int>(text.size()), &size);
    return CSize(size.cx, size.cy);
}

void drawText(CDC* dc, int x, int y, const std::string& text) { dc->TextOutA(x, y, text); }

// Restores the text alignment and colour and the pen mix of a device context.
class DcState {
public:
    // Create it before any FontScope in the same function: scopes unwind in reverse, so the font
    // goes back first and then mix, colour and alignment.
    explicit DcState(CDC* dc) : dc_(dc), align_(dc->GetTextAlign()), colour_(dc->GetTextColor()), rop_(dc->GetROP2()) {}
    DcState(const DcState&) = delete;
    DcState& operator=(const DcState&) = delete;
    ~DcState() {
        dc_->SetROP2(rop_);
        dc_->SetTextColor(colour_);
        dc_->SetTextAlign(align_);
    }

private:
    CDC* dc_;
    UINT align_;
    COLORREF colour_;
    int rop_;
};

// Points, while FontScope wants tenths of a point, so callers multiply by 10.
int staffHeightPoints(const CKvDoc* doc) { return doc ? doc->m_nScoreFontSize : 0; }
int staffSpace(const CKvDoc* doc) { return doc ? static_cast<int>(doc->m_nLineSpace) : 0; }

}  // namespace

namespace quorbel {

// Maps the style to an entry number, then splits that into row and column of seven. Style 2 gives
// entry 10, which is row 1, column 3. Styles 5 and 6 have no entry here; DrawDraging supplies
// their repeat glyphs itself.
std::uint8_t previewBarLineGlyph(int style) {
    static constexpr int kEntry[] = {1, 4, 10, 6, 5, -1, -1, 2, 9};
    // The range tests must stand before the lookup, as they keep kEntry from being read outside
    // its nine entries.
    if (style < 0 || style >= static_cast<int>(std::size(kEntry)) || kEntry[style] < 0) return kNoGlyph;
    const int entry = kEntry[style];
    const std::size_t row = static_cast<std::size_t>(entry) / 7;
    return tableAt(tableAt(codeBarLine, static_cast<long>(row)), entry % 7);
}

}  // namespace quorbel

// ---- note or rest ----------------------------------------------------------------------------------------

CTempNoteMsg::CTempNoteMsg(short nKind) {
    m_nKind = static_cast<std::uint8_t>(nKind);
    m_wStyle = 1;
    m_wType = 0;
    // Both base classes have an m_clrColor, so the name must be qualified.
    CKvMsg::m_clrColor = 0;
}

// Takes one of three routes by style: a centred number (100 to 199), a numbered note with its
// lines and dots (200), or a music glyph for a note or rest. The first two set the rectangle and
// return early.
void CTempNoteMsg::DrawDraging(CDC* pDC) {
    if (!pDC || !m_pDoc) return;
    const int style = m_wStyle;
    const int value = m_wType;
    const bool note = m_nKind == kPreviewNote;
    const bool smallEntry = (CKvCtrlTool::m_dwEditStatus & (kGraceEntry | kCueEntry)) != 0;
    int size = style < kStyleDigits ? staffHeightPoints(m_pDoc) : staffSpace(m_pDoc) * 3 / 2;
    if (smallEntry) size = size * 3 / 4;
    // Assigned after the small-entry reduction, so numbered notes ignore it. With a score font
    // size of 20 an ordinary head gets 20, a grace or cue head 15, and a numbered note 25.
    if (style == kStyleNumbered) size = staffHeightPoints(m_pDoc) * 5 / 4;
    const int x = m_ptOrg.x;
    const int y = m_ptOrg.y;
    DcState state(pDC);
    pDC->SetTextAlign(kBaseLineLeft);
    pDC->SetTextColor(kPreviewBlue);

    if (style >= kStyleDigits && style < kStyleNumbered) {
        FontScope font(pDC, size * 10, kScoreMusicFace, true);
        const std::string digits = style < kStyleTwoDigits ? std::string(1, static_cast<char>(style - 52))
                                                           : std::to_string(style - kStyleDigits);
        const CSize e = textExtent(pDC, digits);
        // The offsets below count from the top left of the text box, which centres the number on
        // the anchor; baseline alignment would lift it.
        pDC->SetTextAlign(TA_TOP | TA_LEFT);
        drawText(pDC, x - e.cx / 2, y - e.cy / 2, digits);
        m_rcBound = CRect(-e.cx / 2 - 1, -e.cy / 2 - 1, e.cx / 2 + 1, e.cy / 2 + 1);
        m_fBoundReady = 1;
        return;
    }
    if (style == kStyleNumbered) {
        const RenderOptions o = renderOptions(m_pCtrlTool);
        FontScope font(pDC, size * 10, o.digitFace, false, 700);
        const int number = CKvCtrlTool::m_nNumberNumber;
        // Numbers 0 to 7 show as themselves, anything else as "0".
        const std::string text = number >= 0 && number < 8 ? std::to_string(number) : "0";
        const CSize e = textExtent(pDC, text);
        drawText(pDC, x, y, text);
        // At least 1, since the gaps and dash lengths below are fractions or multiples of it.
        const int s = std::max(1, staffSpace(m_pDoc));
        const int duration = CKvCtrlTool::m_nNumberDuration;
        CPen pen(PS_SOLID, 2, kPreviewBlue);
        const HPEN oldPen = pDC->SelectObject(pen.handle());
        int right = x + e.cx;
        if (duration >= 0 && duration < 3) {
            // Underlines: duration 0 draws three, 1 two and 2 one, half a staff space apart.
            // Duration 3 gets neither underline nor dash.
            for (int i = 0; i < 3 - duration; ++i) {
                const int ly = y + s / 2 + i * s / 2;
                pDC->MoveTo(x, ly);
                pDC->LineTo(x + e.cx, ly);
            }
        } else if (duration >= 4 && duration <= 6) {
            // Dashes after the digit: duration 4 draws one, 6 draws three. The right edge moves
            // along with them so that dots and rectangle start behind the last dash.
            for (int i = 0; i < duration - 3; ++i) {
                const int lx = right + s / 2;
                pDC->MoveTo(lx, y - e.cy / 4);
                pDC->LineTo(lx + s, y - e.cy / 4);
                right = lx + s;
            }
        }
        // The former pen returns before the local pen leaves its scope.
        if (oldPen) pDC->SelectObject(oldPen);
        const int dot = std::max(2, s / 3);
        const int points = CKvCtrlTool::m_nNumberPoints;
        if (points < 2) {
            // The count is one less than the dots drawn: 0 gives one dot, 1 gives two, -1 none.
            for (int i = 0; i < points + 1; ++i) {
                const int dx = right + s / 3 + i * (dot + s / 3);
                pDC->FillSolidRect(dx, y - e.cy / 4 - dot / 2, dot, dot, kPreviewBlue);
                right = dx + dot;
            }
        }
        const int octave = CKvCtrlTool::m_nNumber8VAB;
        if (number != 8) {
            const int cx = x + e.cx / 2 - dot / 2;
            // Octave 2 is the middle and has no dots. Octave 1 puts one below the digit and 0 two;
            // 3 puts one above, and 4 or more stop at two. A negative octave draws none.
            for (int i = 0; octave >= 0 && i < 2 - octave; ++i) pDC->FillSolidRect(cx, y + s + i * (dot + 2), dot, dot, kPreviewBlue);
            for (int i = 0; i < octave - 2 && i < 2; ++i)
                pDC->FillSolidRect(cx, y - e.cy - dot - i * (dot + 2), dot, dot, kPreviewBlue);
        }
        m_rcBound = CRect(-2, -e.cy - 3 * dot - 4, right - x + 2, s * 2 + 2 * dot + 4);
        m_fBoundReady = 1;
        return;
    }

    FontScope font(pDC, size * 10, kScoreMusicFace, true);
    std::uint8_t head = kNoGlyph;
    // Rests and head styles 1 to 3 look their glyph up by note value; styles 4 and 5 use a fixed
    // entry whatever the value. Another style leaves the head out, and w stays zero.
    if (!note) head = tableAt(codeRest, value);
    else if (style == 1) head = tableAt(codeStdHead, value);
    else if (style == 2) head = tableAt(codeCrossHead, value);
    else if (style == 3) head = tableAt(codeSlashHead, value);
    else if (style == 4) head = tableAt(codeBoxHead, 1);
    else if (style == 5) head = tableAt(codeBoxHead, 0);
    if (head == kFullRestLedger) head = kRestBlock;
    CSize w{};
    if (head) {
        w = glyphExtent(pDC, head);
        drawGlyph(pDC, x, y, head);
    }
    int flagWidth = 0;
    int dotWidth = 0;
    // Used for the rectangle alone, to make room above the head for the stem glyph: an em height
    // of 40 reserves 35.
    const int stem = font.emHeight() * 7 / 8;
    if (note) {
        // Stem and flag are drawn at the same anchor as the head, so the three glyphs need no
        // offsets between them. Values 0 and 1 have no stem; 4 to 8 add a flag.
        if (value > 1) drawGlyph(pDC, x, y, codeUpBar);
        if (value >= 4 && value <= 8) {
            const std::uint8_t flag = tableAt(codeUpTail, value);
            flagWidth = glyphExtent(pDC, flag).cx;
            drawGlyph(pDC, x, y, flag);
        }
        if (value == 4 && smallEntry) {
            // With both bits set the grace form wins. The cue-only sign is also shifted left by
            // half a head width.
            const bool cueOnly = (CKvCtrlTool::m_dwEditStatus & kCueEntry) && !(CKvCtrlTool::m_dwEditStatus & kGraceEntry);
            if (cueOnly) drawGlyph(pDC, x - w.cx / 2, y, tableAt(codeGraceAdd, 0));
            else drawGlyph(pDC, x, y, tableAt(codeGraceAdd, 2));
        }
        if (m_byDots > 0) {
            dotWidth = glyphExtent(pDC, codeDot).cx;
            // With a head 12 wide the first dot starts 18 right of the anchor and 6 above it. A
            // second stands one staff space further on; more than two are not drawn.
            drawGlyph(pDC, x + w.cx * 3 / 2, y - w.cx / 2, codeDot);
            if (m_byDots > 1) {
                drawGlyph(pDC, x + w.cx * 3 / 2 + staffSpace(m_pDoc), y - w.cx / 2, codeDot);
                dotWidth += staffSpace(m_pDoc);
            }
        }
    }
    const int left = -1 - w.cx / 2;
    const int right = flagWidth + 2 * w.cx + dotWidth;
    // A note's box reaches up over the stem, a rest's is centred on the anchor. A head 12 wide
    // with a reserve of 35 spans -42 to 7 vertically.
    m_rcBound = note ? CRect(left, -1 - w.cx / 2 - stem, right, w.cx / 2 + 1) : CRect(left, -1 - w.cy / 2, right, w.cy / 2 + 1);
    m_fBoundReady = 1;
}

// ---- accidental ------------------------------------------------------------------------------------------

CTempAcciMsg::CTempAcciMsg() {
    m_nKind = kPreviewAccidental;
    m_wStyle = 0;
    // DrawDraging adds brackets for sub-kind 6 alone, so 5 starts without them.
    m_wType = 5;
}

// Sets out bracket, sign and bracket from left to right, each advancing x by its width. Because x
// starts from the last rectangle, a change of style or brackets reaches the position one pass
// later.
void CTempAcciMsg::DrawDraging(CDC* pDC) {
    if (!pDC || !m_pDoc) return;
    constexpr std::uint16_t kBracketed = 6;
    DcState state(pDC);
    FontScope font(pDC, staffHeightPoints(m_pDoc) * 10, kScoreMusicFace, true);
    pDC->SetTextAlign(kBaseLineLeft);
    const std::uint8_t glyph = tableAt(codeAcci, m_wStyle + 1);
    const bool bracketed = m_wType == kBracketed;
    const CSize g = glyph ? glyphExtent(pDC, glyph) : CSize();
    const CSize open = bracketed ? glyphExtent(pDC, codeParenthLeft) : CSize();
    const CSize close = bracketed ? glyphExtent(pDC, codeParenthRight) : CSize();
    // Placed by the rectangle of the previous pass.
    int x = m_ptOrg.x + m_rcBound.left;
    // The stored top and bottom mirror each other, so their sum is 0 and the sign's baseline falls
    // on the anchor. The brackets take only 85% of the top: for a height of 40 they sit 20 - 17 =
    // 3 lower.
    const int glyphY = m_ptOrg.y + m_rcBound.bottom + m_rcBound.top;
    const int bracketY = m_ptOrg.y + m_rcBound.bottom + m_rcBound.top * 85 / 100;
    if (bracketed) {
        drawGlyph(pDC, x, bracketY, codeParenthLeft);
        x += open.cx;
    }
    if (glyph) drawGlyph(pDC, x, glyphY, glyph);
    x += g.cx;
    if (bracketed) drawGlyph(pDC, x, bracketY, codeParenthRight);
    const int total = g.cx + open.cx + close.cx;
    const int height = g.cy;
    // The right edge is the mouse point. With a staff space of 8 and a sign 10 wide, left is -(6 +
    // 10) = -16, which leaves a gap of 6 before the point.
    m_rcBound = CRect(-(staffSpace(m_pDoc) * 3 / 4 + total), -height / 2, 0, height / 2);
    m_fBoundReady = 1;
}

short CTempAcciMsg::Drag(CDC* pDC, CPoint pt) {
    // A pending copy skips one removal only: the state advances here, so the next call draws at
    // the old place again. That drawing has to come before the point is updated, while the old
    // anchor still stands.
    if (m_nCopyState == kDragCopyPending) m_nCopyState = kDragCopying;
    else DrawDraging(pDC);
    UpdateDragingParameter(pt);
    DrawDraging(pDC);
    return 1;
}

// ---- clef, key, time signature, bar line -----------------------------------------------------------------

CTempMsgAlongMeas::CTempMsgAlongMeas() {
    m_nKind = kPreviewClef;
    m_wStyle = 0;
}

// Decision: the font follows the resolution of the device context the ghost is drawn on (the view's, as
// the renderer's last pass on screen); clef style s shows clef type s + 1 of ClefTB, so that style 3 is the
// tenor clef and style 7 the percussion clef, the two the preview raises by one staff space. The
// rectangle also covers the right part of a glyph drawn from the anchor.
void CTempMsgAlongMeas::DrawDraging(CDC* pDC) {
    if (!pDC || !m_pDoc) return;
    CKvStaff* staff = m_pDoc->GetStaff(0, 0);
    if (!staff) return;
    // The staff's scale in percent, where 0 counts as 100. Without a first staff nothing is drawn
    // and the old rectangle stays.
    const int percent = staff->m_wValue > 0 ? staff->m_wValue : 100;
    int dpi = pDC->GetDeviceCaps(LOGPIXELSY);
    if (dpi <= 0) dpi = kScreenDpi;
    const int space = staffSpace(m_pDoc);
    // Makes the font four staff spaces high. A space of 8 at 96 dpi is 60 tenths of a point, and
    // 60 * 100 / 25 = 240 tenths is 24 points, or 32 pixels.
    const int size = MulDiv(MulDiv(space, 720, dpi), percent, 25);
    const int s = space * percent / 100;
    const int x = m_ptOrg.x;
    const int y = m_ptOrg.y;
    const int style = m_wStyle;
    DcState state(pDC);
    pDC->SetTextAlign(kBaseLineLeft);
    CSize drawn{};
    if (m_nKind == kPreviewClef && (style == 8 || style == 9)) {
        // Fewer than two lines would make both letter size and step zero.
        const int lines = std::max(2, static_cast<int>(staff->m_byLines));
        const int letterPoints = (lines - 1) * s / 3;
        // letterPoints counts pixels at this stage and is turned into tenths of a point here. Six
        // lines with a space of 8 give 13 pixels, hence 98 at 96 dpi.
        FontScope font(pDC, MulDiv(letterPoints, 720, dpi), kLetterFace, false);
        const char* letters = style == 8 ? "TAB" : "NUM";
        const int step = (lines - 1) * s / 3;
        for (int i = 0; i < 3; ++i) {
            const std::string one(1, letters[i]);
            const CSize e = textExtent(pDC, one);
            drawn.cx = std::max(drawn.cx, e.cx);
            // The last letter stands on the anchor and the other two one and two steps above it.
            drawText(pDC, x, y - (2 - i) * step, one);
        }
        drawn.cy = (lines - 1) * s + step;
    } else {
        FontScope font(pDC, size, kScoreMusicFace, true);
        if (m_nKind == kPreviewClef) {
            const STMARK e = tableAt(ClefTB, style + 1);
            const int raise = style == 3 || style == 7 ? s : 0;
            if (e.mainCode) {
                drawn = glyphExtent(pDC, e.mainCode);
                drawGlyph(pDC, x, y - raise, e.mainCode);
            }
            // The second glyph's vertical offset is in eighths of a staff space and scales with
            // the staff; its horizontal offset is used as stored.
            if (e.secondCode) drawGlyph(pDC, x + e.xOffset, y - raise + e.yOffset * s / 8, e.secondCode);
        } else if (m_nKind == kPreviewKey) {
            const std::uint8_t glyph = style < 7 ? kGlyphSharp : kGlyphFlat;
            const auto& row = tableAt(nKeyPos, style < 7 ? 0 : 1);
            // Style 4 gives three sharps, 9 gives two flats, 7 none; the count stops at seven.
            const int count = std::min(7, std::abs(style - 7));
            // The sharp's width spaces the flats too, so both signatures advance by the same step.
            const int w = glyphExtent(pDC, static_cast<std::uint8_t>(kGlyphSharp)).cx;
            const int step = w + std::max(1, s / 4);
            for (int i = 0; i < count; ++i)
                drawGlyph(pDC, x + i * step, y + tableAt(row[0], i) * s / 2, glyph);
            drawn = CSize(count > 0 ? count * step : 0, glyphExtent(pDC, glyph).cy);
        } else if (m_nKind == kPreviewTime) {
            // Three-four is 0x0403: numerator in the low bits, denominator in the high byte.
            // Four-four as a symbol is 0x0484.
            const int numerator = style & 0x7F;
            const int denominator = (style >> 8) & 0xFF;
            const bool symbol = (style & 0x80) != 0;
            // The flag counts only for 2/2 and 4/4; another measure with the flag set is still
            // written in digits.
            if (symbol && numerator == denominator && (numerator == 2 || numerator == 4)) {
                const std::uint8_t glyph = numerator == 2 ? ':' : ';';
                drawn = glyphExtent(pDC, glyph);
                drawGlyph(pDC, x, y, glyph);
            } else {
                const std::string top = std::to_string(numerator);
                const std::string bottom = std::to_string(denominator);
                const CSize a = textExtent(pDC, top);
                const CSize b = textExtent(pDC, bottom);
                // Centring on half the wider number lines up the two rows when one has more
                // digits.
                pDC->SetTextAlign(kBaseLineCentre);
                drawn = CSize(std::max(a.cx, b.cx), a.cy);
                drawText(pDC, x + drawn.cx / 2, y - 2 * s, top);
                drawText(pDC, x + drawn.cx / 2, y, bottom);
            }
        } else {
            std::uint8_t glyph = previewBarLineGlyph(style);
            int raise = 0;
            if (style == 5 || style == 6) {
                glyph = style == 5 ? codeMeasOneRepeat : codeMeasRepeat;
                raise = s;
            }
            if (glyph) {
                drawn = glyphExtent(pDC, glyph);
                drawGlyph(pDC, x + 4, y - raise, glyph);
            }
        }
    }
    // For a glyph 20 wide and 40 high this is (-18, -40, 29, 20). The 4 in the right edge matches
    // the shift of the bar-line glyph.
    m_rcBound = CRect(-8 - drawn.cx / 2, -drawn.cy, std::max(drawn.cx / 2, drawn.cx + 4) + 5, drawn.cy / 2);
    m_fBoundReady = 1;
}

// ---- symbols of a note -----------------------------------------------------------------------------------

CTempMsgBelongNoteMeas::CTempMsgBelongNoteMeas() {
    m_nKind = kPreviewMark;
    m_wStyle = 0;
}

void CTempMsgBelongNoteMeas::Initialize(CKvMsg* pMsg) {
    // Saved ahead of the null test, so Restore works after any call. There is one level only: a
    // second Initialize before Restore saves the kind already mapped by the first.
    m_nSavedKind = m_nKind;
    m_nSavedStyle = static_cast<std::int16_t>(m_wStyle);
    m_fBoundReady = 0;
    if (!pMsg) return;
    struct Sign {
        std::uint8_t kind;
        std::uint16_t style;
    };
    // Pairs of stored kind and sign style; the styles are the case labels of the sign switch in
    // DrawDraging. Kind 55 becomes style 4, which draws entry 0 of codeSlid.
    static constexpr Sign kSigns[] = {{17, 3},  {47, 9},  {48, 2},  {52, 8},  {55, 4},  {56, 5},
                                      {57, 6},  {58, 7},  {60, 10}, {61, 11}, {62, 14}};
    if (pMsg->m_nKind == MsgKind::Mark) {
        m_nKind = kPreviewMark;
        // Stored sub-kinds count from 1 and styles from 0; DrawDraging adds the 1 back for its
        // table.
        m_wStyle = static_cast<std::uint16_t>(pMsg->m_wType - 1);
        return;
    }
    if (pMsg->m_nKind == MsgKind::Dynamic) {
        m_nKind = kPreviewDynamic;
        m_wStyle = static_cast<std::uint16_t>(pMsg->m_wType - 1);
        return;
    }
    for (const Sign& sign : kSigns) {
        if (sign.kind != pMsg->m_nKind) continue;
        m_nKind = kPreviewSign;
        m_wStyle = sign.style;
        return;
    }
}

void CTempMsgBelongNoteMeas::Initialize(CKvCtrlTool*) {
    m_nSavedKind = m_nKind;
    m_nSavedStyle = static_cast<std::int16_t>(m_wStyle);
}

void CTempMsgBelongNoteMeas::Restore() {
    m_nKind = static_cast<std::uint8_t>(m_nSavedKind);
    // The saved value is signed, but the round trip through 16 bits gives back the same style.
    m_wStyle = static_cast<std::uint16_t>(m_nSavedStyle);
}

// The anchor stands where the symbol's own point was when the mouse last hovered over a control point.
void CTempMsgBelongNoteMeas::InitDragingParameter(CPoint pt) {
    const int offset = m_pDoc ? m_pDoc->m_ptLastPointed.y : 0;
    m_ptOrg = CPoint(pt.x, pt.y - offset);
    m_ptEnd = pt;
}

void CTempMsgBelongNoteMeas::UpdateDragingParameter(CPoint pt) {
    // Only the height is corrected: with the mouse at y 100 and an offset of 6 the anchor is at
    // 94, and x follows the mouse.
    const int offset = m_pDoc ? m_pDoc->m_ptLastPointed.y : 0;
    m_ptOrg = CPoint(pt.x, pt.y - offset);
}

void CTempMsgBelongNoteMeas::DrawDraging(CDC* pDC) {
    if (!pDC || !m_pDoc) return;
    int size = staffHeightPoints(m_pDoc) * 10;
    if (m_pOrgMsg) {
        CKvMeas* meas = ownerMeas(*m_pOrgMsg);
        // A moved symbol keeps its own scale: staff percent first, then its size in sixteenths,
        // where 0 means 16. A font of 200 at 75% and size 8 becomes 75.
        size = MulDiv(size, dragStaffPercent(meas), 100) * (m_pOrgMsg->m_wSize ? m_pOrgMsg->m_wSize : 16) / 16;
    }
    DcState state(pDC);
    pDC->SetROP2(R2_NOTXORPEN);
    pDC->SetTextAlign(kBaseLineLeft);
    const int style = m_wStyle;
    if (m_nKind == kPreviewFingering) {
        static constexpr const char* kFingers[] = {"p", "i", "m", "a", "c", "P", "H", "T"};
        std::string text;
        // Styles 0 to 7 are letters and 8 to 15 the digits 1 to 8, so 10 shows "3". Beyond that
        // nothing is drawn, yet the rectangle is still set.
        if (style >= 0 && style < 8) text = kFingers[style];
        else if (style >= 8 && style < 16) text = std::string(1, static_cast<char>('1' + style - 8));
        FontScope font(pDC, size, kLetterFace, false);
        const CSize e = text.empty() ? CSize() : textExtent(pDC, text);
        if (!text.empty()) drawText(pDC, m_ptOrg.x + m_rcBound.left, m_ptOrg.y, text);
        m_rcBound = CRect(-e.cx / 2, -e.cy, e.cx / 2 + 1, e.cy / 2);
        m_fBoundReady = 1;
        return;
    }
    std::uint8_t glyph = kNoGlyph;
    switch (m_nKind) {
        case kPreviewMark: glyph = tableAt(MarkTB, style + 1).mainCode; break;
        case kPreviewSign:
            switch (style) {
                case 2: glyph = codeFlowerMark; break;
                case 3: glyph = tableAt(codePedal, 3); break;
                case 4: case 5: case 6: case 7: glyph = tableAt(codeSlid, style - 4); break;
                case 8: glyph = codeCesura; break;
                case 9: glyph = codeBreath; break;
                case 10: glyph = codeCircleUp; break;
                case 11: glyph = codeCircleDown; break;
                case 14: glyph = codeBigCircleDown; break;
                default: break;
            }
            break;
        case kPreviewDynamic: glyph = tableAt(CodeDyn, style + 1); break;
        case kPreviewPedal: glyph = tableAt(codePedal, style == 1 ? 2 : 1); break;
        default: break;
    }
    FontScope font(pDC, size, kScoreMusicFace, true);
    const CSize e = glyph ? glyphExtent(pDC, glyph) : CSize();
    // The left edge kept from the last pass is minus half a width, which centres the glyph on the
    // mouse.
    if (glyph) drawGlyph(pDC, m_ptOrg.x + m_rcBound.left, m_ptOrg.y, glyph);
    m_rcBound = CRect(-e.cx / 2, -e.cy, e.cx / 2 + 5, e.cy / 2);
    m_fBoundReady = 1;
}

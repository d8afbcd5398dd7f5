// Drawing of metronome marks (kind 5), versions 0 and 1 (kv_msg_classes.h).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/model/engine_context.h"
#include "engine/model/font_datas.h"
#include "engine/model/glyph_tables.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_msg_classes.h"
#include "engine/model/text_helpers_dc.h"
#include "platform/core/rounding.h"

namespace {

// Draws a metronome mark as a note, an equals sign and either a second note or a number,
// optionally in parentheses, and stores its extent in the symbol's control points. DrawMsg makes
// sure that two control points exist and picks the layout from m_wFlags. Version 0 takes its font
// from the control tool, while version 1 decodes fonts, size and leading words from the head and
// scales them by the zoom. Both move x along as a pen position and put back the device context's
// colour and alignment before returning.
constexpr int kTenthsPerInch = 720;
constexpr int kGlyphGap = 4;          // version 0: units between the parts
constexpr int kEqualsGap = 5;         // version 0: units after the equals sign
constexpr std::uint16_t kVersion1 = 1;
constexpr std::uint16_t kLastNoteValue = 8;
constexpr std::uint16_t kNumberInstead = 9;  // second value codes from here on: the number is drawn
constexpr std::size_t kShortHeadBytes = 5;   // number font, size, style
constexpr std::size_t kWordsOffset = 10;     // words follow the style record
constexpr std::uint16_t kFallbackFont = 1;   // a head too short for its style record
constexpr std::uint16_t kFallbackPoints = 9;
constexpr std::size_t kMetronomeCtrlPoints = 2;

struct StyleRecord {
    std::uint16_t numberFont = kFallbackFont;
    std::uint16_t points = kFallbackPoints;
    std::uint8_t numberStyle = 0;
    std::uint16_t wordsFont = kFallbackFont;
    std::uint8_t wordsStyle = 0;
    std::string words;
};

// A head under 5 bytes draws font 1 at 9 points; heads of 6 to 10 bytes carry no words.
StyleRecord readStyle(std::span<const std::uint8_t> h) {
    // Values are little-endian: bytes 0-1 number font, 2-3 points, 4 number style, 5-6 words font,
    // 9 words style; bytes 7 and 8 are not read. The words run from byte 10 to the end of the head
    // without a stored length, so a 14-byte head carries 4 characters.
    StyleRecord r;
    if (h.size() < kShortHeadBytes) return r;
    r.numberFont = static_cast<std::uint16_t>(h[0] | (h[1] << 8));
    r.points = static_cast<std::uint16_t>(h[2] | (h[3] << 8));
    r.numberStyle = h[4];
    if (h.size() > kWordsOffset) {
        r.wordsFont = static_cast<std::uint16_t>(h[5] | (h[6] << 8));
        r.wordsStyle = h[9];
        r.words.assign(reinterpret_cast<const char*>(h.data() + kWordsOffset), h.size() - kWordsOffset);
    }
    return r;
}

// Measures with the font selected at the moment, so the music font must be in the device context
// when this is called.
int glyphWidth(CDC* dc, std::uint8_t code) {
    const char c = static_cast<char>(code);
    SIZE size{};
    MyGetTextExtent(dc, &c, 1, &size);
    return size.cx;
}
void drawGlyph(CDC* dc, int x, int y, std::uint8_t code) {
    const char c = static_cast<char>(code);
    MyDrawTextOut(dc, x, y, &c, 1);
}

LOGFONTA musicFont(short tenths, CDC* dc) {
    LOGFONTA lf;
    GetDefaultLogFont(lf, tenths, kMusicFontFace, 0, dc);
    TessarinLogFontProc(lf, dc);
    return lf;
}

LOGFONTA textFont(const CFontDatas* fonts, int number, std::uint8_t style, int points, int dpi) {
    LOGFONTA lf;
    // A negative height asks for the character height without internal leading: 12 points at 96
    // dpi give -16.
    lf.lfHeight = -(dpi * points / kPointsPerInch);
    lf.lfWeight = (style & 0x01) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & 0x02) ? 1 : 0;
    lf.lfUnderline = (style & 0x04) ? 1 : 0;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    // Without a font table, or when the number has no name in it, the face stays as LOGFONTA's
    // constructor left it.
    if (fonts) {
        lf.lfCharSet = fonts->GetCharSet(number);
        lf.lfPitchAndFamily = fonts->GetPitchAndFamily(number);
        std::string face;
        if (fonts->GetFontName(number, face)) lf.setFaceName(face);
    }
    return lf;
}

// A font selected for a scope; the previous one comes back when it goes.
class Selected {
public:
    Selected(CDC* dc, const LOGFONTA& lf) : dc_(dc) {
        font_.CreateFontIndirect(&lf);
        old_ = dc_->SelectObject(font_.handle());
    }
    ~Selected() {
        if (old_) dc_->SelectObject(old_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    CDC* dc_;
    CFont font_;
    HFONT old_;
};

}  // namespace

CSize CKvMetronomMsg::DrawMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas* pFonts, short nZoom, int,
                              int bPlain) {
    if (!pDC || !pRect) return CSize(0, 0);
    // The mark keeps its two control points; a damaged symbol without them gets them here.
    while (m_arrCtrlPoint.size() < kMetronomeCtrlPoints) m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    // Any flag value other than 1 falls to version 0, which ignores the font table and the zoom;
    // version 1 does not need the tool.
    if (m_wFlags == kVersion1) return DrawVersion1(pDC, pRect, pFonts, nZoom, bPlain);
    return DrawVersion0(pDC, pRect, pTool, pFonts, nZoom, bPlain);
}

CSize CKvMetronomMsg::DrawVersion0(CDC* dc, CRect* rect, CKvCtrlTool* tool, CFontDatas*, short, int plain) {
    // Leaves before any device state is changed, so nothing has to be restored; the control points
    // keep their former extent.
    if (m_wStyle > kLastNoteValue) return CSize(0, 0);
    LOGFONTA f6 = tool ? tool->fonts_[CKvCtrlTool::F6] : LOGFONTA{};
    if (!tool) f6.lfHeight = 12;
    const auto h = static_cast<std::int16_t>(f6.lfHeight * 10);
    // h and the offsets taken from it are tenths of a point, like the music font's size: they reach the
    // device context in its units, as the font does (taken as units, the equals sign's strokes stood 30
    // pixels apart at 96 dpi).
    const int dpi = dc->GetDeviceCaps(LOGPIXELSY);
    // Turns tenths of a point into device units: 30 tenths at 96 dpi are 30 * 96 / 720 = 4. The
    // absolute value keeps the distance positive when the font height is negative.
    const auto offset = [dpi](int tenths) { return std::abs(MulDiv(tenths, dpi, kTenthsPerInch)); };
    const int anchorX = rect->left;
    int x = rect->left;
    const int y = rect->top;

    const COLORREF oldColour =
        dc->SetTextColor((m_bSelected && !plain) ? CKvCtrlTool::m_clrSelected : m_clrColor);
    const UINT oldAlign = dc->GetTextAlign();
    {
        Selected music(dc, musicFont(h, dc));
        // Right alignment makes the parenthesis end just left of the note, so x does not move and
        // the reported width leaves the parenthesis out.
        dc->SetTextAlign(TA_BASELINE | TA_RIGHT);
        if (m_byState) drawGlyph(dc, x - 1, y + offset(h >> 5), codeParenthLeft);
        dc->SetTextAlign(TA_BASELINE);
        const std::uint8_t first = tableAt(codeNote, m_wStyle);
        drawGlyph(dc, x, y, first);
        // In version 0 this field is the number of dots. They start half a head width plus 4 units
        // after x, so a width of 10 puts the first one 9 units on; from value 2 up the width comes
        // from a plain head rather than the whole note glyph.
        if (m_byAccidental) {
            const int w = glyphWidth(dc, m_wStyle < 2 ? first : tableAt(codeStdHead, 3));
            x += w / 2 + kGlyphGap;
            for (int i = 0; i < m_byAccidental; ++i) {
                drawGlyph(dc, x, y, codeDot);
                x += glyphWidth(dc, codeDot);
            }
        } else {
            x += glyphWidth(dc, first) + kGlyphGap;
        }
        const int m = glyphWidth(dc, codeMinus);
        x += m / 2 + kGlyphGap;
        drawGlyph(dc, x, y, codeMinus);
        // A second minus above the first makes the equals sign. With a font height of 12, h is 120
        // and the strokes stand 30 tenths of a point apart, 4 units at 96 dpi.
        drawGlyph(dc, x, y - offset(h >> 2), codeMinus);
        x += m + kEqualsGap;

        int closeY = y;
        // m_wType is a note value up to 8; from 9 on it only says that a number follows. closeY
        // carries the baseline for the closing parenthesis out of either branch.
        if (m_wType < kNumberInstead) {
            const std::uint8_t second = tableAt(codeNote, m_wType);
            drawGlyph(dc, x, y, second);
            const int w = glyphWidth(dc, m_wType < 3 ? second : tableAt(codeStdHead, 3));
            x += w / 2 + kGlyphGap;
            if (m_byDots) {
                for (int i = 0; i < m_byDots; ++i) {
                    drawGlyph(dc, x, y + offset(h >> 3), codeDot);
                    x += glyphWidth(dc, codeDot);
                }
                x += w + kGlyphGap;
            }
            closeY = y + offset(h >> 4);
            x += kGlyphGap;
        } else {
            LOGFONTA numberFont = f6;
            numberFont.lfHeight = -std::abs(MulDiv(f6.lfHeight, dc->GetDeviceCaps(LOGPIXELSY), kPointsPerInch));
            // Lives only to the end of this branch, so the music font is selected again for the
            // closing parenthesis.
            Selected number(dc, numberFont);
            dc->SetTextAlign(TA_BASELINE);
            // Only the low 16 bits of m_dwLinkID are printed, as a signed value: 120 prints as
            // 120, 0xFFFF as -1.
            const std::string text = std::to_string(static_cast<std::int16_t>(m_dwLinkID & 0xFFFF));
            closeY = y + offset(h >> 5);
            dc->TextOutA(x, closeY, text.data(), static_cast<int>(text.size()));
            SIZE size{};
            dc->GetTextExtentPoint32A(text.data(), static_cast<int>(text.size()), &size);
            x += size.cx;
        }
        dc->SetTextAlign(TA_BASELINE);
        if (m_byState) drawGlyph(dc, x + 1, closeY, codeParenthRight);
    }
    dc->SetTextAlign(oldAlign);
    dc->SetTextColor(oldColour);

    // Only right and top are rewritten; left and bottom keep their stored values and enter the
    // returned size. The top lies three quarters of h above zero: 90 tenths for h = 120, or 12
    // units at 96 dpi.
    CRect& point = *m_arrCtrlPoint[0];
    point.right = x - anchorX;
    point.top = -offset((h >> 1) + (h >> 2));
    return CSize(point.right - point.left, point.bottom - point.top);
}

CSize CKvMetronomMsg::DrawVersion1(CDC* dc, CRect* rect, CFontDatas* fonts, short zoom, int plain) {
    const StyleRecord style = readStyle(head());
    const int dpi = dc->GetDeviceCaps(LOGPIXELSY);
    // Zoom is a percentage: 9 points at 200 become 18. That gives s = 180 tenths, a music font a
    // third larger at 240 tenths, and at 96 dpi q = 24 >> 2 = 6, the gap used between the parts.
    const int scaled = MulDiv(style.points, zoom, 100);
    const auto s = static_cast<std::int16_t>(scaled * 10);
    const auto musicTenths = static_cast<short>(s + s / 3);
    const int q = std::abs(MulDiv(scaled, dpi, kPointsPerInch)) >> 2;
    int x = static_cast<std::int16_t>(rect->left);
    int y = static_cast<std::int16_t>(rect->top);
    const bool words = !style.words.empty();

    const COLORREF oldColour =
        dc->SetTextColor((m_bSelected && !plain) ? CKvCtrlTool::m_clrSelected : m_clrColor);
    const UINT oldAlign = dc->SetTextAlign(TA_BASELINE);
    if (words) {
        Selected wordsFont(dc, textFont(fonts, style.wordsFont, style.wordsStyle, scaled, dpi));
        dc->TextOutA(x, y, style.words.data(), static_cast<int>(style.words.size()));
        SIZE size{};
        dc->GetTextExtentPoint32A(style.words.data(), static_cast<int>(style.words.size()), &size);
        // Zero means that the note part has not been placed yet. The first drawing puts it a gap q
        // after the words and sets the value to 1, so later drawings keep the stored offset. The
        // loop then guarantees the second control point, which the end of this method indexes when
        // there are words.
        if (m_wValue == 0) {
            m_nX2 = static_cast<std::int16_t>(size.cx + q);
            m_nY2 = 0;
            m_wValue = 1;
            MakeMsgCtrlPoint();
            while (m_arrCtrlPoint.size() < kMetronomeCtrlPoints)
                m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
        }
        CRect& point0 = *m_arrCtrlPoint[0];
        // The box hangs on its stored left and bottom edges and grows right and up with the
        // measured text.
        point0.right = point0.left + size.cx;
        point0.top = point0.bottom - size.cy;
        x += m_nX2;
        y += MulDiv(m_nY2, zoom, 100);
    }

    int height = 3 * q;  // also the note part's height when no note part is drawn (value above 8)
    // Start of the note part, after the words' offset, so that x - x0 measures this part alone.
    // Unlike in version 0, both parentheses move x and count in the width.
    const int x0 = x;
    {
        Selected music(dc, musicFont(musicTenths, dc));
        if (m_byState) {
            drawGlyph(dc, x, y, codeParenthLeft);
            x += glyphWidth(dc, codeParenthLeft) + q;
        }
        // With a first value above 8 the notes, equals sign and number are all left out, and only
        // the parentheses can appear.
        if (m_wStyle <= kLastNoteValue) {
            const int sp = quorbel::engineContext().lineSpace;
            // Notes and their dots sit half a line space above the text baseline, while the equals
            // sign, number and parentheses use y itself.
            const int yNote = y - (sp >> 1);
            const std::uint8_t first = tableAt(codeNote, m_wStyle);
            drawGlyph(dc, x, yNote, first);
            // Values from 4 up are followed by half the gap: 3 units instead of 6 when q is 6.
            x += glyphWidth(dc, first) + (m_wStyle >= 4 ? q / 2 : q);
            // Here the field works as a switch: one dot is drawn for any non-zero value.
            if (m_byAccidental) {
                drawGlyph(dc, x, yNote, codeDot);
                x += glyphWidth(dc, codeDot) + q;
            }
            drawGlyph(dc, x, y, codeMinus);
            drawGlyph(dc, x, y - q, codeMinus);
            x += glyphWidth(dc, codeMinus) + q;
            if (m_wType < kNumberInstead) {
                const std::uint8_t second = tableAt(codeNote, m_wType);
                drawGlyph(dc, x, yNote, second);
                x += glyphWidth(dc, second) + (m_wType >= 4 ? q / 2 : q);
                if (m_byDots) {
                    drawGlyph(dc, x, yNote, codeDot);
                    x += glyphWidth(dc, codeDot) + q;
                }
            } else {
                Selected number(dc, textFont(fonts, style.numberFont, style.numberStyle, scaled, dpi));
                // Version 1 prints all 32 bits as a signed number, so values above 32767 keep
                // their size.
                const std::string text = std::to_string(static_cast<std::int32_t>(m_dwLinkID));
                dc->TextOutA(x, y, text.data(), static_cast<int>(text.size()));
                SIZE size{};
                dc->GetTextExtentPoint32A(text.data(), static_cast<int>(text.size()), &size);
                x += size.cx + q;
                height = size.cy;
            }
        }
        if (m_byState) {
            drawGlyph(dc, x, y, codeParenthRight);
            x += glyphWidth(dc, codeParenthRight);
        }
    }
    dc->SetTextAlign(oldAlign);
    dc->SetTextColor(oldColour);

    // The note part's box goes into the second control point when words occupy the first,
    // otherwise into the first.
    CRect& notePoint = *m_arrCtrlPoint[words ? 1 : 0];
    notePoint.right = notePoint.left + (x - x0);
    notePoint.top = notePoint.bottom - height;
    if (!words) return CSize(x - x0, height);
    const CRect& p0 = *m_arrCtrlPoint[0];
    // Takes the larger width and the larger height of the two boxes, not their sum: 40 x 12 and 60
    // x 10 give 60 x 12.
    return CSize(std::max(p0.Width(), notePoint.Width()), std::max(p0.Height(), notePoint.Height()));
}

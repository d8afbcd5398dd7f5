/*
 * Draws a fret diagram from font glyphs and keeps it in a symbol record. The instrument word
 * m_wType selects which of the two held diagrams is drawn, read or written. Draw sets the colours
 * through drawEmbeddedSymbol, which calls back into DrawFrame; that method measures a grid glyph
 * and places the grid, base-fret label, barres and string marks from its size. Reading takes the
 * symbol part first, because the instrument word and glyph size come from it.
 */
#include "engine/harmony/fret_board.h"

#include <cstdio>
#include <string>

#include "engine/harmony/embedded_symbol.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/memory_records.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/model/glyph_tables.h"
#include "platform/core/byte_stream.h"
#include "platform/core/rounding.h"

namespace {

constexpr const char* kLabelFace = "Times New Roman";
constexpr short kBoldStyle = 8;
constexpr int kLabelSizeDivisor = 400;      // the label is a quarter of the glyph size
constexpr int kGuitarWidthPercent = 105;    // column spacing: the grid glyph's width plus 5 %
constexpr double kUkuleleHeightRatio = 2.213232323232323;  // ukulele grid height to width
constexpr int kLastLabelledBaseFret = 12;   // higher base frets show no "fr." label
constexpr int kGuitarRows = 4;
constexpr int kUkuleleRows = 5;
constexpr int kGuitarMarkRow = 4;           // row of the not-played and open glyphs
constexpr std::size_t kFaceBytes = 31;      // a LOGFONT face name holds 32 characters with its end

// Size 240 at zoom 50 gives 120 with divisor 100 and 30 with divisor 400. The clamp keeps a large
// result from wrapping in the short.
short fontSize(int size, int zoom, int divisor) { return platform::clampTo<short>(MulDiv(size, zoom, divisor)); }

// Draws music glyph code at (x, y) in the selected music font.
void glyph(CDC* dc, int x, int y, std::uint8_t code) {
    const char c = static_cast<char>(code);
    MyDrawTextOut(dc, x, y, &c, 1);
}
void wideGlyph(CDC* dc, int x, int y, std::uint16_t code) {
    const char16_t c = static_cast<char16_t>(code);
    MyDrawTextOutW(dc, x, y, &c, 1);
}
int glyphWidth(CDC* dc, std::uint8_t code) {
    const char c = static_cast<char>(code);
    SIZE size{};
    MyGetTextExtent(dc, &c, 1, &size);
    return size.cx;
}
int wideGlyphWidth(CDC* dc, std::uint16_t code) {
    const char16_t c = static_cast<char16_t>(code);
    SIZE size{};
    MyGetTextExtentW(dc, &c, 1, &size);
    return size.cx;
}

// Orders the ends and accepts a barre only if it lies on the board: with 6 strings {4, 1} gives lo
// 1 and span 3, while {2, 6} is refused because 2 + 4 reaches 6. DrawFrame relies on this when it
// uses span as an index into the arc glyphs.
bool barreDrawn(const std::array<std::uint8_t, 2>& barre, int strings, int& lo, int& span) {
    if (barre[0] == barre[1]) return false;
    lo = std::min(barre[0], barre[1]);
    span = std::abs(barre[0] - barre[1]);
    return lo < strings && span < strings && lo + span < strings;
}

}  // namespace

CFretBoard::CFretBoard(std::int16_t glyphSize, const char* face)
    : m_nGlyphSize(glyphSize), m_strFaceName(face ? face : "") {
    m_nKind = MsgKind::FretBoard;
}

CFretBoard& CFretBoard::operator=(const CFretBoard& src) {
    if (this == &src) return *this;
    CKvMsg::operator=(src);
    m_FretInfo = src.m_FretInfo;
    m_FretUkuleleInfo = src.m_FretUkuleleInfo;
    m_nGlyphSize = src.m_nGlyphSize;
    m_strFaceName = src.m_strFaceName;
    return *this;
}

int CFretBoard::WriteToMem(platform::ByteWriter& out) {
    // The record carries the glyph size in the value word, so this must come before Write.
    m_wValue = static_cast<std::uint16_t>(m_nGlyphSize);
    if (!Write(out)) return 0;
    if (m_wType == kFretGuitar) return m_FretInfo.WriteToMem(out);
    if (m_wType == kFretUkulele) return m_FretUkuleleInfo.WriteToMem(out);
    // Another instrument word stores no diagram, although DrawFrame draws it as a guitar.
    return 1;
}

int CFretBoard::ReadFromMem(platform::ByteReader& in) {
    if (!quorbel::readEmbeddedSymbol(*this, in)) return 0;
    m_nKind = MsgKind::FretBoard;
    m_nGlyphSize = static_cast<std::int16_t>(m_wValue);
    // The record holds no face, so a board that used another one comes back with the music font.
    m_strFaceName = kMusicFontFace;
    if (m_wType == kFretGuitar) return m_FretInfo.ReadFromMem(in);
    if (m_wType == kFretUkulele) return m_FretUkuleleInfo.ReadFromMem(in);
    return 1;
}

CRect CFretBoard::Draw(CDC* pDC, short nZoom, int dx, int dy, int bPlain) {
    return quorbel::drawEmbeddedSymbol(*this, pDC, bPlain, [&] { return DrawFrame(pDC, nZoom, dx, dy); });
}

CRect CFretBoard::DrawFrame(CDC* pDC, short nZoom, int dx, int dy) {
    if (!pDC) return CRect();
    const int z = nZoom;
    LOGFONTA labelDesc{};
    GetDefaultLogFont(labelDesc, fontSize(m_nGlyphSize, z, kLabelSizeDivisor), kLabelFace, 0, pDC);
    LOGFONTA glyphDesc{};
    const std::string face = m_strFaceName.substr(0, kFaceBytes);
    GetDefaultLogFont(glyphDesc, fontSize(m_nGlyphSize, z, 100), face.c_str(), kBoldStyle, pDC);
    TessarinLogFontProc(glyphDesc, pDC);
    CFont labelFont;
    CFont glyphFont;
    labelFont.CreateFontIndirect(&labelDesc);
    glyphFont.CreateFontIndirect(&glyphDesc);
    const UINT oldAlign = pDC->SetTextAlign(TA_BASELINE);
    const HFONT oldFont = pDC->SelectObject(&glyphFont);

    const bool ukulele = isUkulele();
    const int strings = ukulele ? static_cast<int>(CFretUkuleleInfo::kStrings) : static_cast<int>(CFretInfo::kStrings);
    int width = 0;   // W: column spacing and grid width
    int height = 0;  // H: grid height
    int guitarGrid = 0;  // G: places the ukulele strings
    if (ukulele) {
        width = wideGlyphWidth(pDC, codeBoardUkulele[0]);
        // The fraction is cut off: a width of 99 gives a height of 219.
        height = static_cast<int>(width * kUkuleleHeightRatio);
        guitarGrid = glyphWidth(pDC, codeBoard[0]);
    } else {
        const int grid = glyphWidth(pDC, codeBoard[0]);
        width = MulDiv(grid, kGuitarWidthPercent, 100);
        height = grid;
    }
    const int x0 = m_nX + dx;
    const int y0 = MulDiv(m_nY, z, 100) + dy + height / 4;
    const int base = ukulele ? m_FretUkuleleInfo.m_nBaseFret : m_FretInfo.m_nBaseFret;

    // Grid, with the nut at base fret 0, else with the base fret's label.
    int drawnWidth = width;
    const bool atNut = ukulele ? base < 1 : base == 0;
    if (ukulele)
        wideGlyph(pDC, x0, y0 + height, atNut ? codeBoardUkulele[1] : codeBoardUkulele[0]);
    else
        glyph(pDC, x0, y0 + height, atNut ? codeBoard[1] : codeBoard[0]);
    // The label counts frets from one, so base 4 prints "5fr." and base 12 "13fr."; from 13 on the
    // grid stands without nut or label. The text is measured while its own font is selected, and
    // the glyph font must return before the barres are drawn.
    if (!atNut && base <= kLastLabelledBaseFret) {
        char label[16];
        const int length = std::snprintf(label, sizeof label, "%dfr.", base + 1);
        pDC->SelectObject(&labelFont);
        MyDrawTextOut(pDC, x0 + width, y0 + height / 4, label, length);
        SIZE size{};
        MyGetTextExtent(pDC, label, length, &size);
        drawnWidth += size.cx;
        pDC->SelectObject(&glyphFont);
    }

    // Barres.
    int lo = 0;
    int span = 0;
    if (ukulele) {
        // The ukulele barre is one fixed glyph, so lo and span serve only the check. Its index is
        // its row: at height 219, barre 2 lies 88 below y0.
        for (std::size_t k = 0; k < CFretUkuleleInfo::kBarres; ++k)
            if (barreDrawn(m_FretUkuleleInfo.m_byBarre[k], strings, lo, span))
                wideGlyph(pDC, x0, y0 + MulDiv(height, static_cast<int>(k), kUkuleleRows), codeBoardUkulele[2]);
    } else {
        // The arc starts at the column of the lowest string, and span picks its glyph. Barre 0
        // lies a full grid height below y0 and later ones a quarter further each: at height 100,
        // barre 1 is at 125 + 4 = 129.
        for (std::size_t k = 0; k < CFretInfo::kBarres; ++k)
            if (barreDrawn(m_FretInfo.m_byBarre[k], strings, lo, span))
                glyph(pDC, x0 + MulDiv(width, lo, strings),
                      y0 + MulDiv(height, static_cast<int>(k) + kGuitarRows, kGuitarRows) + height / 24,
                      tableAt(codeArc, span));
    }

    // String marks.
    for (int i = 0; i < strings; ++i) {
        const std::uint8_t mark = ukulele ? m_FretUkuleleInfo.m_byString[static_cast<std::size_t>(i)]
                                          : m_FretInfo.m_byString[static_cast<std::size_t>(i)];
        std::uint8_t code = 0;
        int row = 0;
        if (mark == kFretNotPlayed || mark == kFretOpen) {
            code = mark == kFretNotPlayed ? codeOX[0] : codeOX[1];
            row = ukulele ? kUkuleleRows : kGuitarMarkRow;
        } else if (mark >= 1 && mark <= kFretLastMark) {
            code = codeOX[2];
            row = mark;
        } else {
            // Unmarked strings (254) and values from 6 to 253 draw nothing.
            continue;
        }
        if (ukulele) {
            const int y = (mark == kFretNotPlayed || mark == kFretOpen) ? y0 + MulDiv(height, 35, 45)
                                                                         : y0 + MulDiv(height, row, kUkuleleRows);
            // Columns come from the guitar grid's width, not the ukulele's: with 100 the step is
            // 16 and the shift 5, so string 3 is at x0 + 43.
            glyph(pDC, x0 + i * (guitarGrid / 6) - guitarGrid / 20, y, code);
        } else {
            glyph(pDC, x0 + MulDiv(width, i, strings), y0 + MulDiv(height, row, kGuitarRows), code);
        }
    }

    // The old font goes back first, because a font still selected into a device context must not
    // be deleted.
    pDC->SelectObject(oldFont);
    pDC->SetTextAlign(oldAlign);
    labelFont.DeleteObject();
    glyphFont.DeleteObject();
    // The position and offsets are left out. A height of 100 gives a bottom of 133, and the
    // label's width is included on the right.
    return CRect(-3, 0, drawnWidth + 3, height + height / 3);
}

// Drawing a chord symbol: its name (root, accidental, base-line and raised suffix, stacked tensions,
// slash bass), its fret diagram and its rhythm pattern's name. Fonts are made for each call.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/embedded_symbol.h"
#include "engine/harmony/harmony_files.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_helpers_dc.h"
#include "platform/core/rounding.h"

namespace {

constexpr const char* kBuiltInFace = "Times New Roman";
constexpr short kBold = 8;
constexpr short kItalic = 1;
constexpr short kStrikeOut = 2;
constexpr short kUnderline = 4;
constexpr std::int32_t kBoldWeight = 700;

// Built-in sizes in tenths of a point.
constexpr int kRootSize = 120;
constexpr int kAccidentalSize = 140;
constexpr int kSuffixSize = 100;
constexpr int kRaisedAccidentalSize = 100;
constexpr int kDigitSize = 80;
constexpr int kBracketSize = 130;

constexpr std::uint8_t kSharpGlyph = 169;
constexpr std::uint8_t kFlatGlyph = 170;
constexpr std::uint8_t kDoubleSharpGlyph = 172;
constexpr std::uint8_t kDoubleFlatGlyph = 173;
constexpr UINT kBaseLineAlign = TA_BASELINE;  // 24

// One font request. The music flag makes makeFont adjust the description for the music font before
// the font is created.
struct FontSpec {
    std::string face;
    int size = 0;  // tenths of a point at zoom 100
    short style = 0;
    bool music = false;
};

// The six fonts of a chord name: root, accidental, suffix, raised accidental, tension digits and
// brackets (the last sized for one tension; the caller multiplies).
struct ChordFontSpecs {
    FontSpec root, accidental, suffix, raisedAccidental, digits, bracket;
};

// Without a chord font the built-in sizes apply. Otherwise the other sizes derive from the chord
// font's height: height 12 gives a root of 120, a suffix and raised accidental of 96, an
// accidental of 144, digits of 76 and a bracket of 124, as the integer divisions round down.
ChordFontSpecs fontSpecs(const LOGFONTA* chordFont) {
    ChordFontSpecs f;
    if (!chordFont) {
        f.root = {kBuiltInFace, kRootSize, kBold, false};
        f.accidental = {kMusicFontFace, kAccidentalSize, kBold, true};
        f.suffix = {kBuiltInFace, kSuffixSize, kBold, false};
        f.raisedAccidental = {kMusicFontFace, kRaisedAccidentalSize, kBold, true};
        f.digits = {kBuiltInFace, kDigitSize, kBold, false};
        f.bracket = {kMusicFontFace, kBracketSize, kBold, true};
        return f;
    }
    const int h = chordFont->lfHeight * 10;
    const int s = h * 8 / 10;
    short style = 0;
    if (chordFont->lfItalic) style |= kItalic;
    if (chordFont->lfUnderline) style |= kUnderline;
    if (chordFont->lfStrikeOut) style |= kStrikeOut;
    if (chordFont->lfWeight >= kBoldWeight) style |= kBold;
    const std::string face = chordFont->faceName();
    f.root = {face, h, style, false};
    f.accidental = {kMusicFontFace, s * 3 / 2, style, true};
    f.suffix = {face, s, style, false};
    f.raisedAccidental = {kMusicFontFace, s, style, true};
    f.digits = {face, s * 8 / 10, style, false};
    // The bracket is bold whatever the chord font's style, so italic, underline and strike-out
    // don't reach it.
    f.bracket = {kMusicFontFace, s * 13 / 10, kBold, true};
    return f;
}

// The zoom is applied to the size here, so size 120 at zoom 50 asks for 60 tenths of a point. The
// caller owns the font and must deselect it before deleting it.
void makeFont(CFont& font, const FontSpec& spec, int size, int zoom, CDC* dc) {
    LOGFONTA desc{};
    GetDefaultLogFont(desc, platform::clampTo<short>(MulDiv(size, zoom, 100)), spec.face.c_str(), spec.style, dc);
    if (spec.music) TessarinLogFontProc(desc, dc);
    font.CreateFontIndirect(&desc);
}

// Text in the selected text font; a single byte is one character, not a music glyph.
int textCount(const std::string& text) { return text.size() == 1 ? -1 : static_cast<int>(text.size()); }

// Measures in the font selected at the moment, so callers must select the right one first. Empty
// text measures (0, 0).
CSize extent(CDC* dc, const std::string& text) {
    SIZE size{};
    if (!text.empty()) MyGetTextExtent(dc, text.data(), textCount(text), &size);
    return CSize(size.cx, size.cy);
}

CSize drawText(CDC* dc, int x, int y, const std::string& text) {
    if (!text.empty()) MyDrawTextOut(dc, x, y, text.data(), textCount(text));
    return extent(dc, text);
}

// A music glyph of the selected music font.
CSize glyphExtent(CDC* dc, std::uint8_t code) {
    // The count of 1 marks the byte as a music glyph, where textCount passes -1 for a single
    // character of text.
    const char c = static_cast<char>(code);
    SIZE size{};
    MyGetTextExtent(dc, &c, 1, &size);
    return CSize(size.cx, size.cy);
}

CSize drawGlyph(CDC* dc, int x, int y, std::uint8_t code) {
    const char c = static_cast<char>(code);
    MyDrawTextOut(dc, x, y, &c, 1);
    return glyphExtent(dc, code);
}

// The single music glyph that stands for a raised text, or 0.
std::uint8_t raisedGlyph(const std::string& text) {
    // Compares the whole text, so "b" becomes a flat glyph while "b5" gives 0 and is drawn as
    // ordinary text.
    if (text == "b") return kFlatGlyph;
    if (text == "bb") return kDoubleFlatGlyph;
    if (text == "#") return kSharpGlyph;
    if (text == "*") return kDoubleSharpGlyph;
    return 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A chord outside a system shows its rhythm regardless of the settings. Inside one, either the
// global switch or the document's own is enough.
bool rhythmShown(const CChordSymbol& chord) {
    if (!chord.m_pSystem || CKvCtrlTool::m_bShowRhythm) return true;
    const CKvDoc* doc = chord.m_pSystem->m_pDoc;
    return doc && doc->showRhythm_;
}

}  // namespace

// Works from left to right: a is the width of the root and its accidental, and both the base-line
// and the raised suffix start at x + a, one above the other. The tensions follow the raised part
// and the slash bass follows the wider of the two rows. The vertical offsets derive from the root
// height hr and the suffix height hb.
CRect CChordSymbol::DrawFrame(CDC* pDC, const LOGFONTA* pChordFont, short nZoom, int x, int y) {
    if (!pDC) return CRect();
    const int z = nZoom;
    const ChordFontSpecs specs = fontSpecs(pChordFont);
    CFont rootFont, accidentalFont, suffixFont, raisedFont;
    makeFont(rootFont, specs.root, specs.root.size, z, pDC);
    makeFont(accidentalFont, specs.accidental, specs.accidental.size, z, pDC);
    makeFont(suffixFont, specs.suffix, specs.suffix.size, z, pDC);
    makeFont(raisedFont, specs.raisedAccidental, specs.raisedAccidental.size, z, pDC);
    // The previous alignment and font are kept for the end: the fonts made here are local and must
    // be out of the device context before they are deleted.
    const UINT oldAlign = pDC->SetTextAlign(kBaseLineAlign);
    const HFONT oldFont = pDC->SelectObject(&rootFont);

    // Root and its accidental.
    const std::string rootName = procChordRtBsInfo.GetRootName(m_nRootNo);
    // The letter alone is drawn as text; the accidental follows as a music glyph, raised by half
    // the root's height.
    const CSize root = drawText(pDC, x, y, rootName.substr(0, 1));
    const int wr = root.cx;
    const int hr = root.cy;
    int a = wr;
    if (const char acci = procChordRtBsInfo.GetRootTemp(m_nRootNo); acci == '#' || acci == 'b') {
        pDC->SelectObject(&accidentalFont);
        a += drawGlyph(pDC, x + wr, y - hr / 2, static_cast<std::uint8_t>(AsciiToAcci(acci))).cx;
    }

    // Base-line part: digits sit a little low, a 7 lower still.
    pDC->SelectObject(&suffixFont);
    const std::string& lower = m_Surfix.m_strLower;
    int wb = 0;
    int hb = 0;
    if (!lower.empty()) {
        // The whole text gives the row's width and height, while the characters are drawn singly
        // so that digits can drop. With hb = 20 a 7 drops by 4 and another digit by 2.
        const CSize whole = extent(pDC, lower);
        wb = whole.cx;
        hb = whole.cy;
        int cx = x + a;
        for (const char c : lower) {
            const int drop = c == '7' ? hb / 5 : isDigit(c) ? (hb / 5) / 2 : 0;
            cx += drawText(pDC, cx, y + drop, std::string(1, c)).cx;
        }
    } else {
        // hb is needed even without base-line text, since the raised part and the returned
        // rectangle are placed by it.
        hb = extent(pDC, "A").cy;
    }

    // Raised part.
    const int yr = y + hb / 5 + hb / 4;
    const std::string& upper = m_Surfix.m_strUpper;
    int wu = 0;
    int hu = 0;
    bool raisedText = false;
    if (const std::uint8_t glyph = raisedGlyph(upper)) {
        pDC->SelectObject(&raisedFont);
        const CSize drawn = drawGlyph(pDC, x + a, yr - hb, glyph);
        wu = drawn.cx;
        hu = drawn.cy;
    } else if (!upper.empty()) {
        // The suffix font is still selected on this path; the music font is selected when the text
        // is a single accidental.
        const CSize drawn = drawText(pDC, x + a, yr - hb, upper);
        wu = drawn.cx;
        hu = drawn.cy;
        raisedText = true;
    } else {
        hu = extent(pDC, "A").cy;
    }

    // Tensions, stacked between brackets.
    int block = 0;
    int climbed = 0;
    // The clamp keeps the index within the tension arrays, whatever count the suffix carries.
    const int tensions = std::min<int>(m_Surfix.m_nTensionNum, static_cast<int>(kMaxTensions));
    const bool withTensions = !m_Surfix.m_strTension.empty() && tensions >= 1;
    if (withTensions) {
        CFont bracketFont;
        CFont digitFont;
        FontSpec bracket = specs.bracket;
        // Brackets around several tensions grow with their number and lose the bold style:
        // built-in size 130 becomes 390 for three.
        if (tensions > 1) bracket.style = 0;
        makeFont(bracketFont, bracket, specs.bracket.size * (tensions > 1 ? tensions : 1), z, pDC);
        makeFont(digitFont, specs.digits, specs.digits.size, z, pDC);
        const int shift = tensions > 1 ? hb / 5 : 0;
        const int left = x + a + wu;
        pDC->SelectObject(&bracketFont);
        const int wo = drawText(pDC, left, yr - hb - shift, "(").cx;
        pDC->SelectObject(&raisedFont);
        int wt = 0;
        int ht = 0;
        // The first accidental found sets the width of one column for the whole stack, so digits
        // line up in rows with and without one. When no tension has an accidental, wt stays 0 and
        // the digits start right after the bracket.
        for (int i = 0; i < tensions; ++i) {
            if (const std::uint8_t acci = m_Surfix.m_byTensionAcci[static_cast<std::size_t>(i)]) {
                const CSize size = glyphExtent(pDC, acci);
                wt = size.cx;
                ht = size.cy;
                break;
            }
        }
        // Rows are stacked upwards, the first tension lowest, each step being 80% of the digit
        // height. With hb = 20 and digits 15 high, two rows lie at -20 and -32, t ends at -44 and
        // climbed is 24.
        int t = -hb;
        int wm = 0;
        for (int i = 0; i < tensions; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (const std::uint8_t acci = m_Surfix.m_byTensionAcci[at]) {
                pDC->SelectObject(&raisedFont);
                drawGlyph(pDC, left + wo, yr + t - ht / 8, acci);
            }
            const ChordTensionDigits& d = m_Surfix.m_TensionDigits[at];
            std::string digits(1, d.first);
            if (d.count >= 2) digits += d.second;
            pDC->SelectObject(&digitFont);
            const CSize drawn = drawText(pDC, left + wo + wt, yr + t, digits);
            t -= drawn.cy * 8 / 10;
            wm = std::max(wm, wt + drawn.cx);
        }
        climbed = -hb - t;
        pDC->SelectObject(&bracketFont);
        // wm is the widest row, so the closing bracket clears them all.
        const int wc = drawText(pDC, left + wo + wm, yr - hb - shift, ")").cx;
        block = wo + wm + wc;
        // Selecting another font takes the bracket font out of the device context, which must
        // happen before it is deleted.
        pDC->SelectObject(&suffixFont);
        bracketFont.DeleteObject();
        digitFont.DeleteObject();
    }

    // Slash bass.
    int width = a + std::max(wu + block, wb);
    // 0 means no bass, and the upper bound keeps the number inside the bass table.
    if (m_nBassNo >= 1 && static_cast<std::size_t>(m_nBassNo) < kChordBassCount) {
        pDC->SelectObject(&rootFont);
        const std::string bassName = procChordRtBsInfo.GetBaseName(m_nBassNo);
        width += drawText(pDC, x + width, y, "/" + bassName.substr(0, 1)).cx;
        if (const char acci = procChordRtBsInfo.GetBaseTemp(m_nBassNo); acci == '#' || acci == 'b') {
            pDC->SelectObject(&accidentalFont);
            width += drawGlyph(pDC, x + width, y - hr / 2, static_cast<std::uint8_t>(AsciiToAcci(acci))).cx;
        }
    }

    // Top edge relative to the base line, with up being negative. With hb = 20 and climbed = 24
    // the stacked tensions give 5 + 4 - 20 - 24 = -35. A single raised glyph keeps the root's
    // height.
    int top = -hr;
    if (withTensions)
        top = hb / 4 + hb / 5 - hb - climbed;
    else if (raisedText)
        top = hb / 4 + hb / 5 - hb - hu;

    pDC->SetTextAlign(oldAlign);
    pDC->SelectObject(oldFont);
    rootFont.DeleteObject();
    accidentalFont.DeleteObject();
    suffixFont.DeleteObject();
    raisedFont.DeleteObject();
    return CRect(0, top, width, hr / 4 + hb / 5);
}

CRect CChordSymbol::Draw(CDC* pDC, const LOGFONTA* pChordFont, short nZoom, int dx, int dy, int bPlain) {
    if (!pDC) return CRect();
    // Size 16 is full size: at zoom 100, size 24 gives 150 and size 12 gives 75.
    const int z = nZoom * (m_wSize * 100 / 16) / 100;
    const COLORREF colour = (m_bSelected && !bPlain) ? CKvCtrlTool::m_clrSelected : m_clrColor;
    const COLORREF oldColour = pDC->SetTextColor(colour);
    const int oldMode = pDC->SetBkMode(TRANSPARENT);

    // Inside a measure the horizontal position comes from the measure; elsewhere the chord's own
    // m_nX serves. The zoom scales m_nY here but not m_nX.
    auto* meas = m_pParent && m_pParent->m_nObjType == ObjType::Measure ? dynamic_cast<CKvMeas*>(m_pParent) : nullptr;
    const int x = (meas ? meas->GetRealPosX(this) : m_nX) + dx;
    const int y = MulDiv(m_nY, z, 100) + dy;
    const auto zoom = platform::clampTo<short>(z);

    const CRect name = m_bShowName ? DrawFrame(pDC, pChordFont, zoom, x, y) : CRect();
    const CRect fret = m_bShowFret ? m_FretBoard.Draw(pDC, zoom, x, y, bPlain) : CRect();
    CRect rhythm;
    const bool showRhythm = m_pRhythm && rhythmShown(*this);
    if (showRhythm) {
        // The rhythm picks its colour by its own flag, so the chord's selection is passed on
        // before drawing.
        m_pRhythm->m_bSelected = m_bSelected;
        rhythm = m_pRhythm->Draw(pDC, zoom, x, y, bPlain);
    }

    // Points 0 to 2 are indexed below, so the list is filled up to three if it is shorter.
    MakeMsgCtrlPoint();
    while (m_arrCtrlPoint.size() < 3) m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    CRect fretPoint = fret;
    fretPoint.OffsetRect(m_FretBoard.m_nX, m_FretBoard.m_nY);
    CRect rhythmPoint;
    if (showRhythm) {
        rhythmPoint = rhythm;
        rhythmPoint.OffsetRect(m_pRhythm->m_nX, m_pRhythm->m_nY);
    }
    // The cast assigns the rectangle alone and leaves the control point's other fields as they
    // are. A part that isn't shown gets an empty rectangle unless its own offset is added to it.
    static_cast<CRect&>(*m_arrCtrlPoint[0]) = name;
    static_cast<CRect&>(*m_arrCtrlPoint[1]) = fretPoint;
    static_cast<CRect&>(*m_arrCtrlPoint[2]) = rhythmPoint;

    CRect result = name;
    for (std::size_t i = 0; i < 3; ++i) result.UnionRect(result, *m_arrCtrlPoint[i]);
    // In a chord not yet through MakeFromOldChordSymbol these two words hold the bass accidental
    // and the tension count, so converting must come before drawing.
    m_nX2 = platform::wrap16(dx);
    m_nY2 = platform::wrap16(dy);

    pDC->SetBkMode(oldMode);
    pDC->SetTextColor(oldColour);
    return result;
}

CRect CRhythm::Draw(CDC* pDC, short nZoom, int dx, int dy, int bPlain) {
    return quorbel::drawEmbeddedSymbol(*this, pDC, bPlain, [&] { return DrawFrame(pDC, nZoom, dx, dy); });
}

// The returned rectangle starts at (0, 0) whatever the position; CChordSymbol::Draw adds m_nX and
// m_nY for the control point. As in the chord, the zoom scales the vertical offset but not the
// horizontal one.
CRect CRhythm::DrawFrame(CDC* pDC, short nZoom, int dx, int dy) {
    if (!pDC) return CRect();
    const std::string face = quorbel::harmonyName(kRhythmFaceStringId, kDefaultRhythmFace);
    LOGFONTA desc{};
    GetDefaultLogFont(desc, nZoom, face.c_str(), kBold, pDC);
    CFont font;
    font.CreateFontIndirect(&desc);
    // The rectangle counts right and down from the drawing point, which matches top-left alignment
    // and not the base line used for chord names.
    const UINT oldAlign = pDC->SetTextAlign(TA_TOP | TA_LEFT);
    const HFONT oldFont = pDC->SelectObject(&font);
    const std::string& name = m_RhythmInfo.m_strRhythmName;
    const CSize size = drawText(pDC, m_nX + dx, MulDiv(m_nY, nZoom, 100) + dy, name);
    pDC->SelectObject(oldFont);
    pDC->SetTextAlign(oldAlign);
    font.DeleteObject();
    return CRect(0, 0, size.cx, size.cy);
}

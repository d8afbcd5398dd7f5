// Score font size, the symbol-size table, small geometric helpers, the edit mode, the measure-length
// search, duration quantising and the upgrade of older texts and lyrics (kv_doc.h).
#include <utility>
#include <algorithm>
#include <cstdlib>

#include "engine/editing/kv_doc.h"
#include "engine/editing/kv_doc_io.h"
#include "engine/editing/symbol_sizes.h"
#include "engine/model/engine_context.h"
#include "engine/model/glyph_tables.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/model/text_records.h"
#include "platform/core/rounding.h"

namespace {

// Turns the score's font size into staff measurements and a table of symbol sizes, and holds
// editing helpers that build on them. SetScoreFontSize derives staff height and line space and
// fills most table entries with placeholder squares; SetSymbolSize then puts widths measured from
// the real font over the entries it covers. Slide placement and mouse snapping read the line
// space, so the font size has to be set first. The measure-length search, the duration quantiser
// and the converters of old text work on their own arguments and do not need the table.
constexpr int kTenthMillimetresPerInch = 254;
constexpr int kPointsPerInchTimesTen = 720;

// Staff height of a font size at a resolution: a multiple of 8, at least 8.
int staffHeightOf(int points, int dpi) {
    // Adding 4 before the division rounds to the nearest multiple of 8: 27 gives 24 and 28 gives
    // 32. Callers rely on the multiple, because a quarter of it is then an even line space and
    // 28/32 of it is exact.
    const int h = (MulDiv(points, dpi, kPointsPerInch) + 4) / 8 * 8;
    return h > 0 ? h : 8;
}

// SetSymbolSize's mark glyphs, in entry order (the renderer takes MarkTB's instead).
constexpr std::array<std::uint8_t, SymbolEntry::MarkCount> kDocumentMarkCodes = {
    93, 94, 95, 96, 97, 98, 86, 87, 88, 89, 92, 101, 85, 78, 43, 77, 90, 91, 81, 82, 80, 79, 84, 83,
    115, 117, 116, 118, 99, 100, 125, 124, 119, 121, 120, 104, 112, 111, 113, 122, 208, 209, 210, 211, 212, 213, 75, 74};

}  // namespace

namespace quorbel {

// Fills the table from one number per glyph, the width that the callback reports; heights are
// fixed fractions of that width. The two variants differ in the source of the mark codes and in
// how many clefs and dynamics they write. Entries that a variant does not reach keep what the
// table held before.
void measureSymbolSizes(SymbolSizeTable& table, const std::function<int(std::uint8_t)>& width,
                        SymbolSizeVariant variant) {
    namespace E = SymbolEntry;
    const bool renderer = variant == SymbolSizeVariant::Renderer;
    // Code 0 means no glyph: it gives width 0 without calling the callback, so its entry becomes
    // an empty box.
    auto w = [&](std::uint8_t code) { return code ? width(code) : 0; };
    auto put = [&](int entry, int cx, int cy) { table[static_cast<std::size_t>(entry)] = CSize(cx, cy); };
    auto square = [&](int entry, std::uint8_t code) {
        const int g = w(code);
        put(entry, g, g);
    };
    constexpr int kDoubledMark = 13;
    // The index is one less than the mark code, so indexes 40 to 45 are the codes 41 to 46 that
    // SetDefaultPosOfNoteMark places as fingerings. With a width of 10, indexes 28 to 34 become 10
    // by 5 and indexes 40 to 45 become 10 by 15.
    for (int i = 0; i < E::MarkCount; ++i) {
        const std::uint8_t code = renderer ? tableAt(MarkTB, i + 1).mainCode : kDocumentMarkCodes[static_cast<std::size_t>(i)];
        const int g = w(code);
        int cx = g;
        int cy = g;
        if (renderer && i == kDoubledMark) cx = cy = 2 * g;
        else if (i >= 28 && i <= 34) cy = g / 2;
        else if (i >= 40 && i <= 45) cy = g + g / 2;
        put(E::Marks + i, cx, cy);
    }
    const int clefs = renderer ? 8 : 10;
    for (int i = 0; i < clefs; ++i) {
        const int g = w(tableAt(ClefTB, i + 1).mainCode);
        put(E::Clefs + i, g * 3 / 4, g * 5 / 4);
    }
    const int dynamics = renderer ? E::DynamicCount : 12;
    for (int i = 0; i < dynamics; ++i) {
        const int g = w(tableAt(CodeDyn, i + 1));
        int cy = g / 2;
        // With a width of 12, indexes 1 and 3 get height 8, indexes 2 and 5 get 12 and the others
        // 6.
        if (i == 1 || i == 3) cy = MulDiv(g, 2, 3);
        else if (i == 2 || i == 5) cy = g;
        put(E::Dynamics + i, g, cy);
    }
    square(E::Caesura, codeCesura);
    square(E::Breath, codeBreath);
    for (int i = 0; i < 4; ++i) {
        const int g = w(tableAt(codeSlid, i));
        // Each further slide is a quarter of the width taller, and the quarter is cut to a whole
        // number first: a width of 10 gives heights 10, 12, 14 and 16. This code table is read
        // from index 0, unlike the mark, clef and dynamic tables, which start at 1.
        put(E::Slide1 + i, g, g + i * (g / 4));
    }
    square(E::Flower, codeFlowerMark);
    square(E::Pedal, tableAt(codePedal, 3));
    square(E::CircleUp, codeCircleUp);
    square(E::CircleDown, codeCircleDown);
    {
        const int g = w(codeBigCircleDown);
        put(E::BigCircleDown, g, g * 5 / 2);
    }
    square(E::OctaveLines, tableAt(codePedal, 1));
    square(E::OctaveLines + 1, tableAt(codePedal, 2));
    for (int i = 0; i < E::NoteValueCount; ++i) {
        const int g = w(tableAt(codeStdHead, i));
        put(E::Heads + i, g, i == 0 ? g / 2 : g);
    }
    for (int i = 0; i < E::NoteValueCount; ++i) {
        const int g = w(tableAt(codeRest, i));
        put(E::Rests + i, g, i == 3 ? g * 3 : (i >= 6 ? g * 2 : g));
    }
    for (int i = 0; i < 5; ++i) square(E::Accidentals + i, tableAt(codeAcci, i + 1));
    for (const auto& [entry, code] :
         {std::pair{E::MeasRepeat, codeMeasOneRepeat}, std::pair{E::MeasRepeat + 1, codeMeasRepeat}}) {
        const int g = w(code);
        put(entry, g, g * 3 / 4);
    }
}

}  // namespace quorbel

// Converts millimetres to points, then points to a staff height at the control tool's resolution.
// A size of 7 gives 5040 / 254, rounded to 20 points. A staff height of 32 gives a line space of 8
// and a 7/8 height of 28.
void CKvDoc::SetScoreFontSize(short nMillimetres) {
    m_nScoreFontSize = static_cast<std::int16_t>(MulDiv(kPointsPerInchTimesTen, nMillimetres, kTenthMillimetresPerInch));
    const int h = staffHeightOf(m_nScoreFontSize, static_cast<int>(m_CtrlTool.resolutionY_));
    m_nStaffHeight = static_cast<std::uint16_t>(h);
    m_nLineSpace = static_cast<std::uint16_t>(h / 4);
    m_nStaffHeight78 = static_cast<std::uint16_t>(MulDiv(28, h, 32));
    namespace E = SymbolEntry;
    for (int i = 0; i < E::Count; ++i) {
        // These clef and dynamic entries keep their earlier sizes; the rest fall back to a square
        // of one line space until SetSymbolSize measures them.
        const bool kept = (i >= E::Clefs + 8 && i <= E::Clefs + 10) || (i >= E::Dynamics + 13 && i <= E::Dynamics + 16);
        if (!kept) SymbolSize(i) = CSize(m_nLineSpace, m_nLineSpace);
    }
}

// Replaces the placeholder sizes with measured ones. Without a screen device it returns early and
// the table stays as SetScoreFontSize left it, so code that reads the table must also work with
// the placeholders.
void CKvDoc::SetSymbolSize() {
    const auto& make = quorbel::engineContext().makeScreenDC;
    if (!make) return;
    std::unique_ptr<CDC> dc = make();
    if (!dc || !dc->hasDevice()) return;
    const int h = staffHeightOf(m_nScoreFontSize, dc->GetDeviceCaps(LOGPIXELSY));
    LOGFONTA lf;
    TessarinLogFontProc(lf, dc.get());
    // A negative height asks GDI for the character height without internal leading, and width 0
    // lets it choose the matching width.
    lf.lfHeight = -h;
    lf.lfWidth = 0;
    CFont font;
    font.CreateFontIndirect(&lf);
    const HFONT old = dc->SelectObject(font.handle());
    quorbel::measureSymbolSizes(
        m_arrSymbolSize,
        [&dc](std::uint8_t code) {
            const char c = static_cast<char>(code);
            SIZE size{};
            MyGetTextExtent(dc.get(), &c, 1, &size);
            return static_cast<int>(size.cx);
        },
        quorbel::SymbolSizeVariant::Document);
    // The font is destroyed before the device context at the end of this scope, so it must be
    // deselected first; GDI does not delete a font that is still selected.
    if (old) dc->SelectObject(old);
}

// Converts eighths of a line space to device units. The shift rounds down for negative offsets
// too: with a line space of 6, 3 eighths give 2 and -3 eighths give -3.
int CKvDoc::LPtoDP_YA(int nEighths) const { return (static_cast<int>(m_nLineSpace) * nEighths) >> 3; }

// Finds the measure near the point and gives the position relative to it, with y snapped to half
// line spaces. It returns 0 and leaves out untouched when there is no current block, no measure
// near the point or no current measure.
int CKvDoc::MousePosQuotize(CKvDoc* pDoc, POINT pt, POINT& out) {
    if (!pDoc || !pDoc->m_pCurBlock) return 0;
    POINT rel{};
    int row = 0;
    short col = 0;
    if (!pDoc->m_pCurBlock->GetNearMeasFromPoint(pt, &rel, &row, &col) || !pDoc->m_pCurMeas) return 0;
    out = rel;
    const int q = pDoc->m_nLineSpace / 2;
    if (q == 0) return 1;  // a damaged document without a line spacing: no snapping
    // From 0 upwards y goes to the nearest multiple of q, while a negative y drops its remainder
    // towards zero: with q = 4, 6 becomes 8 and -6 becomes -4.
    out.y = out.y >= 0 ? (out.y + q / 2) / q * q : out.y / q * q;
    return 1;
}

// Works as a toggle. If the note, or a note of the hit chord, already carries this kind, or
// another slide when the new mark is a slide, those children are removed and 0 tells the caller to
// add nothing. Otherwise the position relative to the note is stored in pSlide and the result is
// 1.
int CKvDoc::SetDefaultPosOfSlide(int nSide, CKvMsg* pNote, CKvMsg* pSlide) {
    if (!pNote || !pSlide) return 0;
    const auto isSlide = [](std::uint8_t k) { return k >= MsgKind::Slide1 && k <= MsgKind::Slide4; };
    const bool markIsSlide = isSlide(pSlide->m_nKind);
    auto strip = [&](CKvMsg& note) {
        bool removed = false;
        for (short i = 0; i < note.GetMsgNum(); ++i) {
            CKvMsg* child = note.GetMsg(i);
            if (!child) continue;
            if (child->m_nKind == pSlide->m_nKind || (markIsSlide && isSlide(child->m_nKind))) {
                // Removal moves the later children down one place, so the index steps back to
                // avoid skipping the next one.
                note.RemoveMsgAt(i--);
                removed = true;
            }
        }
        return removed;
    };
    std::vector<CKvMsg*> chordNotes;
    if (m_pHitChord)
        for (short i = 0; i < m_pHitChord->GetMsgNum(); ++i)
            if (CKvMsg* m = m_pHitChord->GetMsg(i); m && m->m_nKind == MsgKind::Note) chordNotes.push_back(m);
    bool removed = false;
    if (!m_pHitChord) removed = strip(*pNote);
    else
        for (CKvMsg* m : chordNotes) removed = strip(*m) || removed;
    if (removed) return 0;

    const int s = m_nLineSpace;
    const int entry = SymbolEntry::Singles + (pSlide->m_nKind - 53);
    const CSize size = (entry >= 0 && entry < SymbolEntry::Count) ? SymbolSize(entry) : CSize(0, 0);
    const int w = size.cx;
    const int h = size.cy;
    const int a = static_cast<std::int16_t>(pNote->m_wLayoutA);
    const CKvMsg* first = chordNotes.empty() ? nullptr : chordNotes.front();
    const CKvMsg* last = chordNotes.empty() ? nullptr : chordNotes.back();
    const auto span = [&](const CKvMsg* m) { return m ? std::abs(m->m_nY - pNote->m_nY) : 0; };
    const bool chord = m_pHitChord != nullptr;
    const int hw = GetHeadWidth(pNote);
    int x = 0;
    int y = 0;
    // Types below 2 are placed without regard to a stem, centred on the head. For a single note
    // with head width 10, symbol 6 by 8 and line space 8, side 0 gives x = 2 and y = -8.
    if (pNote->m_wType < 2) {
        if (nSide == 0) {
            x = hw / 2 - w / 2;
            y = chord ? -((h + s) >> 1) - span(last) : (-(h + s)) >> 1;
        } else {
            x = hw / 2 - w / 2 - 1;
            y = h + s + (chord ? span(first) : 0);
        }
    } else if (a >= 0) {
        if (nSide == 0) {
            x = -(s >> 1);
            y = chord ? ((h + static_cast<std::int16_t>(first->m_wLayoutA)) >> 1) + span(first) : (h + a) >> 1;
        } else {
            y = -s - (chord ? span(last) : 0);
        }
    } else {
        if (nSide == 0) {
            x = s >> 1;
            y = chord ? ((h + static_cast<std::int16_t>(last->m_wLayoutA)) >> 1) - span(last) : (h + a) >> 1;
        } else {
            y = h + s + (chord ? span(first) : 0);
        }
    }
    pSlide->m_nX = static_cast<std::int16_t>(x);
    pSlide->m_nY = static_cast<std::int16_t>(y);
    return 1;
}

// The mode is stored in the document and in the control tool, and both copies must change
// together. Only the low 16 bits are kept.
void CKvDoc::SetEditMode(int nMode) {
    const auto mode = static_cast<std::uint16_t>(nMode & 0xFFFF);
    m_CtrlTool.editMode_ = mode;
    m_nEditMode = mode;
}

// Searches measure by measure, and staff by staff within each, for a length that does not fit the
// time signature. nStaff and nMeas come in as the last position found and the search resumes just
// after it; -1 in both starts at nFirst. It returns -1 for too short, -2 for too long, and 0 with
// both set to -1 when nothing is left.
int CKvDoc::FindError(int& nStaff, int& nMeas, int nFirst, int nLast) {
    CKvSystem* system = mainSystem();
    const int s0 = nStaff;
    const int m0 = nMeas;
    nStaff = nMeas = -1;
    if (!system) return 0;
    const int count = static_cast<int>(system->GetMeasNum());
    if (nFirst < 0) nFirst = 0;
    if (nLast < 0 || nLast >= count) nLast = count - 1;
    for (int m = nFirst; m <= nLast; ++m) {
        if (m < m0) continue;
        for (short s = 0; s < system->GetStaffNum(); ++s) {
            if (m == m0 && s <= s0) continue;
            CKvMeas* meas = system->GetMeas(s, static_cast<short>(m));
            if (!meas || meas->m_nBeatUnit <= 0) continue;  // a damaged time signature names no length
            // With a time base of 480, a 6/8 measure expects 6 * 480 * 4 / 8 = 1440. A measure
            // whose count is 0 is passed over as empty.
            const unsigned expected = static_cast<unsigned>(meas->m_nBeats) * system->m_nTimeBase * 4u /
                                      static_cast<unsigned>(meas->m_nBeatUnit);
            const auto actual = static_cast<unsigned>(static_cast<std::uint16_t>(meas->GetCurWholeCount()));
            if (actual == 0 || actual == expected) continue;
            nStaff = s;
            nMeas = m;
            return actual < expected ? -1 : -2;
        }
    }
    return 0;
}

// Picks the written note value and dot for a duration and returns the length that value really
// has, which can be shorter than the one asked for. It returns 0 when even the smallest of the
// nine values is too long; m_wType is then 0.
int CKvDoc::ChangeNoteKind(CKvMsg* pNote, int nDuration, unsigned long nTicksPerQuarter, short nShortest,
                           int bTriplet, int nBeats, int nUnit) {
    if (!pNote) return 0;
    std::array<int, 10> t{};
    const auto whole = static_cast<std::uint16_t>(4 * nTicksPerQuarter);
    for (int k = 1; k <= 9; ++k) t[static_cast<std::size_t>(k)] = whole >> (k - 1);
    int d = bTriplet ? nDuration * 3 / 2 : nDuration;
    const int floor = bTriplet ? nShortest * 2 / 3 : nShortest;
    d = std::max(d, floor);
    pNote->m_wType = 0;
    // In 9/8 and 12/8 a half note, or a half plus a quarter of itself, becomes type 3 with a dot.
    // At 480 ticks per quarter, 960 and 1200 both return 480 + 240 = 720.
    if (!bTriplet && (nBeats == 9 || nBeats == 12) && nUnit == 8 && (d == t[2] || d == t[2] + t[2] / 4)) {
        pNote->m_wType = 3;
        pNote->m_byDots = 1;
        return t[3] + t[4];
    }
    // Stops at the longest value that still fits: at 480 ticks per quarter, 600 stops at k = 3,
    // which is 480.
    int k = 1;
    while (k <= 9 && t[static_cast<std::size_t>(k)] > d) ++k;
    if (k > 9 || t[static_cast<std::size_t>(k)] == 0) return 0;
    pNote->m_wType = static_cast<std::uint16_t>(k);
    const int tk = t[static_cast<std::size_t>(k)];
    if (!bTriplet) {
        // A dot is set only when the remainder reaches half the value: 700 leaves 220 and stays a
        // plain 480, while 720 leaves 240 and becomes dotted.
        pNote->m_byDots = d - tk < tk / 2 ? 0 : 1;
        return pNote->m_byDots ? tk + tk / 2 : tk;
    }
    // Triplets were matched by their written length but are measured by their sounding one. A
    // duration of 320 is matched as 480 and returns 320; 480 is matched as 720, leaves 160 over
    // 320 and so gets the dot.
    const int tp = tk * 2 / 3;
    pNote->m_byDots = nDuration - tp < tp / 2 ? 0 : 1;
    return pNote->m_byDots ? tp + tp / 2 : tp;
}

// Upgrades the text children of a note in place. A child whose head the converter gives no result
// for keeps its bytes, as does one with an empty head.
void CKvDoc::ConvertLyricsMsg(CKvMsg* pNote) {
    if (!pNote) return;
    for (short i = 0; i < pNote->GetMsgNum(); ++i) {
        CKvMsg* lyric = pNote->GetMsg(i);
        if (!lyric || lyric->m_nKind != MsgKind::Text || lyric->headSize() == 0) continue;
        const auto converted = quorbel::convertOldLyricHead(std::as_const(*lyric).head());
        if (converted) lyric->SetHead(static_cast<short>(converted->size()), converted->data());
    }
}

void CKvDoc::ConvertTextMsg(CKvMsg* pText) {
    if (!pText || pText->headSize() == 0) return;
    const auto converted = quorbel::convertOldTextHead(std::as_const(*pText).head());
    if (converted) pText->SetHead(static_cast<short>(converted->size()), converted->data());
}

// The quorbel:: qualifier is needed: without it the name would find this member function instead
// of the free one.
int CKvDoc::MakeTextMsgInfo(std::vector<std::uint8_t>& buffer, long& length, short nAlign, short nFont,
                            unsigned char nStyle, short nSize, unsigned long dwColor, std::string_view text) {
    return quorbel::MakeTextMsgInfo(buffer, length, nAlign, nFont, nStyle, nSize, dwColor, text);
}

int CKvDoc::MakeTextMsgInfo(std::vector<std::uint8_t>& buffer, long& length, short nAlign1, short nFont1,
                            unsigned char nStyle1, short nSize1, unsigned long dwColor1, std::string_view text1,
                            short nAlign2, short nFont2, unsigned char nStyle2, short nSize2, unsigned long dwColor2,
                            std::string_view text2) {
    return quorbel::MakeTextMsgInfo(buffer, length, nAlign1, nFont1, nStyle1, nSize1, dwColor1, text1, nAlign2, nFont2,
                                    nStyle2, nSize2, dwColor2, text2);
}

unsigned short SetNoteMarkRightPos(unsigned short nOffset) { return nOffset; }

namespace quorbel {

// These wrappers take references, so the null tests in the member functions cannot be reached
// through them.
void docConvertTextMsg(CKvDoc& doc, CKvMsg& text) { doc.ConvertTextMsg(&text); }
void docConvertLyricsMsg(CKvDoc& doc, CKvMsg& noteOrRest) { doc.ConvertLyricsMsg(&noteOrRest); }
void docConvertSymbolMsg(CKvDoc& doc, CKvMsg& symbol) { doc.ConvertSymbolMsg(&symbol); }

}  // namespace quorbel

// Chord names (kind 23: root letter, accidental, suffix, a stack of tensions in parentheses, bass) and fret
// boards (kind 22: a chord name over a diagram drawn glyph by glyph in the music font).
//
// A chord name's record: the type word holds the root letter (chordRoot), the value word the accidental
// (chordAcci), the link id the suffix length, the second y the number of tension lines and the second x
// the bass accidental (-1: no bass); the head bytes hold the suffix, each tension line as a length byte
// and its characters, then the bass letter. A cut record draws the parts that are whole.
//
// Decision, the fret board's fields: the head bytes hold the chord name (as many bytes as the link id
// says), four finger-row bytes and four arc-row bytes; the type word holds the base fret (low byte) and
// the first arc (high byte); the value word the string markers (two bits per string).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/glyph_tables.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/render/draw_text_support.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace quorbel {

// Unpacks the record in byte order: suffix, tension lines, bass letter. The counts come from the
// record and are checked against the head bytes before use. On the first overrun cut is set and
// the parts already read are kept.
ChordNameParts chordNameParts(const CKvMsg& msg) {
    ChordNameParts p;
    p.root = msg.m_wType;
    p.accidental = msg.m_wValue & 0xFF;
    p.bassAccidental = msg.m_nX2;
    const auto head = msg.head();
    const std::size_t suffixLength = msg.m_dwLinkID;
    if (suffixLength > head.size()) {
        p.cut = true;
        return p;
    }
    p.suffix.assign(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(suffixLength));
    while (!p.suffix.empty() && p.suffix.back() == '\0') p.suffix.pop_back();
    // Reading resumes after the stored suffix length, not the trimmed string, so dropping trailing
    // zero bytes from the suffix does not shift the tension lines.
    std::size_t at = suffixLength;
    for (int t = 0; t < msg.m_nY2; ++t) {
        // The end test must come first, since the unsigned subtraction would wrap once at reaches
        // the size. With 10 head bytes and at = 6, three bytes follow the length byte, so a length
        // of 3 passes and 4 is cut.
        if (at >= head.size() || head[at] > head.size() - at - 1) {
            p.cut = true;
            return p;
        }
        const std::size_t n = head[at];
        p.tensions.emplace_back(head.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                head.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
        at += 1 + n;
    }
    // Zero still means a bass letter follows, only without an accidental; a negative value means
    // none is stored and no byte is read.
    if (p.bassAccidental >= 0) {
        if (at < head.size()) p.bassLetter = head[at];
        else p.cut = true;
    }
    return p;
}

}  // namespace quorbel

namespace {

// Without a parent measure the stored x is used as it stands. The const_cast is there because
// GetRealPosX takes a non-const message.
int placeX(const CKvMsg& msg) {
    CKvMeas* meas = quorbel::parentMeasure(msg);
    return meas ? meas->GetRealPosX(const_cast<CKvMsg*>(&msg)) : msg.m_nX;
}

constexpr std::size_t kFretRowBytes = 8;  // four finger rows, four arc rows

}  // namespace

// Works from left to right with x as a running pen: root, accidental, suffix with its tensions,
// then bass. Meanwhile top keeps the highest point reached, and both end up in the control
// rectangle. The result is 1 even when nothing could be drawn.
short CScoreView::DrawChordText(CKvMsg& msg) {
    if (!dc_ || !doc_) return 1;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const quorbel::ChordNameParts parts = quorbel::chordNameParts(msg);
    quorbel::DcStateScope state(dc_);
    const int dpiY = dc_->GetDeviceCaps(LOGPIXELSY);
    LOGFONTA base = quorbel::pointFont(o.chordFont, dpiY);
    base.lfWeight = 900;
    const int h = base.lfHeight;  // negative
    // Every size is a fraction of the root height h. With h = -80 the suffix gets -64, the
    // tensions -48, the accidental -110 and the tension accidental -75. A music font takes all of
    // musicFont_ except the height, so the weight of 900 reaches only the text fonts.
    auto scaledFont = [&](int num, int den, bool music) {
        LOGFONTA lf = base;
        lf.lfHeight = MulDiv(h, num, den);
        if (music) {
            lf = musicFont_;
            lf.lfHeight = MulDiv(h, num, den);
        }
        auto font = std::make_unique<CFont>();
        font->CreateFontIndirect(&lf);
        return font;
    };
    const auto rootFont = scaledFont(1, 1, false);
    const auto suffixFont = scaledFont(4, 5, false);
    const auto tensionFont = scaledFont(3, 5, false);
    const auto accidentalFont = scaledFont(11, 8, true);
    const auto tensionAccidentalFont = scaledFont(15, 16, true);

    const int startX = static_cast<int>(originX_) + placeX(msg);
    const int y = static_cast<int>(originY_) + msg.m_nY;
    int x = startX;
    dc_->SetTextColor(GetColorByVoice(msg));
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    dc_->SelectObject(rootFont->handle());
    TEXTMETRICA tm{};
    dc_->GetTextMetrics(&tm);
    const std::string root(1, static_cast<char>(tableAt(chordRoot, parts.root)));
    MyDrawTextOut(dc_, x, y, root);
    const int rootWidth = dc_->GetTextExtent(root).cx;
    x += rootWidth + 1;
    // Raised baseline shared by the accidentals, the parentheses and the lowest tension line. With
    // an ascent of 36 and h = -40 it lies 26 above the root's baseline.
    const int ya = y - tm.tmAscent + std::abs(h) / 4;
    // Smaller y is higher on the page, so top is only ever lowered in value. Glyph widths stand in
    // for heights here and in drawAccidental.
    int top = std::min(y, ya - rootWidth);

    // A zero code draws nothing and leaves x alone. Otherwise the accidental font stays selected
    // afterwards, so text that follows must select its own font again.
    auto drawAccidental = [&](int index) {
        const std::uint8_t code = tableAt(chordAcci, index);
        if (!code) return;
        dc_->SelectObject(accidentalFont->handle());
        DrawGlyph(x, ya, code);
        const int w = GetTextExtent(static_cast<char>(code)).cx;
        top = std::min(top, ya - w);
        x += w + 1;
    };
    drawAccidental(parts.accidental);

    dc_->SelectObject(suffixFont->handle());
    if (parts.tensions.empty()) {
        if (!parts.suffix.empty()) {
            MyDrawTextOut(dc_, x, y, parts.suffix);
            x += dc_->GetTextExtent(parts.suffix).cx + 1;
        }
    } else {
        TEXTMETRICA stm{};
        dc_->GetTextMetrics(&stm);
        // At least 1, because the parenthesis height is a multiple of it and a font height of 0
        // would make GDI choose a default size.
        const int lineHeight = std::max(1, static_cast<int>(stm.tmAscent + stm.tmExternalLeading));
        const int suffixWidth = parts.suffix.empty() ? 0 : dc_->GetTextExtent(parts.suffix).cx;
        int widest = 0;
        // The suffix font is still selected here, so the lines are measured at 4/5 of the root
        // size although they are drawn at 3/5.
        for (const std::string& line : parts.tensions) widest = std::max(widest, static_cast<int>(dc_->GetTextExtent(line).cx));
        const int lines = static_cast<int>(parts.tensions.size());
        LOGFONTA parenLf = base;
        // One pair of parentheses encloses the whole stack, so its font grows with the number of
        // lines: three lines of 30 give a height of -90.
        parenLf.lfHeight = -lineHeight * lines;
        CFont parenFont;
        parenFont.CreateFontIndirect(&parenLf);
        dc_->SelectObject(parenFont.handle());
        const int parenWidth = dc_->GetTextExtent(std::string("(")).cx;
        // Suffix and stack share one column and are centred on its middle. With a suffix of 30, a
        // widest line of 40 and parentheses of 10, the column is 62, and the parentheses run from
        // middle - 31 to middle + 31.
        const int column = std::max(suffixWidth, widest + 2 * parenWidth + 2);
        const int middle = x + column / 2;
        const int inner = widest + 2;
        MyDrawTextOut(dc_, middle - inner / 2 - parenWidth, ya, std::string("("));
        MyDrawTextOut(dc_, middle + inner / 2, ya, std::string(")"));
        top = std::min(top, ya - lineHeight * lines);
        if (!parts.suffix.empty()) {
            dc_->SelectObject(suffixFont->handle());
            dc_->SetTextAlign(TA_CENTER | TA_BASELINE);
            MyDrawTextOut(dc_, middle, y, parts.suffix);
        }
        for (int i = 0; i < lines; ++i) {
            const std::string& line = parts.tensions[static_cast<std::size_t>(i)];
            // The first tension line is the lowest; each later one stands one line height higher.
            const int ly = ya - i * lineHeight;
            std::string rest = line;
            std::uint8_t sign = 0;
            // Only a leading sign is turned into a music glyph: "b9" becomes the glyph at index 2
            // followed by the text "9".
            if (!rest.empty() && (rest[0] == '#' || rest[0] == 'b')) {
                sign = tableAt(codeAcci, rest[0] == '#' ? 1 : 2);
                rest.erase(0, 1);
            }
            dc_->SelectObject(tensionFont->handle());
            // Sign and text use different fonts, so each is measured under its own before the pair
            // is centred. A sign of 10 and a text of 20 start at middle - 15 and middle - 5.
            const int restWidth = dc_->GetTextExtent(rest).cx;
            dc_->SelectObject(tensionAccidentalFont->handle());
            const int signWidth = sign ? static_cast<int>(GetTextExtent(static_cast<char>(sign)).cx) : 0;
            dc_->SetTextAlign(TA_LEFT | TA_BASELINE);
            int lx = middle - (signWidth + restWidth) / 2;
            if (sign) DrawGlyph(lx, ly, sign);
            lx += signWidth;
            dc_->SelectObject(tensionFont->handle());
            MyDrawTextOut(dc_, lx, ly, rest);
        }
        // The suffix may have left centred alignment behind; the bass needs x to be a left edge
        // again.
        dc_->SetTextAlign(TA_LEFT | TA_BASELINE);
        x += column + 1;
    }

    if (parts.bassLetter >= 0) {
        // The font last selected belongs to the accidental, suffix or tensions, so the root font
        // is chosen again for the bass.
        dc_->SelectObject(rootFont->handle());
        const std::string bass = "/" + std::string(1, static_cast<char>(tableAt(chordRoot, parts.bassLetter)));
        MyDrawTextOut(dc_, x, y, bass);
        x += dc_->GetTextExtent(bass).cx + 1;
        if (parts.bassAccidental > 0) drawAccidental(parts.bassAccidental);
    }
    // The rectangle is relative to the chord's own position, not the page: with staffSpace_ 10, y
    // 100 and top 40 its top is -50. Its right edge is the distance the pen has moved.
    if (!msg.m_arrCtrlPoint.empty() && msg.m_arrCtrlPoint[0])
        static_cast<CRect&>(*msg.m_arrCtrlPoint[0]) = CRect(0, staffSpace_ - y + top, x - startX, 0);
    return 1;
}

// Draws the name through a temporary chord message handed to DrawChordText, then the diagram from
// the row bytes and the packed words. With guitarVisible 0 only the name is drawn.
short CScoreView::DrawFretboard(CKvMsg& msg, int guitarVisible) {
    if (!dc_ || !doc_) return 1;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int dpiY = dc_->GetDeviceCaps(LOGPIXELSY);
    const int H = 2 * std::abs(MulDiv(o.chordFont.lfHeight, dpiY, 72));
    const auto head = std::as_const(msg).head();
    // The chord name's length comes from the link id; a record too short for it and the eight row bytes
    // is cut: what is whole is drawn.
    const std::size_t nameLength = std::min<std::size_t>(msg.m_dwLinkID, head.size());
    const std::string name(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(nameLength));
    // The length is compared before subtracting, since the unsigned difference would wrap for a
    // link id larger than the head.
    const bool rowsWhole = msg.m_dwLinkID <= head.size() && head.size() - msg.m_dwLinkID >= kFretRowBytes;

    if (!name.empty() && msg.m_dwLinkID <= head.size()) {
        CKvMsg chord;
        chord.m_pParent = msg.m_pParent;
        chord.m_nParentType = msg.m_nParentType;
        chord.m_nX = msg.m_nX;
        chord.m_nY = msg.m_nY;
        chord.m_clrColor = msg.m_clrColor;
        chord.m_bSelected = msg.m_bSelected;
        chord.m_nVoice = msg.m_nVoice;
        chord.m_nKind = MsgKind::ChordNameText;
        // DrawChordText writes its rectangle only into an existing first control point, so the
        // temporary needs one for the result to be copied back to msg.
        chord.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
        if (chord.TextToKvMsg(name)) DrawChordText(chord);
        if (!msg.m_arrCtrlPoint.empty() && msg.m_arrCtrlPoint[0])
            static_cast<CRect&>(*msg.m_arrCtrlPoint[0]) = static_cast<const CRect&>(*chord.m_arrCtrlPoint[0]);
        // The parent was only borrowed for placing the name, so the link is dropped before the
        // temporary is destroyed.
        chord.m_pParent = nullptr;
    }
    if (!guitarVisible) return 1;

    quorbel::DcStateScope state(dc_);
    LOGFONTA lf = musicFont_;
    lf.lfHeight = -H;
    CFont font;
    font.CreateFontIndirect(&lf);
    dc_->SelectObject(font.handle());
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    dc_->SetTextColor(msg.m_bSelected && !printing_ ? CKvCtrlTool::m_clrSelected : msg.m_clrColor);
    const int w = GetTextExtent(static_cast<char>(codeBoard[0])).cx;
    const int r = MulDiv(H, 3, 4) / 4;
    const int x = static_cast<int>(originX_) + placeX(msg);
    const int y = static_cast<int>(originY_) + msg.m_nY - H;
    // Neighbouring strings are 20/110 of the board glyph's width apart: at a width of 110 the six
    // strings lie at 0, 20, 40, 60, 80 and 100.
    auto stringX = [&](int s) { return x + MulDiv(s * w, 20, 110); };

    const int baseFret = msg.m_wType & 0xFF;
    // Base frets 1 to 6 get the first board glyph and a fret glyph over it; any other value gets
    // the second board glyph alone.
    if (baseFret >= 1 && baseFret <= 6) {
        DrawGlyph(x, y, codeBoard[0]);
        DrawGlyph(x, y, tableAt(codeFr, baseFret + 1));
    } else {
        DrawGlyph(x, y, codeBoard[1]);
    }
    // Stays all zero for a cut record, which gives no finger marks and no arcs from these rows;
    // the arc in the type word can still be drawn.
    std::array<std::uint8_t, 8> rows{};
    if (rowsWhole)
        std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(msg.m_dwLinkID), kFretRowBytes, rows.begin());
    const std::array<std::uint8_t, 5> arcs{static_cast<std::uint8_t>(msg.m_wType >> 8), rows[4], rows[5], rows[6], rows[7]};
    for (int row = 0; row < 5; ++row) {
        // The low four bits hold the first string and the high four the last. 0x41 runs from
        // string 1 to string 4, a span of 3. A zero byte has span 0 and draws nothing.
        const int first = arcs[static_cast<std::size_t>(row)] & 0x0F;
        const int last = arcs[static_cast<std::size_t>(row)] >> 4;
        const int span = last - first;
        if (span >= 1 && span <= 5) DrawGlyph(stringX(first), y + row * r, tableAt(codeArc, span));
    }
    for (int s = 0; s < 6; ++s) {
        // String 0 sits in the lowest two bits: 0x0B gives marker 3 on string 0 and 2 on string 1.
        // Markers 0 and 1 draw nothing.
        const int marker = (msg.m_wValue >> (2 * s)) & 3;
        if (marker == 2) DrawGlyph(stringX(s), y, codeOX[1]);
        else if (marker == 3) DrawGlyph(stringX(s), y, codeOX[0]);
    }
    // Bit s of a row byte marks string s, so 0x05 marks strings 0 and 2. Several marks may share a
    // row.
    for (int row = 0; row < 4; ++row) {
        const int rowY = y - 3 * r + row * r;
        for (int s = 0; s < 6; ++s)
            if (rows[static_cast<std::size_t>(row)] & (1 << s)) DrawGlyph(stringX(s), rowY, codeOX[2]);
    }
    return 1;
}

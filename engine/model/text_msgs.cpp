// Drawing of rich texts, lyric syllables, staff names and dynamics (kv_msg_classes.h).
#include <utility>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/font_datas.h"
#include "engine/model/glyph_tables.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_msg_classes.h"
#include "engine/model/kv_staff.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/model/text_item_stream.h"
#include "engine/model/text_records.h"
#include "platform/core/rounding.h"

namespace {

using quorbel::EngineContext;

constexpr int kMarginPoints = 5;             // frame margin of a rich text
constexpr std::int16_t kDefaultTextPoints = 13;  // a size below 1 counts as this
constexpr std::int32_t kVerticalEscapement = 2700;  // text running downwards
// These are the stored 16-bit codes, -2 and -1 when read as signed. A code other than these three
// matches no branch in endLine, so the line starts where the pen already stands on that axis.
constexpr std::uint16_t kAlignLeft = 0xFFFE;
constexpr std::uint16_t kAlignRight = 0xFFFF;
constexpr std::uint16_t kAlignCentre = 1;
constexpr char16_t kCarriageReturn = 13;
constexpr std::uint8_t kStyleBold = 0x01;
constexpr std::uint8_t kStyleItalic = 0x02;
constexpr std::uint8_t kStyleUnderline = 0x04;

// Reads low byte first without a bounds check: pos + 2 must not exceed the size. walkItems ensures
// this for the operands it hands out.
std::uint16_t u16At(std::span<const std::uint8_t> b, std::size_t pos) {
    return static_cast<std::uint16_t>(b[pos] | (b[pos + 1] << 8));
}
std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t pos) {
    // Each byte is widened before the shift, so a high byte of 0x80 or more does not run into the
    // sign bit of an int.
    return static_cast<std::uint32_t>(b[pos]) | (static_cast<std::uint32_t>(b[pos + 1]) << 8) |
           (static_cast<std::uint32_t>(b[pos + 2]) << 16) | (static_cast<std::uint32_t>(b[pos + 3]) << 24);
}

int dpiY(CDC* dc) { return dc->GetDeviceCaps(LOGPIXELSY); }
int dpiX(CDC* dc) { return dc->GetDeviceCaps(LOGPIXELSX); }

std::int32_t heightOf(std::int16_t points, int dpi) {
    // 12 points at 96 dpi give 12 * 96 / 72 = 16, returned as -16; size 0 or a negative one is
    // treated as 13 points. The minus sign asks GDI for character height rather than cell height.
    return -MulDiv(points < 1 ? kDefaultTextPoints : points, dpi, kPointsPerInch);
}

// The fixed fields of every text font the texts make.
LOGFONTA baseTextFont(bool vertical) {
    LOGFONTA lf;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfWeight = FW_NORMAL;
    // GDI counts escapement in tenths of a degree anticlockwise, so 2700 is 270 degrees.
    // Orientation is set to the same angle so that the glyphs turn with their baseline.
    if (vertical) lf.lfEscapement = lf.lfOrientation = kVerticalEscapement;
    return lf;
}

void applyStyle(LOGFONTA& lf, std::uint8_t style) {
    // A style byte replaces the earlier one and does not add to it: 0x05 sets bold and underline
    // and clears italic, 0 clears all three.
    lf.lfWeight = (style & kStyleBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & kStyleItalic) ? 1 : 0;
    lf.lfUnderline = (style & kStyleUnderline) ? 1 : 0;
}

// Face, character set and pitch-and-family of a font number; a number without an entry keeps the face.
void applyFontNumber(LOGFONTA& lf, const CFontDatas* fonts, int number) {
    if (!fonts) return;
    std::string face;
    // Returning here leaves all of lf as it was, so the text goes on in the font set before.
    if (!fonts->GetFontName(number, face)) return;
    lf.setFaceName(face);
    lf.lfCharSet = fonts->GetCharSet(number);
    lf.lfPitchAndFamily = fonts->GetPitchAndFamily(number);
}

// "Error: There is no enough resource." goes to the engine's reporter; drawing goes on.
void reportNoResource() {
    if (const auto& reporter = quorbel::engineContext().errorReporter) reporter(kEngineErrorNoResource);
}

// One text run of the item stream: its characters and, when present, its trailer.
struct Run {
    // A view into the symbol's head, not a copy; the head must stay unchanged while the Run is in
    // use.
    std::span<const std::uint8_t> bytes;  // the n bytes
    bool trailer = false;
    std::uint8_t charSet = 0;
    std::uint8_t pitchAndFamily = 0;

    // The subtraction cannot wrap, because runHasTrailer accepts only runs longer than 8 bytes.
    std::span<const std::uint8_t> chars() const { return trailer ? bytes.first(bytes.size() - 8) : bytes; }
    // UTF-16 characters up to the first zero, without a final carriage return.
    std::u16string wide() const {
        const auto c = chars();
        std::u16string out;
        // The bound i + 1 leaves out an odd last byte, which could not form a character.
        for (std::size_t i = 0; i + 1 < c.size(); i += 2) {
            const auto ch = static_cast<char16_t>(c[i] | (c[i + 1] << 8));
            if (ch == 0) break;
            out.push_back(ch);
        }
        if (!out.empty() && out.back() == kCarriageReturn) out.pop_back();
        return out;
    }
    // Code-page characters up to the first zero byte, without a final carriage return.
    std::string narrow() const {
        const auto c = chars();
        std::string out(reinterpret_cast<const char*>(c.data()), c.size());
        // Cutting at the first zero must come before the test for '\r', so that a carriage return
        // in front of the padding is found.
        out.resize(::strnlen(out.c_str(), out.size()));
        if (!out.empty() && out.back() == '\r') out.pop_back();
        return out;
    }
    // Whether the run ends its line: its characters end with a carriage return or begin with one.
    bool endsLine() const {
        const auto c = chars();
        if (trailer) {
            if (c.size() < 2) return false;
            const auto first = static_cast<char16_t>(c[0] | (c[1] << 8));
            // Clearing the lowest bit rounds an odd size down to whole characters: 7 bytes give 6
            // - 2 = 4, the offset of the third character. Unlike wide(), this looks at the stored
            // characters without stopping at a zero.
            const std::size_t last = (c.size() & ~std::size_t{1}) - 2;
            const auto lastCh = static_cast<char16_t>(c[last] | (c[last + 1] << 8));
            return first == kCarriageReturn || lastCh == kCarriageReturn;
        }
        return !c.empty() && (c.front() == '\r' || c.back() == '\r');
    }
};

Run runAt(std::span<const std::uint8_t> bytes) {
    Run run;
    run.bytes = bytes;
    // The trailer also tells the encoding: with it the run is UTF-16, without it code-page text.
    // The bytes 41 00, six zeros, a character set and a pitch-and-family make 10 bytes, of which
    // the first 2 are characters.
    run.trailer = quorbel::runHasTrailer(bytes);
    if (run.trailer) {
        run.charSet = bytes[bytes.size() - 2];
        run.pitchAndFamily = bytes[bytes.size() - 1];
    }
    return run;
}

// Walks an item stream; truncated items end the walk. visit(tag, operandPos, itemEnd) per item.
template <typename Visit>
void walkItems(std::span<const std::uint8_t> head, Visit&& visit) {
    std::size_t pos = 0;
    while (pos < head.size()) {
        const std::size_t tagPos = pos;
        const std::uint8_t tag = head[pos++];
        std::size_t operand = quorbel::textItemOperandBytes(tag);
        if (tag == quorbel::kTextTagRun) {
            if (pos + 2 > head.size()) return;
            // The two length bytes count as part of the operand. For the bytes 06 03 00 41 42 43
            // the tag is at 0, the operand at 1 with 2 + 3 = 5 bytes, and the item ends at 6.
            operand = 2 + u16At(head, pos);
        }
        if (pos + operand > head.size()) return;
        // visit gets the tag, the offset of the tag byte, the offset of the first operand byte and
        // the offset just past the item. The bounds are checked before this call, so a visitor may
        // read the operands unchecked. An unknown tag arrives without operands, and the byte after
        // it is taken as the next tag.
        visit(tag, tagPos, pos, pos + operand);
        pos += operand;
    }
}

// Selects a font made from lf; puts the previous one back when it goes.
class ScopedFont {
public:
    ScopedFont(CDC* dc, const LOGFONTA& lf) : dc_(dc) {
        // When creation fails the context keeps its current font, and the destructor has nothing
        // to put back.
        if (!font_.CreateFontIndirect(&lf)) return;
        old_ = dc_->SelectObject(font_.handle());
        selected_ = old_ != nullptr;
    }
    ~ScopedFont() {
        // This runs before the member font_ is destroyed, so the font is already out of the
        // context by then. Nested objects must go in reverse order, as block scope ensures.
        if (selected_) dc_->SelectObject(old_);
    }
    // A copy would put the old font back a second time.
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;
    bool created() const { return font_.handle() != nullptr; }
    bool selected() const { return selected_; }

private:
    CDC* dc_;
    CFont font_;
    HFONT old_;
    bool selected_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Rich text

void CKvTextMsg::AnalizeText(std::string& text, int nPage) {
    const auto replaceAll = [&text](char lower, const std::string& by) {
        // Both cases of the letter are handled, since 32 separates ASCII upper and lower case. The
        // search resumes behind the inserted text, so that text is not scanned again for the same
        // key.
        for (char c : {static_cast<char>(lower - 32), lower}) {
            const std::string key = std::string("#") + c;
            for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + by.size()))
                text.replace(at, key.size(), by);
        }
    };
    const auto& ctx = quorbel::engineContext();
    std::tm now{};
    // A clock supplied by the context takes precedence over the system time. It is read once, so
    // #t and #d of one call show the same moment.
    if (ctx.localTime) {
        now = ctx.localTime();
    } else {
        const std::time_t t = std::time(nullptr);
        localtime_r(&t, &now);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d", nPage);
    replaceAll('p', buffer);
    // Numbers are not padded: five minutes past nine becomes "9:5".
    std::snprintf(buffer, sizeof buffer, "%d:%d", now.tm_hour, now.tm_min);
    replaceAll('t', buffer);
    // std::tm counts years from 1900 and months from 0, hence the two additions.
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    replaceAll('d', buffer);
}

CSize CKvTextMsg::DrawMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas* pFonts, short nZoom, int nPage,
                          int nReserved, int bPrinting) {
    if (m_wValue != 0) return CSize(0, 0);
    // RichTextLineOut tests the same field again for each line. Coming through here keeps the
    // layout direction of drawRich and the output direction of lineOut alike.
    if (m_dwLinkID == 1) return DrawVMsg(pDC, pRect, pTool, pFonts, nZoom, nPage, nReserved, bPrinting);
    return DrawHMsg(pDC, pRect, pTool, pFonts, nZoom, nPage, nReserved, bPrinting);
}

CSize CKvTextMsg::DrawHMsg(CDC* pDC, CRect* pRect, CKvCtrlTool*, CFontDatas* pFonts, short, int nPage, int,
                           int bPrinting) {
    return drawRich(pDC, pRect, pFonts, nPage, bPrinting, false);
}

CSize CKvTextMsg::DrawVMsg(CDC* pDC, CRect* pRect, CKvCtrlTool*, CFontDatas* pFonts, short, int nPage, int,
                           int bPrinting) {
    return drawRich(pDC, pRect, pFonts, nPage, bPrinting, true);
}

CSize CKvTextMsg::drawRich(CDC* dc, CRect* rect, CFontDatas* fonts, int page, int printing, bool vertical) {
    if (!dc || !rect) return CSize(0, 0);
    // The margins follow the resolution of each axis: 5 points at 96 dpi are 5 * 96 / 72 = 6.67,
    // rounded to 7 pixels.
    const int mx = MulDiv(kMarginPoints, dpiX(dc), kPointsPerInch);
    const int my = MulDiv(kMarginPoints, dpiY(dc), kPointsPerInch);
    const COLORREF savedColour = dc->GetTextColor();

    // Frame.
    const std::uint8_t framed = static_cast<std::uint8_t>(m_wStyle & 0xFF);
    // The low byte of m_wStyle switches the frame on; a high byte of 1 puts it outside the
    // rectangle and leaves the text area without an inner margin.
    const bool outside = (m_wStyle >> 8) == 1;
    if (framed) {
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, (m_bSelected && !printing) ? CKvCtrlTool::m_clrSelected : RGB(0, 0, 0));
        const HPEN oldPen = dc->SelectObject(pen.handle());
        // The frame lies half a margin from the edge, so with mx = 7 it is 3 pixels outside or
        // inside.
        const int sx = outside ? -(mx / 2) : mx / 2;
        const int sy = outside ? -(my / 2) : my / 2;
        // Polyline does not close a figure, so the first corner is repeated as the fifth point.
        const POINT frame[5] = {{rect->left + sx, rect->top + sy},
                                {rect->right - sx, rect->top + sy},
                                {rect->right - sx, rect->bottom - sy},
                                {rect->left + sx, rect->bottom - sy},
                                {rect->left + sx, rect->top + sy}};
        dc->Polyline(frame, 5);
        // The old pen goes back before pen leaves its scope, so the context does not hold a pen
        // that is being destroyed.
        dc->SelectObject(oldPen);
    }
    if (!outside) rect->DeflateRect(mx, my);

    const std::span<const std::uint8_t> head = std::as_const(*this).head();
    LOGFONTA lf = baseTextFont(vertical);
    std::uint16_t align = kAlignLeft;
    int extra = 0;
    int lineWidth = 0;
    int ascent = 0;
    int descent = 0;
    // Vertical lines run downwards and stack from the right edge to the left, so x and y swap
    // roles throughout this method.
    int x = vertical ? rect->right : rect->left;
    int y = rect->top;
    int greatestEnd = vertical ? rect->top : rect->left;
    std::size_t lineStart = 0;

    // Each line is handled twice: walkItems below first sums its width and heights, then this
    // draws the same bytes through RichTextLineOut. Alignment needs the full width, so drawing has
    // to wait until the line ends.
    const auto endLine = [&](std::size_t lineEnd) {  // lineEnd: one past the line's last byte
        if (vertical) {
            // All runs of a line share one reference position, the greatest ascent away from the
            // line's edge; the descent follows after drawing. With ascent 12 and descent 4 a line
            // starting at y 100 is drawn at 112, and the next one starts at 116.
            x -= ascent;
            if (align == kAlignLeft) y = rect->top;
            else if (align == kAlignRight) y = rect->bottom - lineWidth;
            else if (align == kAlignCentre) y = (rect->top + rect->bottom - lineWidth) >> 1;
        } else {
            y += ascent;
            if (align == kAlignLeft) x = rect->left;
            else if (align == kAlignRight) x = rect->right - lineWidth;
            else if (align == kAlignCentre) x = (rect->left + rect->right - lineWidth) >> 1;
        }
        const short end = RichTextLineOut(dc, POINT{x, y}, head.subspan(lineStart, lineEnd - lineStart), fonts,
                                          page, printing);
        greatestEnd = std::max(greatestEnd, static_cast<int>(end));
        if (vertical) x -= descent;
        else y += descent;
        // A line without a run keeps ascent and descent at 0, so a line break on its own takes up
        // no height.
        lineWidth = ascent = descent = 0;
        lineStart = lineEnd;
    };

    // The measuring pass keeps its own lf and must treat font, style, size and trailer as lineOut
    // does, or widths and output drift apart. Colour does not affect the size and is left to
    // lineOut.
    walkItems(head, [&](std::uint8_t tag, std::size_t tagPos, std::size_t op, std::size_t end) {
        switch (tag) {
        // The code takes effect when the line ends, so the last one in a line decides for the
        // whole line, and it stays in force for the lines after it.
        case quorbel::kTextTagAlign: align = u16At(head, op); break;
        case quorbel::kTextTagFont: applyFontNumber(lf, fonts, u16At(head, op)); break;
        case quorbel::kTextTagStyle: applyStyle(lf, head[op]); break;
        case quorbel::kTextTagSize:
            lf.lfHeight = heightOf(static_cast<std::int16_t>(u16At(head, op)), dpiY(dc));
            break;
        case quorbel::kTextTagSpacing:
            // The extra spacing is added to the descent of runs that follow this item, and holds
            // until the next spacing item.
            extra = MulDiv(static_cast<std::int16_t>(u16At(head, op)), dpiY(dc), kPointsPerInch);
            break;
        // The tag byte itself belongs to the line it ends, so the next line starts just behind it.
        case quorbel::kTextTagLineBreak: endLine(tagPos + 1); break;
        case quorbel::kTextTagRun: {
            const Run run = runAt(head.subspan(op + 2, end - op - 2));
            if (run.trailer) {
                // The trailer's values stay in lf for later runs until a font item or another
                // trailer replaces them.
                lf.lfCharSet = run.charSet;
                lf.lfPitchAndFamily = run.pitchAndFamily;
            }
            // This font stays selected while endLine draws below; lineOut selects its own fonts on
            // top and takes them off again before this one goes.
            ScopedFont font(dc, lf);
            if (!font.created() || !font.selected()) reportNoResource();
            TEXTMETRICA tm;
            if (!dc->GetTextMetricsA(&tm)) reportNoResource();
            SIZE size{};
            if (run.trailer) {
                const std::u16string text = run.wide();
                dc->GetTextExtentPoint32W(text.data(), static_cast<int>(text.size()), &size);
            } else {
                std::string text = run.narrow();
                // Placeholders are filled in before measuring because "#p" and the page number
                // differ in width.
                AnalizeText(text, page);
                dc->GetTextExtentPoint32A(text.data(), static_cast<int>(text.size()), &size);
            }
            lineWidth += size.cx;
            ascent = std::max(ascent, static_cast<int>(tm.tmAscent));
            descent = std::max(descent, static_cast<int>(tm.tmDescent + tm.tmExternalLeading) + extra);
            if (run.endsLine()) endLine(end);
            break;
        }
        default: break;
        }
    });
    // Draws what is left after the last line end. One remaining byte is ignored, as a run needs at
    // least a tag and two length bytes.
    if (head.size() > lineStart + 1) endLine(head.size());

    rect->InflateRect(mx, my);
    // lineOut sets text colours without putting the old one back, so it is done here for all lines
    // together.
    dc->SetTextColor(savedColour);
    // The size is taken from the widened rectangle and so includes the margin on the side where
    // the text starts. In vertical text x has moved left from the right edge, and greatestEnd is
    // the lowest y reached.
    if (vertical) return CSize(rect->right - x, greatestEnd - rect->top);
    return CSize(greatestEnd - rect->left, y - rect->top);
}

short CKvTextMsg::RichTextLineOut(CDC* dc, POINT pt, std::span<const std::uint8_t> items, CFontDatas* fonts,
                                  int page, int printing) {
    if (m_dwLinkID == 1) return RichVTextLineOut(dc, pt, items, fonts, page, printing);
    return RichHTextLineOut(dc, pt, items, fonts, page, printing);
}

short CKvTextMsg::RichHTextLineOut(CDC* dc, POINT pt, std::span<const std::uint8_t> items, CFontDatas* fonts,
                                   int page, int printing) {
    return lineOut(dc, pt, items, fonts, page, printing, false);
}

short CKvTextMsg::RichVTextLineOut(CDC* dc, POINT pt, std::span<const std::uint8_t> items, CFontDatas* fonts,
                                   int page, int printing) {
    return lineOut(dc, pt, items, fonts, page, printing, true);
}

short CKvTextMsg::lineOut(CDC* dc, POINT pt, std::span<const std::uint8_t> items, CFontDatas* fonts, int page,
                          int printing, bool vertical) {
    // The caller passes one line at a time, so font, style, size and colour set in an earlier line
    // have to be carried over in the context. Each direction has its own state. It is not reset
    // here and therefore outlasts the call.
    EngineContext::TextLineState& state =
        vertical ? quorbel::engineContext().textStateV : quorbel::engineContext().textStateH;
    const bool selectedColour = m_bSelected && !printing;
    LOGFONTA lf = baseTextFont(vertical);
    // While the number is 0xFFFF nothing is carried over, and the line starts from the base font
    // and the context's current text colour.
    if (state.font != 0xFFFF) {
        applyFontNumber(lf, fonts, state.font);
        applyStyle(lf, state.style);
        lf.lfHeight = heightOf(state.size, dpiY(dc));
        dc->SetTextColor(selectedColour ? CKvCtrlTool::m_clrSelected : state.colour);
    }
    // The running position along the text: y for vertical text, x otherwise. The other coordinate
    // stays fixed for the whole line.
    int pen = vertical ? pt.y : pt.x;
    walkItems(items, [&](std::uint8_t tag, std::size_t, std::size_t op, std::size_t end) {
        switch (tag) {
        case quorbel::kTextTagFont:
            state.font = u16At(items, op);
            applyFontNumber(lf, fonts, state.font);
            break;
        case quorbel::kTextTagStyle:
            state.style = items[op];
            applyStyle(lf, state.style);
            break;
        case quorbel::kTextTagSize:
            state.size = static_cast<std::int16_t>(u16At(items, op));
            lf.lfHeight = heightOf(state.size, dpiY(dc));
            break;
        case quorbel::kTextTagColour:
            // The item's own colour is stored even while the selection colour is shown, so the
            // selection does not leak into later lines.
            state.colour = u32At(items, op);
            dc->SetTextColor(selectedColour ? CKvCtrlTool::m_clrSelected : state.colour);
            break;
        case quorbel::kTextTagRun: {
            const Run run = runAt(items.subspan(op + 2, end - op - 2));
            if (run.trailer) {
                lf.lfCharSet = run.charSet;
                lf.lfPitchAndFamily = run.pitchAndFamily;
            }
            ScopedFont font(dc, lf);
            SIZE size{};
            const int x = vertical ? pt.x : pen;
            const int y = vertical ? pen : pt.y;
            if (run.trailer) {
                const std::u16string text = run.wide();
                dc->TextOutW(x, y, text.data(), static_cast<int>(text.size()));
                dc->GetTextExtentPoint32W(text.data(), static_cast<int>(text.size()), &size);
            } else {
                // Drawn as it was measured: code-page text after the placeholders.
                std::string text = run.narrow();
                AnalizeText(text, page);
                dc->TextOutA(x, y, text.data(), static_cast<int>(text.size()));
                dc->GetTextExtentPoint32A(text.data(), static_cast<int>(text.size()), &size);
            }
            // GDI measures the extent along the text regardless of escapement, so cx is the
            // advance for vertical text as well.
            pen += size.cx;
            break;
        }
        default: break;
        }
    });
    // The end position goes back to endLine, which keeps the greatest one for the size of the
    // text.
    return static_cast<short>(pen);
}

// ---------------------------------------------------------------------------------------------------
// Lyric syllable

CSize CKvLyricMsg::DrawMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas* pFonts, short, int) {
    const std::span<const std::uint8_t> head = std::as_const(*this).head();
    if (!pDC || !pRect || head.empty() || !pFonts) return CSize(0, 0);
    const std::optional<quorbel::LyricRecord> record = quorbel::readLyricRecord(head);
    if (!record) return CSize(0, 0);

    m_nX2 = static_cast<std::int16_t>(pRect->left);
    m_nY2 = static_cast<std::int16_t>(pRect->top);
    // With TA_CENTER the x passed to TextOutW is the middle of the syllable, which is why the
    // control rectangle below reaches from -half to half.
    const UINT oldAlign = pDC->SetTextAlign(TA_CENTER | TA_TOP);

    LOGFONTA lf = baseTextFont(false);
    lf.lfHeight = heightOf(record->size == 0 ? kDefaultTextPoints : record->size, dpiY(pDC));
    applyStyle(lf, static_cast<std::uint8_t>(record->style));
    applyFontNumber(lf, pFonts, record->font);
    std::string face = lf.faceName();
    // The face is lowered only for the comparison, so "System" matches too; lf keeps its original
    // spelling unless the face is replaced by that of the first default font.
    std::transform(face.begin(), face.end(), face.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    if (face == "system") {
        LOGFONTA first;
        GetDefaultFont(&first, &pDefaultFonts[0]);
        lf.setFaceName(first.faceName());
    }
    ScopedFont font(pDC, lf);
    if (!font.created() || !font.selected()) {
        // The colour has not been changed yet at this point, so the alignment is all that must be
        // put back.
        pDC->SetTextAlign(oldAlign);
        return CSize(0, 0);
    }

    COLORREF colour = record->colour;
    const std::uint16_t currentVoice = pTool ? pTool->currentVoice_ : 0;
    const CKvMsg* note = m_pParent && m_pParent->m_nObjType == ObjType::Symbol ? static_cast<const CKvMsg*>(m_pParent)
                                                                               : nullptr;
    // A syllable attached to a symbol takes the voice of that symbol; otherwise its own counts.
    const std::uint8_t voice = note ? note->m_nVoice : m_nVoice;
    // The later assignment wins: a syllable outside the current voice loses its own colour, and
    // selection overrides both. A current voice of 0 switches the voice test off.
    if (pTool && currentVoice != 0 && currentVoice != voice) colour = pTool->voiceColors_[0];
    if (m_bSelected) colour = CKvCtrlTool::m_clrSelected;
    const COLORREF oldColour = pDC->SetTextColor(colour);

    const std::u16string& text = record->text;
    pDC->TextOutW(pRect->left, pRect->top, text.data(), static_cast<int>(text.size()));
    SIZE size{};
    pDC->GetTextExtentPoint32W(text.data(), static_cast<int>(text.size()), &size);
    // Halving drops an odd pixel: a width of 25 gives half 12, a rectangle from -12 to 12 and a
    // returned width of 24.
    const int half = size.cx >> 1;
    const CRect control(-half, 0, half, size.cy);
    if (m_arrCtrlPoint.empty()) m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    // Only the rectangle part of the control point is assigned, so its other fields survive a
    // redraw.
    static_cast<CRect&>(*m_arrCtrlPoint[0]) = control;
    // The left edge is zero or negative and wraps in the unsigned field: -12 is stored as 65524,
    // and a cast to a signed 16-bit value brings -12 back.
    m_wLayoutD = static_cast<std::uint16_t>(control.left);
    m_wLayoutA = static_cast<std::uint16_t>(control.top);
    m_wLayoutC = static_cast<std::uint16_t>(control.right);
    m_wLayoutB = static_cast<std::uint16_t>(control.bottom);

    pDC->SetTextColor(oldColour);
    pDC->SetTextAlign(oldAlign);
    return CSize(2 * half, size.cy);
}

// ---------------------------------------------------------------------------------------------------
// Staff name

std::string CKvStaffNameMsg::displayName() const {
    return quorbel::readStaffNameRecord(head())[0];
}

CSize CKvStaffNameMsg::DrawMsg(CDC* pDC, CRect* pRect, CKvCtrlTool* pTool, CFontDatas*, short, int bOwnFont) {
    if (!pDC || !pRect) return CSize(0, 0);
    // Without a tool or without bOwnFont, the name uses the font, alignment and colour already set
    // on the context.
    const bool own = bOwnFont && pTool;
    // Empty unless the own font is used; when filled, it puts the previous font back on return.
    std::optional<ScopedFont> font;
    UINT oldAlign = 0;
    COLORREF oldColour = 0;
    bool musicFace = false;
    if (pTool) musicFace = pTool->fonts_[CKvCtrlTool::F3].faceName() == kMusicFontFace;
    if (own) {
        LOGFONTA lf = pTool->fonts_[CKvCtrlTool::F3];
        // The stored height is taken as points whatever its sign: 12 or -12 at 96 dpi both become
        // -16.
        lf.lfHeight = -std::abs(MulDiv(lf.lfHeight, dpiY(pDC), kPointsPerInch));
        font.emplace(pDC, lf);
        oldAlign = pDC->SetTextAlign(TA_LEFT | TA_TOP);
        oldColour = pDC->SetTextColor(pTool->values14_[4]);
    }
    const std::string name = displayName();
    SIZE size{};
    pDC->GetTextExtentPoint32A(name.data(), static_cast<int>(name.size()), &size);
    // The name ends at the rectangle's left edge and is centred on its top: with left 100, top 50
    // and an extent of 40 x 16 it starts at x 60, y 42.
    const int x = pRect->left - size.cx;
    const int y = pRect->top - (size.cy >> 1);
    // This overload sends a one-byte name through musicGlyphChar; longer names go out as plain
    // bytes, as in the other branch.
    if (musicFace) MyDrawTextOut(pDC, x, y, name.data(), static_cast<int>(name.size()));
    else MyDrawTextOut(pDC, x, y, name);
    if (own) {
        pDC->SetTextColor(oldColour);
        pDC->SetTextAlign(oldAlign);
    }
    return CSize(size.cx, size.cy);
}

// ---------------------------------------------------------------------------------------------------
// Dynamic

CSize CKvDynamicMsg::DrawMsg(CDC* pDC, short x, short y) {
    if (!pDC) return CSize(0, 0);
    const char glyph = static_cast<char>(tableAt(CodeDyn, static_cast<long>(m_wType)));
    const COLORREF old = pDC->SetTextColor(m_bSelected ? CKvCtrlTool::m_clrSelected : m_clrColor);
    // The count of 1 selects music-font addressing here and in MyGetTextExtent below. No font is
    // selected in this method, so the caller must have the music font in the context.
    MyDrawTextOut(pDC, x, y, &glyph, 1);
    SIZE size{};
    MyGetTextExtent(pDC, &glyph, 1, &size);
    pDC->SetTextColor(old);
    // Keeps the drawing position, not the size; a negative coordinate wraps as an unsigned 16-bit
    // value.
    m_wLayoutD = static_cast<std::uint16_t>(x);
    m_wLayoutA = static_cast<std::uint16_t>(y);
    return CSize(size.cx, size.cy);
}

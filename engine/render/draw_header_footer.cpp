// The header and footer lines of a page: two entries per symbol, each a tagHEADER_FOOTER record and its
// text, with the page-number, time and date fields filled in.
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/render/draw_text_support.h"
#include "engine/render/score_view.h"
#include "platform/core/byte_stream.h"

namespace quorbel {

// Draws the header and footer text of a page. DrawHeaderFooterMsg runs one reader over a symbol's
// head bytes: readHeaderFooter takes a 12-byte record, its length says how many text bytes follow,
// and the next record starts right after them. DrawHeaderFooter then decides whether the page
// shows the line, has headerFooterText fill in the fields and places the result by its alignment.
// The record's reads are tested for failure once, after the last one, so a short record yields no
// value.
std::optional<tagHEADER_FOOTER> readHeaderFooter(platform::ByteReader& in) {
    tagHEADER_FOOTER e;
    e.fontNumber = in.u16();
    e.size = in.u8();
    e.style = in.u8();
    e.align = in.u8();
    e.mirror = in.u8();
    e.startPage = in.i16();
    e.firstNumber = in.i16();
    e.length = in.u8();
    e.reserved = in.u8();
    if (in.failed()) return std::nullopt;
    return e;
}

std::string headerFooterText(std::string text, int pageNumber, const std::tm& now) {
    auto replace = [&text](const char* field, const std::string& value) {
        // The search resumes after the inserted value, so the loop always moves forward. No value
        // contains a '#', so a later call cannot find a field inside an earlier result.
        for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
            text.replace(at, 2, value);
    };
    const std::string page = std::to_string(pageNumber);
    replace("#P", page);
    replace("#p", page);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", now.tm_hour, now.tm_min);
    replace("#T", buffer);
    replace("#t", buffer);
    // tm counts months from 0 and years from 1900, hence the two additions.
    std::snprintf(buffer, sizeof buffer, "%d/%d/%d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    replace("#D", buffer);
    replace("#d", buffer);
    return text;
}

std::tm renderLocalTime() {
    // A clock set in the render services wins over the engine context's; the system clock serves
    // only when neither is set.
    if (renderServices().localTime) return renderServices().localTime();
    if (engineContext().localTime) return engineContext().localTime();
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    return now;
}

}  // namespace quorbel

// Both entries of a header or footer symbol: the second only when it is whole after the first.
short CScoreView::DrawHeaderFooterMsg(CKvPage& page, CKvMsg& msg, int header) {
    const auto head = std::as_const(msg).head();
    if (head.size() < quorbel::kHeaderFooterMinBytes) return 1;
    platform::ByteReader in(head);
    for (int i = 0; i < 2; ++i) {
        const std::optional<tagHEADER_FOOTER> entry = quorbel::readHeaderFooter(in);
        if (!entry || entry->length > in.remaining()) break;
        const std::string text = in.fixedString(entry->length);
        DrawHeaderFooter(page, *entry, text, header);
    }
    return 1;
}

short CScoreView::DrawHeaderFooter(CKvPage& page, const tagHEADER_FOOTER& entry, const std::string& text, int header) {
    if (!dc_ || !doc_ || text.empty() || pageNumber_ <= entry.startPage) return 1;
    // The first page that shows the line gets firstNumber: with startPage 2 and firstNumber 1,
    // page 3 shows 1 - 2 + 3 - 1 = 1, while page 2 has already returned above.
    const int shown = entry.firstNumber - entry.startPage + pageNumber_ - 1;
    const std::string line = quorbel::headerFooterText(text, shown, quorbel::renderLocalTime());
    LOGFONTA lf;
    // A negative height asks for the character height rather than the cell height; 12 points at 96
    // dpi give -16.
    lf.lfHeight = -MulDiv(entry.size, dc_->GetDeviceCaps(LOGPIXELSY), 72);
    lf.lfWeight = (entry.style & 1) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (entry.style & 2) ? 1 : 0;
    lf.lfUnderline = (entry.style & 4) ? 1 : 0;
    lf.lfCharSet = doc_->m_FontDatas.GetCharSet(entry.fontNumber);
    lf.lfPitchAndFamily = doc_->m_FontDatas.GetPitchAndFamily(entry.fontNumber);
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    std::string face;
    doc_->m_FontDatas.GetFontName(entry.fontNumber, face);
    lf.setFaceName(face);
    CFont font;
    if (!font.CreateFontIndirect(&lf)) return 1;
    quorbel::DcStateScope state(dc_);
    dc_->SelectObject(font.handle());
    const CRect& rc = page.m_rcPage;
    const int y = header ? rc.top + 2 : rc.bottom - 2;
    int align = entry.align;
    // Mirroring swaps left (0) and right (2) on even pages and leaves centred text (1) alone.
    if (entry.mirror && pageNumber_ % 2 == 0 && align != 1) align = align == 0 ? 2 : 0;
    int x = rc.left;
    UINT flags = TA_LEFT;
    if (align == 1) {
        x = (rc.left + rc.right) / 2;
        flags = TA_CENTER;
    } else if (align == 2) {
        x = rc.right;
        flags = TA_RIGHT;
    }
    // The header's y is the bottom of its text and the footer's y the top, so both lines extend
    // outward from the page rectangle, except for the 2 units they reach into it.
    dc_->SetTextAlign(flags | (header ? TA_BOTTOM : TA_TOP));
    MyDrawTextOut(dc_, static_cast<int>(x + originX_), static_cast<int>(y + originY_), line);
    return 1;
}

// Encore texts: framed measure texts, lyrics, chord symbols and metronome marks of the symbol pass, and the
// document texts of the title block (title lines, copyright lines, page header and footer).
//
// A text group written here holds the Encore text as it stands, code-page bytes without the group trailer;
// the run readers take such a group as code-page text. Lyric characters become UTF-16 through the code page.
#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/import/enc_convert_links.h"
#include "engine/import/enc_symbol_values.h"
#include "engine/import/import_support.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/text_item_writer.h"
#include "engine/model/text_records.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"

using platform::wrap16;
using namespace quorbel;
using namespace quorbel::enc;

namespace {

constexpr std::uint16_t kTextBoxDisplay = 256;
// A measure text with a run above this font size is given up whole; EncToKVC_MeasText returns
// before anything is added.
constexpr std::int32_t kMaxRunSize = 127;
constexpr std::uint8_t kLineEnd = 4;
constexpr std::uint8_t kCR = 13;
constexpr std::uint8_t kLF = 10;
// A lyric or chord symbol whose wTime holds this value is skipped and still reported as handled.
constexpr std::uint16_t kDropped = 65535;
constexpr std::size_t kVerses = 8;
// The lyric's characters start here in the symbol data, behind the x, font index and height read
// at bytes 0, 2 and 4.
constexpr std::size_t kLyricTextOffset = 10;
constexpr std::uint8_t kWordSpread = 4;
// Root and bass letters are 0 to 6 in the low four bits of their byte; 7 to 15 name no letter.
constexpr int kMaxLetter = 6;
constexpr std::uint8_t kPageParent = 7;
// Two bytes of font number, two of size and one of style, as EncToKVC_Metronome packs them.
constexpr int kTempoHeadBytes = 5;
constexpr unsigned char kTempoNumber = 10;  // show the notes, the second part a number
constexpr unsigned char kTempoUnits = 2;    // show the notes, the second part a note
constexpr int kDefaultTempo = 120;
constexpr std::size_t kHeaderFooterBlock = 12;

// Turns an Encore font index into the document's font number. An index past the map gives font 0,
// so a damaged record still converts.
std::uint16_t fontNumber(const CEncDoc& enc, std::uint32_t index) {
    return index < enc.m_waFontMap.size() ? enc.m_waFontMap[index] : 0;
}

// The span points into s and copies nothing, so it must not outlive the string.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One line group: the characters, then CR LF when asked.
void writeLine(TextItemWriter& w, std::string_view chars, bool crlf) {
    // The copy is needed because the CR LF must be in the same run as the characters.
    std::string group(chars);
    if (crlf) group += "\r\n";
    w.run(bytesOf(group));
}

// The lines of one run: CR LF and a lone CR end a line written with CR LF, a character 4 ends a line
// followed by a line break item, the rest is written as it stands.
void writeRunLines(TextItemWriter& w, std::string_view text) {
    // start is the first byte not yet written and i the byte being looked at. Each line end moves
    // both past itself, so it is never written as part of a line.
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c == kCR) {
            writeLine(w, text.substr(start, i - start), true);
            // CR LF counts as one line end and a lone CR as another: "a CR LF b" gives two lines,
            // while "a CR CR b" gives three with an empty one between.
            i += i + 1 < text.size() && static_cast<std::uint8_t>(text[i + 1]) == kLF ? 2 : 1;
            start = i;
        } else if (c == kLineEnd) {
            writeLine(w, text.substr(start, i - start), false);
            w.lineBreak();
            start = ++i;
        } else {
            // Stepping by whole characters keeps the second byte of a two-byte character from
            // being tested as a CR or a 4.
            i += platform::codePageCharBytes(text, i);
        }
    }
    // Only a rest without a line end of its own is left here. A text ending in CR or 4 has start
    // at its end and gets no extra empty group.
    if (start < text.size()) writeLine(w, text.substr(start), false);
}

// The text field of a title record up to its NUL, cut to at most n bytes on a character boundary.
template <std::size_t N>
std::string_view recordText(const std::array<std::uint8_t, N>& field, std::size_t n) {
    // A field with no NUL in it is taken at its full length, since find then returns the field's
    // end.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    const std::string_view whole(reinterpret_cast<const char*>(field.data()), static_cast<std::size_t>(end - field.begin()));
    return platform::cutCodePage(whole, n);
}

// Appends one formatted line for each non-empty record to out and returns the number of bytes
// added. The result 0 means there is no text, which callers use to skip the symbol.
template <std::size_t N>
int makeText(const CEncDoc& enc, const ENC_TITLETEXT<N>* first, int count, std::vector<std::uint8_t>& out,
             std::int32_t& width, std::int32_t& height) {
    // Both results are cleared before the first return and not changed later, so callers get 0 on
    // each path.
    width = 0;
    height = 0;
    if (!first || count <= 0) return 0;
    TextItemWriter w;
    for (int i = 0; i < count; ++i) {
        const ENC_TITLETEXT<N>& r = first[i];
        const std::string_view text = recordText(r.szText, N);
        // An empty record leaves no blank line: texts in records 0 and 2 come out on two adjacent
        // lines.
        if (text.empty()) continue;
        w.align(1);
        w.font(fontNumber(enc, r.wFontNo));
        w.style(static_cast<std::uint8_t>(r.wStyle & 0xFF));
        w.size(static_cast<std::int16_t>(r.wFontHt));
        w.colour(0);
        w.position(0, 0);
        w.spacing(0);
        writeLine(w, text, true);
    }
    // The items are added behind what out already holds, but the returned size covers this call
    // alone.
    out.insert(out.end(), w.bytes().begin(), w.bytes().end());
    return static_cast<int>(w.bytes().size());
}

void fillDocumentText(CKvMsg& proto, std::uint16_t frame) {
    proto.m_nKind = MsgKind::MultiLineText;
    proto.m_nVoice = 1;
    proto.m_nParentType = kPageParent;
    proto.m_wSize = kNormalDisplay;
    proto.m_wStyle = frame;
    proto.m_wType = 1;
    proto.m_clrColor = 0;
    proto.MakeMsgCtrlPoint();
}

std::int32_t pageWidth(const CKvPage& page) { return page.m_rcPage.right - page.m_rcPage.left; }

}  // namespace

int EncToKVC_MakeText(CKvDoc&, CEncDoc& enc, const ENC_SUBTITTLE* first, int count, std::vector<std::uint8_t>& out,
                      std::int32_t& width, std::int32_t& height) {
    return makeText(enc, first, count, out, width, height);
}

int EncToKVC_MakeText(CKvDoc&, CEncDoc& enc, const ENC_COPYRIGHT* first, int count, std::vector<std::uint8_t>& out,
                      std::int32_t& width, std::int32_t& height) {
    return makeText(enc, first, count, out, width, height);
}

// Puts the first ten subtitle records on page 0 as up to three text symbols. Records 10 to 13 are
// left to EncToKVC_Header and EncToKVC_Footer.
void EncToKVC_Title(CKvDoc& doc, LoadProgress*, CEncDoc& enc) {
    if (doc.GetPageNum() < 1) return;
    CKvPage& page = *doc.GetPage(0);
    const std::int32_t s = lineSpace(doc);
    // A range of subtitle records that share one symbol, and the position of that symbol on the
    // page.
    struct Group {
        int first, count;
        std::int32_t x, y;
    };
    const std::int32_t w = pageWidth(page);
    // Records 0 to 2 go to the middle of the top edge, 3 to 5 to the left edge and 6 to 9 to the
    // right edge, the last two groups two line spacings down. With a page width of 2000 and a
    // spacing of 16 the positions are (1000, 0), (0, 32) and (2000, 32).
    for (const Group& g : {Group{0, 3, w / 2, 0}, Group{3, 3, 0, 2 * s}, Group{6, 4, w, 2 * s}}) {
        // Each group needs an empty vector, because the text is appended; a shared one would
        // repeat the earlier groups' lines.
        std::vector<std::uint8_t> run;
        std::int32_t width = 0, height = 0;
        if (EncToKVC_MakeText(doc, enc, &enc.m_Title.Subtitle[static_cast<std::size_t>(g.first)], g.count, run, width,
                              height) == 0)
            continue;
        CKvMsg proto;
        fillDocumentText(proto, kTextBoxDisplay);
        proto.m_nX = wrap16(g.x);
        proto.m_nY = wrap16(g.y);
        proto.m_nX2 = wrap16(width);
        proto.m_nY2 = wrap16(height);
        proto.SetHead(static_cast<short>(std::min<std::size_t>(run.size(), kMaxHeadBytes)), run.data());
        doc.AddMsg(&page, &proto, 0, 0);
    }
}

void EncToKVC_Copyright(CKvDoc& doc, LoadProgress*, CEncDoc& enc) {
    std::vector<std::uint8_t> run;
    std::int32_t width = 0, height = 0;
    if (EncToKVC_MakeText(doc, enc, enc.m_Title.Copyright.data(), static_cast<int>(enc.m_Title.Copyright.size()), run,
                          width, height) == 0)
        return;
    const ENC_COPYRIGHT& r = enc.m_Title.Copyright[0];
    // A negative first page or step counts as 0: the pages are first, first + step + 1, ...
    const int first = std::max(0, static_cast<int>(static_cast<std::int16_t>(r.wFirstPage)));
    // The added 1 keeps the page loop moving when the stored step is 0. First page 1 and step 1
    // give pages 1, 3, 5 and so on, counted from 0.
    const int step = std::max(0, static_cast<int>(static_cast<std::int16_t>(r.wPageStep))) + 1;
    const auto align = static_cast<std::int16_t>(r.wAlign);
    for (int p = first; p < doc.GetPageNum(); p += step) {
        CKvPage& page = *doc.GetPage(static_cast<short>(p));
        const std::int32_t w = pageWidth(page);
        CKvMsg proto;
        fillDocumentText(proto, 0);
        // Alignment 0 is the middle, 1 the right edge and any other value the left edge. The y
        // below is the full page height, which puts the anchor on the bottom edge.
        proto.m_nX = wrap16(align == 0 ? w / 2 : align == 1 ? w : 0);
        proto.m_nY = wrap16(page.m_rcPage.bottom - page.m_rcPage.top);
        proto.m_nX2 = wrap16(width);
        proto.m_nY2 = wrap16(height);
        proto.SetHead(static_cast<short>(std::min<std::size_t>(run.size(), kMaxHeadBytes)), run.data());
        doc.AddMsg(&page, &proto, 0, 0);
    }
}

namespace {

// Two parts of a header or footer symbol's head: a 12-byte block and the text each.
void headerFooter(CKvMsg& target, const CEncDoc& enc, const ENC_SUBTITTLE& a, const ENC_SUBTITTLE& b) {
    const std::string_view ta = recordText(a.szText, 64);
    const std::string_view tb = recordText(b.szText, 64);
    // With no text at all the target keeps the head it has. With one text both blocks are still
    // written, the empty one with length 0, so the second block's place can be found from the
    // first one's length.
    if (ta.empty() && tb.empty()) return;
    platform::ByteWriter out;
    for (const auto& [r, text] : {std::pair{&a, ta}, std::pair{&b, tb}}) {
        const auto align = static_cast<std::int16_t>(r->wAlign);
        out.u16(fontNumber(enc, r->wFontNo));
        out.u8(static_cast<std::uint8_t>(r->wFontHt & 0xFF));
        out.u8(static_cast<std::uint8_t>(r->wStyle & 0xFF));
        // Moves the signed alignment -1, 0, 1 to the codes 0, 1, 2; a value outside that range
        // becomes 0.
        out.u8(align == -1 ? 0 : align == 0 ? 1 : align == 1 ? 2 : 0);
        out.u8(r->byAttribute);
        out.u16(static_cast<std::uint16_t>(std::max<std::int16_t>(0, static_cast<std::int16_t>(r->wFirstPage))));
        out.u16(static_cast<std::uint16_t>(r->wPageStep + 1));
        // One byte is enough for the length, since recordText cuts at 64 bytes.
        out.u8(static_cast<std::uint8_t>(text.size()));
        out.u8(0);
        for (char c : text) out.u8(static_cast<std::uint8_t>(c));
    }
    // The largest head is two blocks of 12 bytes with 64 bytes of text each, 152 bytes, so the
    // cast to short loses nothing.
    target.SetHead(static_cast<short>(out.buffer().size()), out.buffer().data());
}

}  // namespace

// The header lives in a symbol that the document itself holds, so its head is replaced in place
// and no symbol is added to a page.
void EncToKVC_Header(CKvDoc& doc, LoadProgress*, CEncDoc& enc) {
    headerFooter(doc.m_MsgHeadFoot63, enc, enc.m_Title.Subtitle[10], enc.m_Title.Subtitle[11]);
}

void EncToKVC_Footer(CKvDoc& doc, LoadProgress*, CEncDoc& enc) {
    headerFooter(doc.m_MsgHeadFoot64, enc, enc.m_Title.Subtitle[12], enc.m_Title.Subtitle[13]);
}

// Turns a framed text into one symbol of the measure, with a formatted run for each position
// entry. The result is 1 both for an added text and for one dropped as unusable; 0 means that
// AddMsg failed or memory ran out.
int EncToKVC_MeasText(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int n, const CEncSymbol& symbol,
                      CKvMeas& meas, std::uint8_t v) {
    const auto left = symbol.dataI16(4), top = symbol.dataI16(6), count = symbol.dataI16(8), right = symbol.dataI16(10),
               bottom = symbol.dataI16(12), align = symbol.dataI16(20);
    const auto stringNo = symbol.dataU16(22);
    // Each read gives an empty value when the symbol data is too short, so a truncated record is
    // dropped here before any value is used.
    if (!left || !top || !count || !right || !bottom || !align || !stringNo) return 1;
    if (*stringNo >= enc.m_arrText.size()) return 1;
    const auto width = distance(enc, n, *left, *right, *count);
    if (!width) return 1;
    const std::int32_t s = lineSpace(doc);
    const ENC_TEXTDATA& entry = *enc.m_arrText[*stringNo];
    const std::string_view text = entry.szString;
    const std::uint32_t colour = symbolColor(enc, symbol.wColor);
    try {
        TextItemWriter w;
        w.align(*align);
        // Kept across the runs: a run whose property index is out of range takes the size of the
        // run before it, while its font and style fall back to 0.
        std::optional<std::int32_t> size;
        std::size_t from = 0;
        for (std::size_t k = 0; k < entry.pPos.size(); ++k) {
            const ENC_TEXTPOS& pair = entry.pPos[k];
            // Run starts are clamped into the string and never go back.
            const std::size_t start = std::clamp<std::size_t>(pair.wPos, from, text.size());
            // A run ends where the next one starts. Starts 0, 9, 4 in a text of 12 bytes give the
            // runs 0 to 9, 9 to 9 and 9 to 12, so each byte is written once even when the starts
            // are out of order.
            const std::size_t end =
                k + 1 < entry.pPos.size() ? std::clamp<std::size_t>(entry.pPos[k + 1].wPos, start, text.size()) : text.size();
            from = start;
            std::uint16_t font = 0;
            std::uint8_t style = 0;
            if (pair.wProperty < entry.pSubText.size()) {
                const ENC_SUBTEXT& sub = entry.pSubText[pair.wProperty];
                // Text sizes are three quarters of the Encore height, rounded to nearest: 16
                // becomes 12 and 10 becomes 8.
                size = MulDiv(sub.wFontHt, 3, 4);
                font = fontNumber(enc, sub.wFontNo);
                style = static_cast<std::uint8_t>(sub.wReserved3 & 0xFF);
            } else if (!size) {
                return 1;  // the first run names no format: nothing to take its size from
            }
            // A frame narrower than half the font size drops the text too: at size 12 the width
            // must be at least 6.
            if (*size > kMaxRunSize || *width < *size / 2) return 1;
            w.font(font);
            w.style(style);
            w.size(static_cast<std::int16_t>(*size));
            w.colour(colour);
            w.position(0, 0);
            writeRunLines(w, text.substr(start, end - start));
        }
        CKvMsg proto(static_cast<CKvObject*>(&meas));
        proto.m_nKind = MsgKind::MultiLineText;
        proto.m_nVoice = v;
        proto.m_wStyle = kTextBoxDisplay;
        proto.m_wType = 0;
        proto.m_wValue = 0;
        proto.m_nX = measX(meas, *left, MsgKind::MultiLineText);
        // The stored top counts from one line spacing below the measure's zero line.
        proto.m_nY = wrap16(std::int64_t{s} + *top);
        // m_nX2 and m_nY2 hold the frame's width and height here, not its far corner.
        proto.m_nX2 = wrap16(*width);
        proto.m_nY2 = wrap16(std::int32_t{*bottom} - *top);
        proto.m_clrColor = colour;
        const std::vector<std::uint8_t>& head = w.bytes();
        // Checked before the cast to short; a text that is too long is dropped whole and not cut.
        if (head.size() > kMaxHeadBytes) return 1;
        proto.SetHead(static_cast<short>(head.size()), head.data());
        return doc.AddMsg(&meas, &proto, 1, 0) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
}

// Hangs a lyric on the symbol of the measure that is nearest in x, so the lyric's own x is an
// offset from that symbol. v is the verse, from 1.
int EncToKVC_Lyric(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, const CEncSymbol& symbol,
                   CKvMeas& meas, std::uint8_t v) {
    if (symbol.wTime == kDropped) return 1;
    const auto wx = symbol.dataI16(0);
    const auto fontIndex = symbol.dataU16(2);
    const auto rawHeight = symbol.dataI16(4);
    if (!wx || !fontIndex || !rawHeight) return 1;
    // Verses above the eight lines a measure holds are dropped.
    if (v < 1 || v > kVerses) return 1;
    const int g = symbol.GetStaffIndex();
    if (g < 0 || g >= system.GetStaffNum()) return 1;
    const std::int32_t s = lineSpace(doc);
    const std::int32_t height = MulDiv(*rawHeight, 3, 4);
    const short x = measX(meas, std::int32_t{encMeas.m_Meas.byPakArea} + *wx, MsgKind::Note);
    // The second search, with the third argument 0, runs only when this one finds nothing on
    // either side.
    CKvMsg* right = meas.GetNearestRightOfX(0, x, 1, 0);
    CKvMsg* left = meas.GetNearestLeftOfX(0, x, 1, 0);
    if (!right && !left) {
        right = meas.GetNearestRightOfX(0, x, 0, 0);
        left = meas.GetNearestLeftOfX(0, x, 0, 0);
    }
    CKvMsg* target = left;
    // A tie goes to the left: for x 100, neighbours at 90 and 110 choose the left one, while 90
    // and 109 choose the right one.
    if (!left || (right && std::abs(right->m_nX - x) < std::abs(x - left->m_nX))) target = right;
    if (!target) return 1;

    const auto textBytes = symbol.dataFrom(kLyricTextOffset);
    // Without a NUL the text runs to the end of the symbol data.
    const auto nul = std::find(textBytes.begin(), textBytes.end(), std::uint8_t{0});
    const std::string text(textBytes.begin(), nul);
    try {
        meas.lyricImportWord_ = 1;
        CKvMsg proto(static_cast<CKvObject*>(target));
        proto.m_nKind = MsgKind::Text;
        proto.m_nVoice = target->m_nVoice;
        // Scales the distance from the target by the measure's width over 256: 10 units in a
        // measure 512 wide become 20.
        std::int32_t lx = MulDiv(x - target->m_nX, meas.widthForKind(MsgKind::Note), 256);
        // Moves the text right by half its height for each two bytes. Height 12 and a text of 4
        // bytes give 2 x 6 = 12. The count is in code-page bytes, before the change to UTF-16.
        if (symbol.byParam1 == kWordSpread) lx += (height / 2) * static_cast<std::int32_t>(text.size() / 2);
        proto.m_nX = wrap16(lx);
        // For a lyric m_nY is the line index 0 to 7, not a distance; the line's height is kept for
        // the whole measure in m_anDrawCache.
        proto.m_nY = static_cast<std::int16_t>(v - 1);
        LyricRecord record;
        record.font = fontNumber(enc, *fontIndex);
        record.size = wrap16(height);
        record.text = platform::codePageToUtf16(text);
        const std::vector<std::uint8_t> head = writeLyricRecord(record);
        proto.SetHead(static_cast<short>(head.size()), head.data());
        proto.m_clrColor = symbolColor(enc, symbol.wColor);
        const ENC_STAFF& staff = system.GetStaff(g)->m_Staff;
        // With spacing 16, song position 2 and text height 12 this is 16 - 16 - 12 + 8 = -4. A
        // later lyric of the same verse in this measure writes the value again from its own
        // height.
        meas.m_anDrawCache[v - 1] =
            wrap16(std::int64_t{s} - std::int64_t{staff.bySongPos[v - 1]} * (s / 2) - height + s / 2);
        return doc.AddMsg(target, &proto, 1, 0) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
}

// Adds a chord symbol to the measure itself, not to a note. Root and bass bytes carry the letter
// in the low four bits and the accidental in the high four.
int EncToKVC_ChordSymbol(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas,
                         const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v) {
    if (symbol.wTime == kDropped) return 1;
    const auto wx = symbol.dataI16(0);
    const auto root = symbol.dataU8(2);
    const auto bass = symbol.dataU8(3);
    if (!wx || !root || !bass) return 1;
    const int g = symbol.GetStaffIndex();
    if (g < 0 || g >= system.GetStaffNum()) return 1;
    const bool hasBass = (symbol.byParam1 & 2) != 0;
    // The bass byte is tested only when bit 1 of byParam1 says there is a bass; otherwise its
    // content must not drop the chord.
    if ((*root & 15) > kMaxLetter || (hasBass && (*bass & 15) > kMaxLetter)) return 1;
    std::string suffix;
    if (!symbol.GetSufix(suffix)) return 1;
    const std::int32_t s = lineSpace(doc);
    const ENC_STAFF& staff = system.GetStaff(g)->m_Staff;
    CChordSymbol chord;
    chord.m_nX = measX(meas, std::int32_t{encMeas.m_Meas.byPakArea} + *wx, MsgKind::ChordSymbol);
    // Label position 2 sits on the zero line and each further step is half a line spacing up:
    // position 10 at spacing 16 gives -64.
    chord.m_nY = wrap16(-(std::int64_t{staff.byChordLabel} - 2) * (s / 2));
    chord.m_nVoice = v;
    chord.m_nKind = MsgKind::Chord;
    chord.m_nRootNo = static_cast<std::int16_t>(*root & 15);
    std::uint16_t accidentals = static_cast<std::uint16_t>(*root >> 4);
    // No bass is -1, because 0 is a valid letter.
    chord.m_nBassNo = -1;
    if (hasBass) {
        chord.m_nBassNo = static_cast<std::int16_t>(*bass & 15);
        // The root's accidental stays in the low byte and the bass's goes to the high byte: root
        // 0x12 and bass 0x24 give letters 2 and 4 and the value 0x0201.
        accidentals = static_cast<std::uint16_t>(accidentals | (*bass >> 4) << 8);
    }
    chord.m_wValue = accidentals;
    chord.m_bShowFret = (symbol.byParam1 & 4) ? 1 : 0;
    chord.MakeFromEncChordSymbol(suffix);
    chord.SetColor(symbolColor(enc, symbol.wColor));
    return doc.AddMsg(&meas, &chord, 1, 0) ? 1 : 0;
}

// The low seven bits are the unit, and bit 7 adds 4 to it: 0x02 stays 2 and 0x82 becomes 6.
std::uint8_t EncBeatUnit(std::uint8_t beat) {
    return static_cast<std::uint8_t>((beat & 0x80) ? (beat & 127) + 4 : beat & 127);
}

// Adds a metronome mark in one of two forms, chosen by the stored tempo: a note with a number, or
// a note with a second note when the tempo is 0.
int EncToKVC_Metronome(CKvDoc& doc, CEncDoc& enc, const CEncSystem&, CEncMeas&, int, const CEncSymbol& symbol,
                       CKvMeas& meas, std::uint8_t v) {
    const auto wx = symbol.dataI16(0), wy = symbol.dataI16(2);
    const auto beat = symbol.dataU8(18), second = symbol.dataU8(19);
    const auto tempo = symbol.dataU16(20), fontIndex = symbol.dataU16(22);
    const auto height = symbol.dataI16(24);
    const auto style = symbol.dataU8(26);
    if (!wx || !wy || !beat || !second || !tempo || !fontIndex || !height || !style) return 1;
    const std::int32_t s = lineSpace(doc);
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    proto.m_nKind = MsgKind::Metronome;
    proto.m_nVoice = v;
    proto.m_wFlags = 1;
    proto.m_nX = measX(meas, *wx, MsgKind::Metronome);
    // Three line spacings down, less half a spacing for each unit of wy: spacing 16 and wy 4 give
    // 48 - 32 = 16.
    proto.m_nY = wrap16(3 * std::int64_t{s} - std::int64_t{s / 2} * *wy);
    const int unit = EncBeatUnit(*beat);
    // The second note counts only when there is no tempo number.
    const int secondUnit = *tempo == 0 ? EncBeatUnit(*second) : 0;
    const std::uint16_t font = fontNumber(enc, *fontIndex);
    const auto size = static_cast<std::uint16_t>(MulDiv(*height, 3, 4));
    // Font and size are split low byte first: font 300 is stored as 44, 1.
    const std::uint8_t record[kTempoHeadBytes] = {static_cast<std::uint8_t>(font & 0xFF), static_cast<std::uint8_t>(font >> 8),
                                                  static_cast<std::uint8_t>(size & 0xFF), static_cast<std::uint8_t>(size >> 8),
                                                  *style};
    // A tempo of 96 is passed both as the playing tempo and as the number to show. A tempo of 0
    // plays at kDefaultTempo and passes the second note's unit as the part to show.
    doc.SetTempoSign(&proto, unit, *tempo ? *tempo : kDefaultTempo, *tempo ? *tempo : secondUnit, record,
                     kTempoHeadBytes, *tempo ? kTempoNumber : kTempoUnits);
    proto.m_clrColor = symbolColor(enc, symbol.wColor);
    return doc.AddMsg(&meas, &proto, 1, 0) ? 1 : 0;
}

// Signs, chord names, fret boards, measure numbers, endings, header and footer on the recording device.
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/harmony/chord_symbol.h"
#include "engine/model/glyph_tables.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/text_item_stream.h"
#include "engine/render/draw_text_support.h"
#include "engine/render/score_view_options.h"
#include "engine/render/tests/render_fixture.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"

namespace {

using platform::gdi::RecordedCall;
using render_test::glyph;
using render_test::RenderFixture;

// Exercises the score view's routines for signs and text by drawing a small score into a recording
// device and comparing the logged text calls with expected strings, positions and stored layout
// values. A test builds its symbols first or between draws, opens the view with `open()`, which
// empties the call log, and then draws and reads the log through the fixture's helpers. The log
// keeps growing until it is cleared, so a test that draws several times either clears it or
// expects the earlier texts as well. Tests that take a snapshot of the device's selected objects
// compare it again before closing the view. The tests on ending brackets and chord names use a
// second fixture, which measures text boxes instead of bare origins.
struct DrawnInFace {
    std::string text;
    int x = 0;
    int y = 0;
    std::string face;
};

class Signs : public RenderFixture {
protected:
    // The base fixture has to be set up before `makeScore` runs. The score has eight measures in
    // blocks of four, so `block(0, 0)` holds measures 0 to 3 and `block(1, 0)` holds measures 4 to
    // 7.
    void SetUp() override {
        RenderFixture::SetUp();
        makeScore(1, 8, 1, 4);
    }
    // The raster capability passed to the recorder and the printing argument of `KvOpen` must
    // agree, so both follow the same parameter. Clearing the log after `KvOpen` keeps calls made
    // while opening out of the expectations. The origin of (0, 200) leaves room above the staff,
    // because y grows downwards and signs over the staff have smaller values.
    void open(int printing = 0) {
        dc_ = recorder(96, printing ? DT_RASPRINTER : DT_RASDISPLAY);
        ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), printing, 0), 1);
        log_->clear();
        view().KvSetOrgXY(0, 200);
    }
    // Takes the text calls out of the log in drawing order and skips the other kinds of call. The
    // face is copied from the font recorded with the call, so a test can tell a music glyph from a
    // letter with the same code.
    std::vector<DrawnInFace> drawn() const {
        std::vector<DrawnInFace> out;
        for (const RecordedCall& c : *log_) {
            if (c.kind != RecordedCall::Kind::Text) continue;
            DrawnInFace d;
            // Music glyphs may be recorded at 0x100 plus their byte code. Folding that range back
            // to one byte, for example 0x141 to 0x41, lets the text compare equal to what
            // `glyph()` returns. Other characters are simply narrowed, which suits the ASCII texts
            // used here.
            for (char16_t ch : c.text.text) d.text += static_cast<char>(ch >= 0x100 && ch < 0x200 ? ch - 0x100 : ch);
            d.x = c.text.origin.x;
            d.y = c.text.origin.y;
            d.face = c.text.font.logFont.faceName();
            out.push_back(d);
        }
        return out;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const DrawnInFace& d : drawn()) out.push_back(d.text);
        return out;
    }
    CKvMeas& meas(short i = 0) { return *system().GetMeas(0, i); }

    // The device state and the options record that every routine must leave as it found them.
    struct Kept {
        HFONT font;
        COLORREF colour;
        UINT align;
        HPEN pen;
        HBRUSH brush;
        std::vector<std::uint8_t> options;
    };
    // Serialises the options record to bytes, so that a change in anything the record writes shows
    // up in one comparison. The device part holds the selected handles and modes. The view must be
    // open, since `dc_` is read here.
    Kept kept() const {
        platform::ByteWriter w;
        doc_->m_CtrlTool.Write(w);
        return {dc_->GetCurrentFont(), dc_->GetTextColor(), dc_->GetTextAlign(), dc_->GetCurrentPen(),
                dc_->GetCurrentBrush(), w.take()};
    }
    // Compares handles and not the properties of the objects behind them: a routine that leaves an
    // equal but different font selected fails. `what` names the group of signs in the failure
    // text.
    void expectKept(const Kept& before, const char* what) const {
        const Kept now = kept();
        EXPECT_EQ(now.font, before.font) << what;
        EXPECT_EQ(now.colour, before.colour) << what;
        EXPECT_EQ(now.align, before.align) << what;
        EXPECT_EQ(now.pen, before.pen) << what;
        EXPECT_EQ(now.brush, before.brush) << what;
        EXPECT_EQ(now.options, before.options) << what;
    }

    std::unique_ptr<CDC> dc_;
};

// Checks the numbering rule alone, without a device. A positive interval shows its multiples plus
// the first measure, 0 shows every measure, and -1 shows the block starts.
TEST(MeasureNumbers, ShownByIntervalAndFlags) {
    struct Case {
        const char* name;
        int interval;
        std::uint32_t flags;
        std::vector<int> blockFirsts;
        std::vector<int> shown;
    };
    // The pickup flag shifts the count by one after the first measure: with block starts at 0, 4
    // and 8 the numbers are 1, 4 and 8, where plain counting gives 1, 5 and 9. Counting from 0
    // also turns index 4 into 4, but then the first measure shows 0.
    const Case cases[] = {
        {"every fourth", 4, 0, {0}, {1, 4, 8, 12}},
        {"every fourth from 0", 4, quorbel::kMeasNumFromZero, {0}, {0, 4, 8, 12}},
        {"every measure", 0, 0, {0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"block starts", -1, 0, {0, 4, 8}, {1, 5, 9}},
        {"block starts, pickup", -1, quorbel::kMeasNumPickup, {0, 4, 8}, {1, 4, 8}},
        {"block starts, first unnumbered", -1, quorbel::kMeasNumFirstUnnumbered, {0, 4, 8}, {5, 9}},
        {"every second, pickup", 2, quorbel::kMeasNumPickup, {0}, {1, 2, 4, 6, 8, 10, 12}},
    };
    for (const Case& c : cases) {
        std::vector<int> shown;
        for (int m = 0; m < 13; ++m) {
            const bool first = std::find(c.blockFirsts.begin(), c.blockFirsts.end(), m) != c.blockFirsts.end();
            // The loop index serves as both the measure's index and its running count, which holds
            // as long as no multi-measure rest lies before it. An empty result means that no
            // number is shown.
            if (auto n = quorbel::measureNumberShown(m, m, first, c.interval, c.flags)) shown.push_back(*n);
        }
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

TEST_F(Signs, MeasureNumbersCountMultiMeasureRestsAndSkipOssia) {
    quorbel::renderServices().adjustOptions = [](quorbel::RenderOptions& o) {
        o.measureNumbers = 1;
        o.measureNumberInterval = 0;
    };
    // The rest stands in the second measure and lasts eight, so it takes the numbers 2 to 9 and
    // the measure after it is 10.
    render_test::addSymbol(meas(1), MsgKind::MultiMeasRest)->m_wValue = 8;
    open();
    const auto before = kept();
    EXPECT_EQ(view().DrawMeasNum(block(0, 0)), 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"1", "2", "10", "11"}));
    EXPECT_EQ(view().DrawMeasNum(block(1, 0)), 1);
    // The log was not cleared between the two calls, so the first block's numbers come again in
    // front. The second block goes on from 12, which shows that the rest in the earlier block is
    // still counted.
    EXPECT_EQ(texts(), (std::vector<std::string>{"1", "2", "10", "11", "12", "13", "14", "15"}));
    expectKept(before, "measure numbers");
    // Above the first staff's top line.
    EXPECT_LT(drawn().front().y, 200 + block(0, 0).rowY(0) - 4 * view().staffSpace());
    // An ossia block returns 0, the result for nothing drawn, although the same block returned 1
    // before its type was changed.
    block(0, 0).m_nBlockType = CKvBlock::kOssiaBlock;
    EXPECT_EQ(view().DrawMeasNum(block(0, 0)), 0);
    view().KvClose();
}

TEST_F(Signs, HeaderAndFooterFieldsPagesAndMirror) {
    std::tm now{};
    now.tm_year = 2024 - 1900;
    now.tm_mon = 2;
    now.tm_mday = 5;
    now.tm_hour = 9;
    now.tm_min = 5;
    // Page and date codes work in both cases, months are counted from 1 and not padded, and the
    // time is padded to two digits: month index 2, day 5 and 9:05 give "2024/3/5 09:05".
    EXPECT_EQ(quorbel::headerFooterText("#p-#P #d #T", 7, now), "7-7 2024/3/5 09:05");
    // The clock is replaced by a fixed time, so the date and time fields expand to the same text
    // on every run.
    quorbel::renderServices().localTime = [now] { return now; };

    // Builds one header or footer entry: 12 fixed bytes, then the text. The length byte normally
    // matches the text; passing `length` makes it claim more bytes than follow, which is how the
    // cut records below are made. Fields are written in the order the renderer reads them, so
    // their order and widths must not change.
    auto entry = [&](std::uint8_t align, std::uint8_t mirror, std::int16_t start, std::int16_t first,
                     const std::string& text, int length = -1) {
        platform::ByteWriter w;
        w.u16(static_cast<std::uint16_t>(doc_->m_FontDatas.GetFontNumber("Liberation Sans")));
        w.u8(10);
        w.u8(0);
        w.u8(align);
        w.u8(mirror);
        w.i16(start);
        w.i16(first);
        w.u8(static_cast<std::uint8_t>(length < 0 ? static_cast<int>(text.size()) : length));
        w.u8(0);
        w.bytes(text.data(), text.size());
        return w.take();
    };
    auto setHead = [](CKvMsg& msg, std::vector<std::uint8_t> bytes) {
        msg.SetHead(static_cast<short>(bytes.size()), bytes.data());
    };
    auto cat = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    open();
    const auto before = kept();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> head;
        int page;  // 1-based
        int header;
        std::vector<std::string> shown;
        int side;  // of the first text: -1 left half of the page, 1 right half, 0 not checked
    };
    const CRect rc = page(0).m_rcPage;
    // A head holds two entries back to back. With `start` 1 and `first` 1 the entry is left out on
    // page 1 and shows 1 on page 2. With `start` 0, page 2 shows 2. In "p#P" the bare p is plain
    // text and only "#P" is replaced, giving "p2". The case for the lower limit has 12 + 11 = 23
    // bytes, one short of 24.
    const Case cases[] = {
        {"from page 1: not on page 1", cat(entry(0, 0, 1, 1, "#p"), entry(0, 0, 0, 1, "#D #T")), 1, 1,
         {"2024/3/5 09:05"}, 0},
        {"from page 1: page 2 shows the first number", cat(entry(0, 0, 1, 1, "#p"), entry(0, 0, 0, 1, "x")), 2, 1,
         {"1", "x"}, -1},
        {"mirrored right footer stands left on even pages", cat(entry(2, 1, 0, 1, "p#P"), entry(0, 0, 0, 1, "y")), 2,
         0, {"p2", "y"}, -1},
        {"mirrored right footer on odd pages", cat(entry(2, 1, 0, 1, "p#P"), entry(0, 0, 0, 1, "y")), 3, 0,
         {"p3", "y"}, 1},
        {"second entry cut: the first only", cat(entry(0, 0, 0, 1, "abcdefghijklmn"), entry(0, 0, 0, 1, "zz", 40)),
         1, 1, {"abcdefghijklmn"}, 0},
        {"text longer than the head: nothing", entry(0, 0, 0, 1, "abcdefghijklmnop", 60), 1, 1, {}, 0},
        {"below 24 bytes: nothing", entry(0, 0, 0, 1, "abcdefghijk"), 1, 1, {}, 0},
    };
    for (const Case& c : cases) {
        log_->clear();
        CKvMsg symbol;
        setHead(symbol, c.head);
        CKvPage& p = page(0);
        // The page number comes from the page drawn last.
        view().KvDrawPage(p, CRect(0, 0, 0, 0), c.page - 1);
        log_->clear();
        view().KvSetOrgXY(0, 0);
        view().DrawHeaderFooterMsg(p, symbol, c.header);
        EXPECT_EQ(texts(), c.shown) << c.name;
        // The side and margin checks need a first text, so cases that expect nothing stop here.
        if (drawn().empty()) continue;
        const int middle = (rc.left + rc.right) / 2;
        // The origin of the first text is compared with the middle of the page. Even pages put a
        // mirrored right entry on the left and odd pages leave it on the right, which pages 2 and
        // 3 show.
        if (c.side) {
            EXPECT_EQ(drawn().front().x < middle ? -1 : 1, c.side) << c.name;
        }
        // A header stands in the top margin, a footer in the bottom margin.
        if (c.header) {
            EXPECT_LE(drawn().front().y, rc.top + 2) << c.name;
        } else {
            EXPECT_GE(drawn().front().y, rc.bottom - 2) << c.name;
        }
    }
    // A one-digit page number is drawn in the entry's text font, not as a music glyph.
    log_->clear();
    CKvMsg digit;
    // The second entry is empty but still needed: the first alone is 12 + 2 = 14 bytes, below the
    // 24-byte minimum, and the two together make 26. The empty text adds no call of its own, so
    // one text is expected.
    setHead(digit, cat(entry(1, 0, 0, 1, "#P"), entry(1, 0, 0, 1, "")));
    view().DrawHeaderFooterMsg(page(0), digit, 1);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].face, "Liberation Sans");
    expectKept(before, "header and footer");
    view().KvClose();
}

TEST_F(Signs, MidiLabelsOnScreenOnly) {
    CKvMsg& event = *render_test::addSymbol(meas(0), MsgKind::MidiShort, 1, 0, 0);
    event.m_wType = 1;
    event.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    struct Case {
        std::uint32_t packed;
        const char* label;
    };
    open();
    const auto before = kept();
    // The message bytes lie in the packed value from the lowest up: 0x6407B0 is status B0,
    // controller 07 and value 64 hex. Programs and controllers are shown counting from 1, so 7
    // reads as 8 and 0x7F as 128, while the value 100 is shown unchanged.
    for (const Case c : {Case{0x00C0, "(Program 1)"}, Case{0x6407B0, "(Controller8, Value100)"},
                         Case{0x647FB0, "(Controller128, Value100)"}}) {
        log_->clear();
        event.m_dwLinkID = c.packed;
        view().DrawMidiShortMsg(event);
        EXPECT_EQ(texts(), std::vector<std::string>{c.label}) << c.label;
    }
    expectKept(before, "midi label");
    log_->clear();
    // Type 0 switches the label off even on screen, so the printer check below has to set the type
    // back to 1 to prove that it is the device that hides it.
    event.m_wType = 0;
    view().DrawMidiShortMsg(event);
    EXPECT_TRUE(texts().empty());
    view().KvClose();
    open(1);
    event.m_wType = 1;
    view().DrawMidiShortMsg(event);
    EXPECT_TRUE(texts().empty()) << "not on paper";
    view().KvClose();
}

TEST_F(Signs, SmallDigitsCodasAndSingleGlyphs) {
    open();
    const auto before = kept();
    CKvMsg& digit = *render_test::addSymbol(meas(0), MsgKind::FontSymbol);
    // A value outside the digits that can be drawn returns -1, and 2 returns 1 and picks entry 2
    // of the small digit table.
    digit.m_wValue = 6;
    EXPECT_EQ(view().DrawGerneralFont(digit), -1);
    digit.m_wValue = 2;
    EXPECT_EQ(view().DrawGerneralFont(digit), 1);
    EXPECT_EQ(texts(), std::vector<std::string>{glyph(codeSmallDigit[2])});

    CKvMsg& coda = *render_test::addSymbol(meas(0), MsgKind::CodaSegno);
    const std::string words = "To Coda";
    coda.SetHead(static_cast<short>(words.size()), reinterpret_cast<const std::uint8_t*>(words.data()));
    coda.m_wType = 0;
    struct Case {
        std::uint16_t value;
        short result;
        std::vector<std::string> shown;
    };
    // In this style the high byte says what to draw, bit 0 the words and bit 1 the sign, and the
    // low byte picks the sign. 0x0302 therefore draws both with sign 2. With neither bit set the
    // result is -1; with the sign bit but index 0 the result is still 1, though nothing appears.
    for (const Case& c : {Case{0x0002, -1, {}}, Case{0x0102, 1, {"To Coda"}}, Case{0x0202, 1, {glyph(codeCoda[2])}},
                         Case{0x0200, 1, {}}, Case{0x0302, 1, {"To Coda", glyph(codeCoda[2])}}}) {
        log_->clear();
        coda.m_wValue = c.value;
        EXPECT_EQ(view().DrawCoda(coda), c.result) << c.value;
        EXPECT_EQ(texts(), c.shown) << c.value;
    }

    // Style 1: the font record, then the text from byte 5; a sign after it.
    std::vector<std::uint8_t> head = {static_cast<std::uint8_t>(doc_->m_FontDatas.GetFontNumber("Liberation Sans")), 0,
                                      12, 0, 1};
    head.insert(head.end(), {'F', 'i', 'n', 'e'});
    coda.SetHead(static_cast<short>(head.size()), head.data());
    coda.m_wType = 1;
    coda.m_wStyle = 0x0101;  // a sign: index 1
    coda.m_wLayoutC = 1;
    coda.m_nX2 = 4;
    coda.m_arrCtrlPoint.clear();
    // The two control points receive the boxes of the two parts: point 0 the words, starting at 0,
    // and point 1 the sign, which must begin past the right edge of the words.
    for (int i = 0; i < 2; ++i) coda.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    log_->clear();
    view().DrawCoda(coda);
    ASSERT_EQ(drawn().size(), 2u);
    EXPECT_EQ(drawn()[0].text, "Fine");
    EXPECT_EQ(drawn()[1].text, glyph(codeCoda[1]));
    EXPECT_GT(drawn()[1].x, drawn()[0].x + 4);
    EXPECT_EQ(coda.m_arrCtrlPoint[0]->left, 0);
    EXPECT_GT(coda.m_arrCtrlPoint[1]->left, coda.m_arrCtrlPoint[0]->right);
    // The sign words the importers write: 512 the text alone, 513 the segno, 769 the coda.
    const std::pair<std::uint16_t, std::vector<std::string>> signWords[] = {
        {512, {"Fine"}}, {513, {"Fine", glyph(codeCoda[2])}}, {769, {"Fine", glyph(codeCoda[3])}}};
    for (const auto& [word, shown] : signWords) {
        coda.m_wStyle = word;
        log_->clear();
        view().DrawCoda(coda);
        EXPECT_EQ(texts(), shown) << word;
    }
    coda.m_wStyle = 0x0101;
    // A record cut inside the font fields draws no text.
    coda.SetHead(3, head.data());
    log_->clear();
    view().DrawCoda(coda);
    EXPECT_EQ(texts(), std::vector<std::string>{glyph(codeCoda[1])});

    const std::pair<std::uint8_t, std::uint8_t> singles[] = {
        {MsgKind::Breath, codeBreath},   {MsgKind::Flower, codeFlowerMark}, {MsgKind::Caesura, codeCesura},
        {MsgKind::MeasRepeat, codeMeasRepeat}, {MsgKind::Slide3, codeSlid[2]}, {MsgKind::CircleUp, codeCircleUp},
        {MsgKind::CircleDown, codeCircleDown}, {MsgKind::BigCircleDown, codeBigCircleDown}};
    // These kinds share one routine, which picks the glyph from the symbol's kind. The type is set
    // to 0 so that no variant of a sign is chosen.
    for (const auto& [kind, code] : singles) {
        log_->clear();
        CKvMsg& sign = *render_test::addSymbol(meas(1), kind);
        sign.m_wType = 0;
        view().DrawSingle_Msg(sign);
        EXPECT_EQ(texts(), std::vector<std::string>{glyph(code)}) << int{kind};
    }
    expectKept(before, "signs");
    view().KvClose();
}

TEST_F(Signs, ChordNamesPartsAndCutRecords) {
    open();
    const auto before = kept();
    struct Case {
        const char* text;
        std::vector<std::string> shown;
    };
    // The order is the drawing order, not the reading order: in the third case the brackets come
    // before "maj7" and the tensions. Accidentals of the root and bass use the chord glyphs, while
    // the one in a tension uses the ordinary accidental table.
    const Case cases[] = {
        {"C", {"C"}},
        {"F#m7", {"F", glyph(chordAcci[1]), "m7"}},
        {"Bbmaj7(9,#11)/D", {"B", glyph(chordAcci[2]), "(", ")", "maj7", "9", glyph(codeAcci[1]), "11", "/D"}},
        {"G7/F#", {"G", "7", "/F", glyph(chordAcci[1])}},
    };
    for (const Case& c : cases) {
        log_->clear();
        CKvMsg& chord = *render_test::addSymbol(meas(0), MsgKind::ChordNameText, 1, 0, -40);
        ASSERT_EQ(chord.TextToKvMsg(c.text), 1);
        chord.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
        view().DrawChordText(chord);
        std::vector<std::string> shown;
        // Empty texts are dropped, so a part that is drawn with no characters does not count
        // against the expected list.
        for (const std::string& t : texts())
            if (!t.empty()) shown.push_back(t);
        EXPECT_EQ(shown, c.shown) << c.text;
        EXPECT_GT(chord.m_arrCtrlPoint[0]->right, 0) << c.text;
        // Cut records: the suffix length or a tension line beyond the head draws the whole parts only.
        chord.m_dwLinkID = 200;
        log_->clear();
        view().DrawChordText(chord);
        EXPECT_EQ(texts().front(), c.shown.front()) << c.text;
    }
    CKvMsg cut;
    cut.m_nKind = MsgKind::ChordNameText;
    // The suffix takes one byte, "m". The next byte promises a tension of five characters but one
    // follows, so the tension is dropped whole, the suffix is kept and `cut` reports it.
    const std::uint8_t head[] = {'m', 5, '9'};
    cut.SetHead(3, head);
    cut.m_dwLinkID = 1;
    cut.m_nY2 = 2;
    const quorbel::ChordNameParts parts = quorbel::chordNameParts(cut);
    EXPECT_TRUE(parts.cut);
    EXPECT_EQ(parts.suffix, "m");
    EXPECT_TRUE(parts.tensions.empty());
    expectKept(before, "chord names");
    view().KvClose();
}

TEST_F(Signs, FretBoardGridArcsMarkersAndName) {
    open();
    const auto before = kept();
    // The head is the name followed by eight row bytes, and `m_dwLinkID` holds the length of the
    // name, which tells the renderer where the rows begin. Both are derived from the same `name`,
    // so they agree until a test changes one on purpose.
    auto board = [&](const std::string& name, std::uint16_t type, std::uint16_t markers,
                     std::array<std::uint8_t, 8> rows) -> CKvMsg& {
        CKvMsg& m = *render_test::addSymbol(meas(0), MsgKind::FretData, 1, 0, -40);
        std::vector<std::uint8_t> head(name.begin(), name.end());
        head.insert(head.end(), rows.begin(), rows.end());
        m.SetHead(static_cast<short>(head.size()), head.data());
        m.m_dwLinkID = static_cast<std::uint32_t>(name.size());
        m.m_wType = type;
        m.m_wValue = markers;
        return m;
    };
    // Keeps the calls made in the music font, so that letters of a chord name do not mix with the
    // grid, markers and dots.
    auto glyphs = [&] {
        std::vector<std::string> out;
        for (const DrawnInFace& d : drawn())
            if (d.face == kScoreMusicFace) out.push_back(d.text);
        return out;
    };
    struct Case {
        const char* name;
        std::uint16_t type;
        std::uint16_t markers;
        std::array<std::uint8_t, 8> rows;
        std::vector<std::string> shown;
    };
    // A base fret of 3 swaps the grid with a nut for the plain one and adds a fret label. The span
    // of an arc is the high half of a row byte: 0x50 gives arc 5, while 0x60 is past the largest
    // span drawn. In the last case row 0 has two bits set, which give the two dots after the open
    // and muted marks.
    const Case cases[] = {
        {"nut grid", 0, 0, {}, {glyph(codeBoard[1])}},
        {"base fret 3", 3, 0, {}, {glyph(codeBoard[0]), glyph(codeFr[4])}},
        {"arcs of span 0 and 6 not drawn, span 5 drawn", static_cast<std::uint16_t>(0x2200), 0,
         {0, 0, 0, 0, 0x50, 0x60, 0, 0}, {glyph(codeBoard[1]), glyph(codeArc[5])}},
        {"open, muted, dots", 0, 0b1110, {0b100001, 0, 0, 0, 0, 0, 0, 0},
         {glyph(codeBoard[1]), glyph(codeOX[1]), glyph(codeOX[0]), glyph(codeOX[2]), glyph(codeOX[2])}},
    };
    for (const Case& c : cases) {
        log_->clear();
        CKvMsg& m = board("", c.type, c.markers, c.rows);
        view().DrawFretboard(m, 1);
        EXPECT_EQ(glyphs(), c.shown) << c.name;
    }
    log_->clear();
    CKvMsg& named = board("Am", 0, 0, {});
    view().DrawFretboard(named, 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"A", "m"})) << "switch off: the name only";
    // A record too short for the name and its rows: the rows are left out, the grid stays.
    named.m_dwLinkID = 9;
    log_->clear();
    view().DrawFretboard(named, 1);
    EXPECT_EQ(glyphs(), std::vector<std::string>{glyph(codeBoard[1])});
    expectKept(before, "fret board");
    view().KvClose();
}

// A page text records its drawn width in control point 0; one without the point draws and records nothing.
TEST_F(Signs, PageTextWithoutControlPointDrawsWithoutRecording) {
    const auto font = static_cast<std::uint8_t>(doc_->m_FontDatas.GetFontNumber("Liberation Sans"));
    // The stream starts with numbered tags, each followed by its own value, and the reader has to
    // meet them in exactly these widths. The font number is stored in two bytes with the high one
    // 0.
    std::vector<std::uint8_t> items = {1, 0xFE, 0xFF, 2, font, 0, 3, 0, 4, 12, 0, 5, 0, 0, 0, 0};
    const std::u16string text = u"abc";
    std::vector<std::uint8_t> run;
    for (char16_t c : text) {
        run.push_back(static_cast<std::uint8_t>(c & 0xFF));
        run.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    // The run's length counts the trailer too: "abc" is three characters of two bytes, low byte
    // first, so the length is 6 plus `kRunTrailerBytes`. It has to stay under 256, because the
    // high length byte is written as 0.
    run.insert(run.end(), quorbel::kRunTrailerBytes, 0);
    items.push_back(quorbel::kTextTagRun);
    items.push_back(static_cast<std::uint8_t>(run.size()));
    items.push_back(0);
    items.insert(items.end(), run.begin(), run.end());
    CKvMsg& msg = *render_test::addSymbol(meas(0), MsgKind::MultiLineText, 1, 0, -40);
    msg.SetHead(static_cast<short>(items.size()), items.data());
    msg.m_nX2 = 200;
    msg.m_nY2 = 40;
    open();
    // The points are removed after opening and just before drawing, so the first call really runs
    // without one. The text appears and the list stays empty, so the routine does not create the
    // point itself.
    msg.m_arrCtrlPoint.clear();
    EXPECT_EQ(view().DrawMultiText(msg), 0);
    EXPECT_EQ(texts(), std::vector<std::string>{"abc"});
    EXPECT_TRUE(msg.m_arrCtrlPoint.empty());
    msg.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    EXPECT_EQ(view().DrawMultiText(msg), 0);
    EXPECT_GT(msg.m_arrCtrlPoint[0]->right, 0);
    view().KvClose();
}

TEST_F(Signs, EndingsLayOutTheirBracketsOnce) {
    // Three measures form one bracket by their parts, first, middle and last, and the fourth is a
    // bracket of its own. The middle and last measures carry the same text as the first, yet "1."
    // is expected once in the drawing.
    for (short i = 0; i < 3; ++i) {
        meas(i).m_byEndingNo = 1;
        meas(i).m_byEndingPart = i == 0 ? EndingPart::First : i == 1 ? EndingPart::Middle : EndingPart::Last;
        std::strcpy(meas(i).m_szEndingText, "1.");
    }
    meas(3).m_byEndingPart = EndingPart::Single;
    meas(3).m_byEndingOption = 1;  // open: no closing hook
    std::strcpy(meas(3).m_szEndingText, "2.");
    open();
    const auto before = kept();
    view().KvDrawBlock(block(0, 0), 0);
    // The top bit marks the ending as laid out. The height is then shared by the three measures of
    // the bracket, so the line stays level across them.
    EXPECT_NE(meas(0).m_wReserved5 & 0x8000, 0);
    EXPECT_GT(meas(0).m_byReserved4, 0);
    EXPECT_EQ(meas(1).m_byReserved4, meas(0).m_byReserved4);
    EXPECT_EQ(meas(2).m_byReserved4, meas(0).m_byReserved4);
    ASSERT_EQ(meas(0).m_arrCtrlPoint.size(), 3u);
    EXPECT_EQ(meas(0).m_arrCtrlPoint[0]->m_wCtrlType, 6);
    EXPECT_EQ(meas(0).m_arrCtrlPoint[1]->m_wCtrlType, 6);
    EXPECT_EQ(meas(0).m_arrCtrlPoint[2]->m_wCtrlType, 11);
    ASSERT_EQ(meas(2).m_arrCtrlPoint.size(), 1u);
    EXPECT_EQ(meas(2).m_arrCtrlPoint[0]->m_wCtrlType, 10);
    ASSERT_EQ(meas(3).m_arrCtrlPoint.size(), 4u);
    EXPECT_EQ(meas(3).m_arrCtrlPoint[3]->m_wCtrlType, 10);
    EXPECT_GT(meas(2).m_dwMsgID, 0u);
    std::vector<std::string> endings;
    for (const std::string& t : texts())
        if (t == "1." || t == "2.") endings.push_back(t);
    EXPECT_EQ(endings, (std::vector<std::string>{"1.", "2."}));
    // A laid-out ending keeps its stored layout.
    meas(0).m_byReserved4 = 40;
    view().KvDrawBlock(block(0, 0), 0);
    EXPECT_EQ(meas(0).m_byReserved4, 40);
    expectKept(before, "endings");
    view().KvClose();
}

// A height an ending holds before its first layout (the builder sets where the page printed the bracket) is
// kept when the ending font needs less; a lower one gives way to what the font needs.
TEST_F(Signs, AnEndingLaysOutAtLeastTheHeightItHolds) {
    // Clearing the layout mark makes every call lay the ending out afresh from the height it is
    // given. The view is closed before the result is read and before the next call replaces the
    // device it draws on.
    const auto laidOutHeight = [&](std::uint8_t held) {
        meas(0).m_byEndingNo = 1;
        meas(0).m_byEndingPart = EndingPart::Single;
        std::strcpy(meas(0).m_szEndingText, "1.");
        meas(0).m_wReserved5 = 0;
        meas(0).m_byReserved4 = held;
        open();
        view().KvDrawBlock(block(0, 0), 0);
        view().KvClose();
        EXPECT_NE(meas(0).m_wReserved5 & 0x8000, 0);
        return int{meas(0).m_byReserved4};
    };
    const int fontHeight = laidOutHeight(0);
    // The height must exceed 1, or the case that holds 1 would not be lower than what the font
    // needs.
    ASSERT_GT(fontHeight, 1);
    // The larger of the two heights wins. 255 is the most the byte can hold, so that case also
    // shows that the result does not wrap round.
    const struct { int held, expected; } cases[] = {{1, fontHeight}, {fontHeight + 12, fontHeight + 12}, {255, 255}};
    for (const auto& c : cases) EXPECT_EQ(laidOutHeight(static_cast<std::uint8_t>(c.held)), c.expected) << c.held;
}

// Ending brackets over chord names: a bracket and its number stay clear of the tallest chord name of the
// bracket's measures, and the spacing of the blocks counts the raised bracket.
class EndingsOverChordNames : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        makeScore(1, 8, 2, 4);  // two blocks of four measures on each page
    }
    CKvMeas& meas(short i) { return *system().GetMeas(0, i); }
    // Sets the part of every measure from its place in the range; a range of one measure is a
    // single bracket. The number comes from the first character, so "1." gives 1, and the text is
    // stored on the first measure alone.
    void ending(short first, short last, const char* number) {
        for (short i = first; i <= last; ++i) {
            meas(i).m_byEndingNo = static_cast<std::uint8_t>(number[0] - '0');
            meas(i).m_byEndingPart = first == last ? EndingPart::Single
                                     : i == first  ? EndingPart::First
                                     : i == last   ? EndingPart::Last
                                                   : EndingPart::Middle;
        }
        std::strcpy(meas(first).m_szEndingText, number);
    }
    // A chord name `above` logical units over the staff's top line (its baseline), x into its measure: typed
    // where a name is given, else a chord symbol as a recognised page makes.
    void chordName(short i, const char* name, short x, int above) {
        if (!*name) {
            auto* symbol = new CChordSymbol;
            symbol->m_nVoice = 1;
            symbol->m_nX = x;
            symbol->m_nY = static_cast<short>(-4 * kSpace - above);
            meas(i).AddMsg(symbol, 1);
            return;
        }
        CKvMsg& chord = *render_test::addSymbol(meas(i), MsgKind::ChordNameText, 1, x, 0);
        ASSERT_EQ(chord.TextToKvMsg(name), 1);
        chord.m_nY = static_cast<short>(-4 * kSpace - above);
        chord.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
    }
    void open() {
        dc_ = recorder(96, DT_RASDISPLAY);
        ASSERT_EQ(view().KvOpen(dc_.get(), doc_.get(), 0, 0), 1);
        ASSERT_EQ(doc_->m_nLineSpace, kSpace);
        log_->clear();
        view().KvSetOrgXY(0, 200);
    }
    struct Box {
        std::string text;
        CRect rect;
    };
    // The text drawn outside the music font, with the boxes of their cells.
    std::vector<Box> drawnTexts() const {
        std::vector<Box> out;
        for (const RecordedCall& c : *log_) {
            if (c.kind != RecordedCall::Kind::Text || c.text.font.logFont.faceName() == "TessarinC") continue;
            const int top = c.text.origin.y - c.text.ascent;
            out.push_back({platform::utf16ToUtf8(c.text.text),
                           CRect(c.text.origin.x, top, c.text.origin.x + c.text.extent.cx, top + c.text.extent.cy)});
        }
        return out;
    }
    // The ending font's height, 10 points at 96 dots per inch on the recording device: 13 pixels, 10 of
    // them over the baseline.
    static constexpr int kSpace = 4;  // a 12-point score at 96 dots per inch
    static constexpr int kNumberFont = 13;
    // The height is stored in quarters of a staff space. One space of clearance plus the font is 4
    // + 13 = 17 pixels, and 17 * 4 / 4 = 17 quarters. The two figures agree just because a space
    // is 4 pixels here.
    static constexpr int kHeightWithoutChords = (kSpace + kNumberFont) * 4 / kSpace;
    std::unique_ptr<CDC> dc_;
};

TEST_F(EndingsOverChordNames, TheBracketClearsTheChordNamesOfItsMeasures) {
    struct Case {
        const char* what;
        // Per measure: a chord name ("" a chord symbol, null none) and how high over the staff it stands.
        std::vector<std::pair<const char*, int>> names;
        bool raised;
    };
    // Measures 0 and 1 carry the ending "1." (a bracket over two measures), measure 2 the ending "2.".
    const Case cases[] = {
        {"no chord names", {}, false},
        {"names under the staff", {{"C", -9 * kSpace}, {"G", -9 * kSpace}}, false},
        {"names a space over the staff", {{"C6", kSpace}, {"D7", kSpace}, {"G", kSpace}}, true},
        {"a stacked name in the bracket's last measure", {{nullptr, 0}, {"C7(9,13)", kSpace}, {nullptr, 0}}, true},
        {"a name under the second bracket only", {{nullptr, 0}, {nullptr, 0}, {"Dm", kSpace}}, true},
        {"chord symbols a space over the staff", {{"", kSpace}, {"", kSpace}, {"", kSpace}}, true},
        {"names three spaces over the staff", {{"Am7", 3 * kSpace}, {nullptr, 0}, {"E", 2 * kSpace}}, true},
    };
    for (const Case& c : cases) {
        // Every case needs a new score, since the endings and chord names of the one before would
        // stay. The fixture is therefore set up and torn down inside the loop, besides the
        // framework's own calls around the test.
        SetUp();
        ending(0, 1, "1.");
        ending(2, 2, "2.");
        for (std::size_t i = 0; i < c.names.size(); ++i)
            if (c.names[i].first) chordName(static_cast<short>(i), c.names[i].first, 10, c.names[i].second);
        open();
        view().KvDrawBlock(block(0, 0), 0);
        std::vector<Box> numbers;
        std::vector<Box> names;
        for (const Box& b : drawnTexts()) (b.text == "1." || b.text == "2." ? numbers : names).push_back(b);
        ASSERT_EQ(numbers.size(), 2u) << c.what;
        // Each bracket runs from its hook, a little left of its number, to the next bracket's hook.
        const int hookOf2 = numbers[1].rect.left - kSpace;
        const int staffTop = 200 - 4 * kSpace;
        for (const Box& name : names) {
            // A chord name belongs to the bracket it stands under, decided by its left edge
            // against the second hook. A name made of several texts is checked piece by piece.
            const bool second = name.rect.left >= hookOf2;
            const Box& number = numbers[second ? 1 : 0];
            // Turns the stored quarter spaces into pixels over the top line at 200 - 16 = 184. A
            // height of 17 puts the line at 167, and a name's top must be a larger y than that.
            const int lineY = staffTop - meas(second ? 2 : 0).m_byReserved4 * kSpace / 4;
            EXPECT_LE(number.rect.bottom, name.rect.top) << c.what << ": " << number.text << " over " << name.text;
            EXPECT_LT(lineY, name.rect.top) << c.what << ": the line of " << number.text << " over " << name.text;
        }
        // Chord names that are absent or under the staff must leave the height at what the font
        // needs, 17. For the raised cases the clearance checks above decide.
        if (!c.raised) {
            EXPECT_EQ(meas(0).m_byReserved4, kHeightWithoutChords) << c.what;
            EXPECT_EQ(meas(2).m_byReserved4, kHeightWithoutChords) << c.what;
        }
        view().KvClose();
        TearDown();
    }
}

TEST_F(EndingsOverChordNames, TheSpacingCountsTheRaisedBracket) {
    ending(4, 5, "1.");
    chordName(4, "C6", 10, 2 * kSpace);
    chordName(5, "D7", 10, 2 * kSpace);
    open();
    view().KvDrawBlock(block(0, 1), 0);
    const CKvBlock& upper = block(0, 0);
    const CKvBlock& lower = block(0, 1);
    // The bracket's height is read after drawing, because the layout stores it then. It must be
    // more than the 17 pixels of an ending without chord names, or the spacing check would prove
    // nothing about raising.
    const int bracket = meas(4).m_byReserved4 * kSpace / 4;
    EXPECT_GT(bracket, kHeightWithoutChords * kSpace / 4);
    // The distance runs from the last row of the upper block to the top of the lower one, and has
    // to hold the raised bracket and one staff space more.
    EXPECT_GE(lower.m_rcBlock.top - (upper.m_rcBlock.top + upper.lastRowY()), bracket + kSpace);
    view().KvClose();
}

}  // namespace

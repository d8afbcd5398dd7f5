// Texts, lyrics, staff names, dynamics and metronome marks drawn through their classes on the recording
// device with fixed metrics: a font of height e advances (e + 1) / 2 per character, ascent 4e / 5.
#include <gtest/gtest.h>

#include "engine/model/engine_context.h"
#include "engine/model/font_datas.h"
#include "engine/model/glyph_tables.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_msg_classes.h"
#include "engine/model/text_item_stream.h"
#include "engine/model/text_records.h"
#include "engine/render/tests/render_fixture.h"

namespace {

using namespace render_test;
using platform::gdi::RecordedCall;

// Packs text into one run item: the tag, the payload length in two bytes, low byte first, then the
// UTF-16 units, also low byte first. For "abc" the payload is 6 bytes plus the trailer.
std::vector<std::uint8_t> runOf(std::u16string_view text, bool trailer) {
    std::vector<std::uint8_t> run;
    for (char16_t c : text) {
        run.push_back(static_cast<std::uint8_t>(c & 0xFF));
        run.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    // Appended before the length is written, so the length covers the trailer too. A run that
    // lacks it is read as code-page text instead of UTF-16.
    if (trailer) run.insert(run.end(), quorbel::kRunTrailerBytes, 0);
    std::vector<std::uint8_t> item;
    item.reserve(3 + run.size());
    item.push_back(quorbel::kTextTagRun);
    item.push_back(static_cast<std::uint8_t>(run.size() & 0xFF));
    item.push_back(static_cast<std::uint8_t>(run.size() >> 8));
    for (std::uint8_t b : run) item.push_back(b);
    return item;
}

class TextDrawing : public RenderFixture {
protected:
    void SetUp() override {
        // The base goes first, because the document and the recorder used below come from it.
        RenderFixture::SetUp();
        // The engine context is shared by the whole process. Resetting it here and in TearDown
        // keeps a clock injected by one test out of the next.
        quorbel::resetEngineContext();
        dc_ = recorder();
        // The alignment that each drawing call must leave behind; expectStateKept compares against
        // it.
        dc_->SetTextAlign(TA_BASELINE);
        font_ = doc_->m_FontDatas.GetFontNumber("Liberation Sans");
    }
    void TearDown() override {
        quorbel::resetEngineContext();
        RenderFixture::TearDown();
    }

    // Font, style, size 12 (16 device units: ascent 12, descent 4, 8 per character), colour.
    std::vector<std::uint8_t> header(std::uint16_t align, std::int16_t size = 12) const {
        // Each item is a tag followed by its value, low byte first. Tag 1 carries the alignment:
        // 0xFFFE is left, 0xFFFF right and 1 centred. The colour bytes 11 22 33 read back as
        // 0x332211. Font number and size fill only their low byte, so both must stay below 256.
        return {1, static_cast<std::uint8_t>(align & 0xFF), static_cast<std::uint8_t>(align >> 8),
                2, static_cast<std::uint8_t>(font_), 0, 3, 0, 4, static_cast<std::uint8_t>(size), 0,
                5, 0x11, 0x22, 0x33, 0};
    }
    // Returns the text calls in drawing order. The pointers lead into the log and are stale once
    // it is cleared, so collect them again after each draw.
    std::vector<const platform::gdi::TextRun*> texts() const {
        std::vector<const platform::gdi::TextRun*> out;
        for (const RecordedCall& call : *log_)
            if (call.kind == RecordedCall::Kind::Text) out.push_back(&call.text);
        return out;
    }
    void expectStateKept(UINT align, COLORREF colour) const {
        EXPECT_EQ(dc_->GetTextAlign(), align);
        EXPECT_EQ(dc_->GetTextColor(), colour);
    }

    std::unique_ptr<CDC> dc_;
    short font_ = 0;
};

TEST_F(TextDrawing, RichTextLinesAlignFrameAndMeasure) {
    const CRect box(100, 100, 300, 200);  // margins 7 at 96 dpi: text box 107..293
    struct Case {
        const char* name;
        std::vector<std::uint8_t> items;
        std::uint16_t style;
        std::vector<POINT> origins;  // baseline points of the drawn runs
        CSize size;
    };
    // Takes the first part by value and appends to that copy, so calls can be nested to chain
    // items.
    auto cat = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Worked figures: "abc" is 3 * 8 = 24 wide, so right aligned it starts at 269 with its
    // baseline at 119. A second line lies 16 lower, at 135. Size 13 points is 17 pixels, which
    // gives 9 per character and an ascent of 13.
    const Case cases[] = {
        // The size is measured from the grown box: (greatest line end - 100, last line bottom - 100).
        {"right aligned", cat(header(0xFFFF), runOf(u"abc", true)), 0, {{293 - 24, 107 + 12}}, {293 - 100, 107 + 16 - 100}},
        {"two lines by carriage return", cat(cat(header(0xFFFE), runOf(u"ab\r", true)), runOf(u"cd", true)), 0,
         {{107, 119}, {107, 119 + 4 + 12}}, {107 + 16 - 100, 107 + 32 - 100}},
        {"line breaks do not add empty lines",
         cat(cat(cat(header(1), runOf(u"ab", true)), {10, 10}), runOf(u"cd", true)), 0,
         {{(107 + 293 - 16) >> 1, 119}, {(107 + 293 - 16) >> 1, 119 + 16}}, {((107 + 293 - 16) >> 1) + 16 - 100, 39}},
        {"size 0 counts as 13 points", cat(header(0xFFFE, 0), runOf(u"a", true)), 0, {{107, 107 + 13}}, {107 + 9 - 100, 107 + 17 - 100}},
    };
    for (const Case& c : cases) {
        // The number of runs is compared with the expected origins, so calls left over from the
        // previous case would fail this one.
        log_->clear();
        CKvTextMsg text;
        text.m_nKind = MsgKind::MultiLineText;
        text.m_wStyle = c.style;
        text.SetHead(static_cast<short>(c.items.size()), c.items.data());
        CRect rect = box;
        const CSize size = text.DrawMsg(dc_.get(), &rect, &doc_->m_CtrlTool, &doc_->m_FontDatas, 100, 1, 0, 0);
        // With style 0 the caller's rectangle comes back as it was; only the outside frame in the
        // next test makes it grow.
        EXPECT_EQ(rect, box) << c.name;
        const auto runs = texts();
        ASSERT_EQ(runs.size(), c.origins.size()) << c.name;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i]->origin.x, c.origins[i].x) << c.name << " run " << i;
            EXPECT_EQ(runs[i]->origin.y, c.origins[i].y) << c.name << " run " << i;
            // The carriage return ends the line but must not reach the device as a character.
            EXPECT_EQ(runs[i]->text.find(u'\r'), std::u16string::npos) << c.name;
            EXPECT_EQ(runs[i]->color, 0x332211u) << c.name;
        }
        EXPECT_EQ(size, c.size) << c.name;
        expectStateKept(TA_BASELINE, 0);
    }
}

TEST_F(TextDrawing, HiddenFramedVerticalAndPlaceholderTexts) {
    auto items = header(0xFFFE);
    const auto run = runOf(u"abc", true);
    items.insert(items.end(), run.begin(), run.end());
    CKvTextMsg text;
    text.m_nKind = MsgKind::MultiLineText;
    text.SetHead(static_cast<short>(items.size()), items.data());
    CRect rect(100, 100, 300, 200);
    // A nonzero m_wValue hides the text: nothing is drawn and the size is empty. It has to go back
    // to 0 before the cases below can draw.
    text.m_wValue = 1;
    EXPECT_EQ(text.DrawMsg(dc_.get(), &rect, nullptr, &doc_->m_FontDatas, 100, 1, 0, 0), CSize(0, 0));
    EXPECT_TRUE(log_->empty());
    text.m_wValue = 0;

    // Frame outside: half a margin outside the box, the text at the box's corner, one margin more each way.
    text.m_wStyle = 0x0101;
    const CSize outside = text.DrawMsg(dc_.get(), &rect, nullptr, &doc_->m_FontDatas, 100, 1, 0, 0);
    // A margin is 7 pixels, so 100..300 becomes 93..307 and the returned size is counted from 93:
    // 100 + 24 - 93 = 31 wide and 23 high.
    EXPECT_EQ(rect, CRect(93, 93, 307, 207));
    EXPECT_EQ(texts().at(0)->origin.x, 100);
    EXPECT_EQ(outside, CSize(100 + 24 - 93, 100 + 16 - 93));
    bool frame = false;
    for (const std::string& line : lines()) frame = frame || line.find("97,97") != std::string::npos;
    EXPECT_TRUE(frame) << "frame at (100 - 3, 100 - 3)";

    // Vertical writing: from the right edge leftwards, running down from the top.
    log_->clear();
    text.m_wStyle = 0;
    text.m_dwLinkID = 1;
    // Set anew, because the outside frame has enlarged the rectangle.
    rect = CRect(100, 100, 300, 200);
    const CSize vertical = text.DrawMsg(dc_.get(), &rect, nullptr, &doc_->m_FontDatas, 100, 1, 0, 0);
    ASSERT_EQ(texts().size(), 1u);
    // Escapement counts tenths of a degree anticlockwise, so 2700 makes the text run straight
    // down.
    EXPECT_EQ(texts()[0]->escapement, 2700);
    EXPECT_EQ(texts()[0]->origin.y, 107);
    // The line height of 12 + 4 now goes into the width and the 24 of the text into the height: 23
    // by 31, the horizontal extents exchanged.
    EXPECT_EQ(vertical, CSize(300 - (293 - 12 - 4), 107 + 24 - 100));

    // A run without trailer: measured and drawn as code-page text after the placeholders.
    log_->clear();
    text.m_dwLinkID = 0;
    items = header(0xFFFE);
    // A run item written by hand: tag 6, length 2, then the two single bytes "#P". With no trailer
    // they are not taken as one UTF-16 unit. The page number 12 passed to DrawMsg takes their
    // place.
    for (int b : {6, 2, 0, int{'#'}, int{'P'}}) items.push_back(static_cast<std::uint8_t>(b));
    text.SetHead(static_cast<short>(items.size()), items.data());
    rect = CRect(100, 100, 300, 200);
    text.DrawMsg(dc_.get(), &rect, nullptr, &doc_->m_FontDatas, 100, 12, 0, 0);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(texts()[0]->text, u"12");
}

TEST_F(TextDrawing, PlaceholdersUseTheInjectedLocalClock) {
    quorbel::engineContext().localTime = [] {
        std::tm t{};
        // std::tm counts years from 1900 and months from zero, so month 2 below comes out as 3.
        t.tm_year = 2024 - 1900;
        t.tm_mon = 2;
        t.tm_mday = 9;
        t.tm_hour = 7;
        t.tm_min = 5;
        return t;
    };
    std::string s = "#P/#p #T #t #D";
    CKvTextMsg::AnalizeText(s, 3);
    // Numbers are not padded: five past seven is 7:5. Both spellings of the page mark give 3 and
    // both of the time mark give the same time.
    EXPECT_EQ(s, "3/3 7:5 7:5 2024/3/9");
}

TEST_F(TextDrawing, LyricIsCentredEvenAndColouredByVoiceAndSelection) {
    quorbel::LyricRecord record;
    record.font = static_cast<std::uint16_t>(font_);
    record.size = 13;  // 17 units: 9 per character, 27 for three
    record.colour = 0x0000FF;
    record.text = u"さくら";
    const auto head = quorbel::writeLyricRecord(record);
    CKvMsg note;
    note.m_nKind = MsgKind::Note;
    // The voice is set on the parent note and not on the lyric, so the lyric has to look it up
    // through m_pParent.
    note.m_nVoice = 2;
    CKvLyricMsg lyric;
    lyric.m_nKind = MsgKind::Text;
    lyric.m_pParent = &note;
    lyric.SetHead(static_cast<short>(head.size()), head.data());
    CRect anchor(50, 60, 50, 60);
    struct Case {
        std::uint16_t currentVoice;
        std::uint32_t selected;
        COLORREF colour;
    };
    CKvCtrlTool& tool = doc_->m_CtrlTool;
    // The note is in voice 2. With current voice 0 or 2 the lyric keeps its own colour, with voice
    // 1 it takes voiceColors_[0], and selection wins over that.
    for (const Case c : {Case{0, 0, 0x0000FF}, Case{1, 0, tool.voiceColors_[0]}, Case{2, 0, 0x0000FF},
                         Case{1, 1, CKvCtrlTool::m_clrSelected}}) {
        log_->clear();
        tool.currentVoice_ = c.currentVoice;
        lyric.m_bSelected = c.selected;
        const CSize size = lyric.DrawMsg(dc_.get(), &anchor, &tool, &doc_->m_FontDatas, 100, 0);
        // The odd width 27 is cut to 26, so that equal halves of 13 lie on both sides of the
        // anchor.
        EXPECT_EQ(size, CSize(26, 17));
        ASSERT_EQ(texts().size(), 1u);
        EXPECT_EQ(texts()[0]->text, u"さくら");
        EXPECT_EQ(texts()[0]->color, c.colour) << c.currentVoice << " " << c.selected;
        // The control point is relative to the anchor: -13..13 across, and down from the anchor by
        // the text height of 17.
        EXPECT_EQ(static_cast<CRect>(*lyric.m_arrCtrlPoint[0]), CRect(-13, 0, 13, 17));
        // The field holds the offset as 16 unsigned bits; the cast brings back the negative value.
        EXPECT_EQ(static_cast<std::int16_t>(lyric.m_wLayoutD), -13);
        EXPECT_EQ(lyric.m_nX2, 50);
        expectStateKept(TA_BASELINE, 0);
    }
    // A lyric without a head has nothing to draw and reports an empty size.
    CKvLyricMsg empty;
    EXPECT_EQ(empty.DrawMsg(dc_.get(), &anchor, &tool, &doc_->m_FontDatas, 100, 0), CSize(0, 0));
}

TEST_F(TextDrawing, StaffNameEndsAtTheAnchorAndIsCentred) {
    CKvStaffNameMsg name;
    name.m_nKind = MsgKind::StaffName;
    // A leading 2, then two names, each preceded by its length: "Vla" and "x". The first one is
    // displayed.
    const std::vector<std::uint8_t> record = {2, 3, 'V', 'l', 'a', 1, 'x'};
    name.SetHead(static_cast<short>(record.size()), record.data());
    EXPECT_EQ(name.displayName(), "Vla");
    CKvCtrlTool& tool = doc_->m_CtrlTool;
    // This lfHeight holds points and not device units, so the drawing code has to convert it for
    // the resolution.
    tool.fonts_[CKvCtrlTool::F3].lfHeight = 12;  // points: 16 units, 8 per character
    tool.values14_[4] = 0x00AA00;
    CRect anchor(200, 100, 200, 100);
    const CSize size = name.DrawMsg(dc_.get(), &anchor, &tool, &doc_->m_FontDatas, 100, 1);
    EXPECT_EQ(size, CSize(24, 16));
    ASSERT_EQ(texts().size(), 1u);
    // The 24 pixels of text end at x 200. Half the height of 16 is taken off for centring, which
    // puts the top at 92 and the baseline at 104.
    EXPECT_EQ(CPoint(texts()[0]->origin), CPoint(200 - 24, 100 - 8 + 12));  // top-aligned: baseline 12 lower
    EXPECT_EQ(texts()[0]->color, 0x00AA00u);
    expectStateKept(TA_BASELINE, 0);
}

TEST_F(TextDrawing, DynamicGlyphsUseTheMusicFontAddressing) {
    // The glyph does not follow from the type by a fixed offset: 9 gives 249, but 16 gives 248.
    // Only 250 of these three is moved up by 256, to 506.
    for (const auto& [type, glyph] : {std::pair{9, char16_t{249}}, std::pair{10, char16_t{250 + 256}},
                                      std::pair{16, char16_t{248}}}) {
        log_->clear();
        CKvDynamicMsg dynamic;
        dynamic.m_wType = static_cast<std::uint16_t>(type);
        dynamic.m_clrColor = 0x123456;
        dynamic.DrawMsg(dc_.get(), 30, 40);
        ASSERT_EQ(texts().size(), 1u) << type;
        EXPECT_EQ(texts()[0]->text, std::u16string(1, glyph)) << type;
        EXPECT_EQ(texts()[0]->color, 0x123456u);
        // Drawing also stores the position in the layout fields, so they are valid only after
        // DrawMsg.
        EXPECT_EQ(dynamic.m_wLayoutD, 30);
        EXPECT_EQ(dynamic.m_wLayoutA, 40);
        expectStateKept(TA_BASELINE, 0);
    }
}

TEST_F(TextDrawing, MetronomeMarksOfBothVersions) {
    CKvCtrlTool& tool = doc_->m_CtrlTool;
    tool.fonts_[CKvCtrlTool::F6].lfHeight = 12;
    // Counts the runs that consist of exactly this one music glyph, so a dot inside a longer text
    // does not count.
    const auto glyphCount = [&](std::uint8_t code) {
        int n = 0;
        for (const auto* t : texts()) n += t->text == std::u16string(1, musicGlyphChar(code));
        return n;
    };
    CRect anchor(100, 100, 100, 100);
    {
        CKvMetronomMsg mark;  // version 0 without a note part draws nothing
        mark.m_wStyle = 9;
        EXPECT_EQ(mark.DrawMsg(dc_.get(), &anchor, &tool, &doc_->m_FontDatas, 100, 0, 0), CSize(0, 0));
        EXPECT_TRUE(texts().empty());
    }
    for (const std::uint16_t version : {0, 1}) {
        log_->clear();
        CKvMetronomMsg mark;
        mark.m_wFlags = version;
        mark.m_wStyle = 3;
        mark.m_byAccidental = 2;  // version 0 draws both dots, version 1 one
        // With 0xFFFF there is no second note; the number in m_dwLinkID, here 120, is drawn
        // instead.
        mark.m_wType = 0xFFFF;
        mark.m_dwLinkID = 120;
        // Selected on purpose: the last argument of DrawMsg asks for plain drawing, and that must
        // win over the selection colour.
        mark.m_bSelected = 1;
        mark.m_clrColor = 0x0000AA;
        mark.DrawMsg(dc_.get(), &anchor, &tool, &doc_->m_FontDatas, 100, 0, 1);
        EXPECT_EQ(glyphCount(codeDot), version == 0 ? 2 : 1);
        bool number = false;
        for (const auto* t : texts()) {
            number = number || t->text == u"120";
            EXPECT_EQ(t->color, 0x0000AAu) << "plain draws in the mark's colour";
        }
        EXPECT_TRUE(number);
        expectStateKept(TA_BASELINE, 0);
    }
    {
        // Version 0's offsets are tenths of a point like its music size: the equals sign's strokes of a
        // 12-point mark stand 3 points (4 pixels at 96 dpi) apart, the control point 9 points high.
        log_->clear();
        CKvMetronomMsg mark;
        mark.m_wStyle = 3;
        mark.m_wType = 3;
        mark.DrawMsg(dc_.get(), &anchor, &tool, &doc_->m_FontDatas, 100, 0, 0);
        std::vector<int> strokes;
        for (const auto* t : texts())
            if (t->text == std::u16string(1, musicGlyphChar(codeMinus))) strokes.push_back(t->origin.y);
        ASSERT_EQ(strokes.size(), 2u);
        // The equals sign is two minus glyphs. Y grows downwards, so a positive difference means
        // that the lower stroke is drawn first.
        EXPECT_EQ(strokes[0] - strokes[1], 4);
        // 9 points at 96 dpi are 12 pixels, negative because the control point reaches up from the
        // anchor.
        EXPECT_EQ(mark.m_arrCtrlPoint[0]->top, -12);
    }
    // Version 1 at zoom 200 with a 9-point head: texts at 18 points, the music font at 24.
    log_->clear();
    CKvMetronomMsg words;
    words.m_wFlags = 1;
    words.m_wStyle = 3;
    words.m_wType = 0xFFFF;
    words.m_dwLinkID = 96;
    // Ten bytes come before the words, with the text size of 9 in the third. The words follow as
    // single bytes.
    std::vector<std::uint8_t> head = {static_cast<std::uint8_t>(font_), 0, 9, 0, 0, static_cast<std::uint8_t>(font_), 0, 0, 0, 0};
    for (char c : std::string("Allegro")) head.push_back(static_cast<std::uint8_t>(c));
    words.SetHead(static_cast<short>(head.size()), head.data());
    words.DrawMsg(dc_.get(), &anchor, &tool, &doc_->m_FontDatas, 200, 0, 0);
    // Starts at 0, so a text that was not drawn at all fails the height checks below.
    int textHeight = 0;
    int musicHeight = 0;
    for (const auto* t : texts()) {
        if (t->text == u"Allegro" || t->text == u"96") textHeight = t->font.logFont.lfHeight;
        if (t->text == std::u16string(1, musicGlyphChar(tableAt(codeNote, 3)))) musicHeight = t->font.logFont.lfHeight;
    }
    // Zoom 200 doubles the 9 points to 18, and 18 * 96 / 72 is 24 pixels. The music font's 24
    // points become 32 in the same way.
    EXPECT_EQ(textHeight, -24);   // 18 points at 96 dpi
    EXPECT_EQ(musicHeight, -32);  // 24 points
    // DrawMsg writes this field: 1 when the head holds words, 0 for the short head below.
    EXPECT_EQ(words.m_wValue, 1);
    // Words and note part have separate control points here, whereas without words the note part
    // moves to index 0.
    ASSERT_GE(words.m_arrCtrlPoint.size(), 2u);
    // A 5-byte head: no words, the note part at the anchor in control point 0.
    CKvMetronomMsg plain;
    plain.m_wFlags = 1;
    plain.m_wStyle = 3;
    plain.m_wType = 3;
    const std::vector<std::uint8_t> five = {1, 0, 9, 0, 0};
    plain.SetHead(5, five.data());
    log_->clear();
    const CSize size = plain.DrawMsg(dc_.get(), &anchor, &tool, &doc_->m_FontDatas, 100, 0, 0);
    EXPECT_EQ(plain.m_wValue, 0);
    EXPECT_EQ(texts().at(0)->origin.x, 100);
    // The note part is all there is, so the returned width is just that of its control point.
    EXPECT_EQ(size.cx, plain.m_arrCtrlPoint[0]->Width());
}

}  // namespace

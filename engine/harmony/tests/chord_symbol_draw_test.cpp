// Chord-symbol drawing on the recording device. Fixed metrics: a font of e pixels (e = size x 96 / 720,
// rounded) is e high and every character advances (e + 1) / 2.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/tests/stream_fixture.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/tests/rtm_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/core/rounding.h"
#include "platform/gdi/recording_device.h"

namespace {

// MulDiv rounds to the nearest pixel: size 80 is 10.67 and becomes 11, size 100 is 13.33 and
// becomes 13. Plain integer division would give 10 for size 80 and shift the expected places.
int px(int tenths) { return MulDiv(tenths, 96, 720); }
// The half is dropped here: 16 pixels advance 17 / 2 = 8, and 13 pixels advance 7.
int advance(int tenths) { return (px(tenths) + 1) / 2; }

// Built-in sizes: root 120, accidental 140, suffix 100, raised accidental 100, digits 80, brackets 130.
const int hr = px(120);  // 16
const int wr = advance(120);
const int hb = px(100);  // 13
const int ws = advance(100);
// 140 is 19 pixels high, so an accidental advances 10, more than the 8 of a root letter.
const int wacc = advance(140);

// Each test draws on a fresh device that records its calls in log_, then compares the texts and
// rectangles with numbers worked out from the fixed metrics. Calls pile up in log_, so a test that
// compares a second drawing clears it first.
class ChordDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        quorbel::resetEngineContext();
        log_ = std::make_shared<platform::gdi::CallLog>();
        dc_ = platform::gdi::makeRecordingDC(fonts_, log_);
    }
    void TearDown() override {
        // This switch is static and the rhythm test leaves it at 0. Without this line a later test
        // would draw with the rhythm switched off.
        CKvCtrlTool::m_bShowRhythm = 1;
        quorbel::resetEngineContext();
    }

    // Each text drawn: "170@x,y" for a music glyph, "'Am'@x,y" for text.
    std::vector<std::string> drawn() const {
        std::vector<std::string> out;
        for (const auto& call : *log_) {
            if (call.kind != platform::gdi::RecordedCall::Kind::Text) continue;
            const std::u16string& t = call.text.text;
            std::string what;
            // A single character above 0xFF is shown as its code less 0x100, so the flat sign
            // reads 170 and the sharp sign 169. Other runs are narrowed to char, which suits the
            // ASCII names used here.
            if (t.size() == 1 && t[0] > 0xFF)
                what = std::to_string(t[0] - 0x100);
            else
                what = "'" + std::string(t.begin(), t.end()) + "'";
            out.push_back(what + "@" + std::to_string(call.text.origin.x) + "," + std::to_string(call.text.origin.y));
        }
        return out;
    }
    // The font height of the text run drawn n-th.
    int heightOf(std::size_t n) const {
        // i counts text calls alone, because the right side of && is skipped for other kinds.
        // lfHeight is negative when it gives a character height, hence the minus. If fewer than n
        // + 1 texts were drawn the result is 0, which matches no expected height.
        std::size_t i = 0;
        for (const auto& call : *log_)
            if (call.kind == platform::gdi::RecordedCall::Kind::Text && i++ == n) return -call.text.font.logFont.lfHeight;
        return 0;
    }

    // Members are destroyed in reverse order, so dc_ goes before the log and the font engine it
    // was made from. Keep this order.
    platform::gdi::FixedFontEngine fonts_{{"Liberation Serif", "Liberation Sans", "TessarinC"}};
    std::shared_ptr<platform::gdi::CallLog> log_;
    std::unique_ptr<CDC> dc_;
};

// Bass 0 means no bass, and a bass number is one above the root number of the same note: F# is
// root 8 but bass 9, Bb is root 15 but bass 16.
std::unique_ptr<CChordSymbol> named(std::int16_t root, std::int16_t bass, const char* suffix) {
    return rtm_fixture::chord(rtm_fixture::ChordSpec{root, bass, "", suffix});
}
rtm_fixture::ChordSpec spec(std::int16_t root, std::int16_t bass, const char* suffix) {
    return {root, bass, "", suffix};
}

TEST_F(ChordDrawing, NameParts) {
    constexpr int x = 0;
    constexpr int y = 100;
    struct Case {
        const char* name;
        rtm_fixture::ChordSpec chord;
        std::vector<std::string> texts;
        CRect rect;
    };
    const int a = wr;                  // after a root without accidental
    const int aFlat = wr + wacc;       // after Bb, F#
    // With hb = 13 this is 100 + 2 + 3 - 13 = 92.
    const int raisedY = y + hb / 5 + hb / 4 - hb;
    // '~' starts the raised part, which returns to the x where the suffix began: in "m~7" both m
    // and 7 stand at 8. With root 15 and bass 9 the places are 0, 8, 18 and 34: B advances 8, the
    // flat 10, "/F" twice 8, and the closing sharp ends at 44.
    const std::vector<Case> cases = {
        {"bare root", spec(0, 0, ""), {"'C'@0,100"}, CRect(0, -hr, wr, hr / 4 + hb / 5)},
        {"Bb root, F# bass", spec(15, 9, ""),
         {"'B'@0,100", "170@8,92", "'/F'@18,100", "169@" + std::to_string(aFlat + 2 * wr) + ",92"},
         CRect(0, -hr, aFlat + 2 * wr + wacc, hr / 4 + hb / 5)},
        {"F# root, Bb bass", spec(8, 16, ""),
         {"'F'@0,100", "169@8,92", "'/B'@18,100", "170@34,92"}, CRect(0, -hr, 44, hr / 4 + hb / 5)},
        // The base line's digits drop by hb / 5 halved, a 7 by hb / 5.
        {"digits on the base line", spec(0, 0, "m79"),
         {"'C'@0,100", "'m'@8,100", "'7'@15,102", "'9'@22,101"}, CRect(0, -hr, a + 3 * ws, hr / 4 + hb / 5)},
        {"raised b is the flat glyph", spec(0, 0, "~b"),
         {"'C'@0,100", "170@8," + std::to_string(raisedY)}, CRect(0, -hr, a + ws, hr / 4 + hb / 5)},
        {"raised text", spec(0, 0, "m~7"),
         {"'C'@0,100", "'m'@8,100", "'7'@8," + std::to_string(raisedY)},
         CRect(0, hb / 4 + hb / 5 - hb - hb, a + ws, hr / 4 + hb / 5)},
        {"C/Bb", spec(0, 16, ""), {"'C'@0,100", "'/B'@8,100", "170@24,92"}, CRect(0, -hr, 34, hr / 4 + hb / 5)},
    };
    for (const Case& c : cases) {
        log_->clear();
        const auto chord = rtm_fixture::chord(c.chord);
        // The rectangle is measured from the drawing point, so its top is -16 although the text is
        // drawn at y = 100.
        EXPECT_EQ(chord->DrawFrame(dc_.get(), nullptr, 100, x, y), c.rect) << c.name;
        EXPECT_EQ(drawn(), c.texts) << c.name;
    }
}

TEST_F(ChordDrawing, TensionsStackBetweenBrackets) {
    // One tension: brackets of 130, bold, not shifted.
    named(0, 0, "7~(9)")->DrawFrame(dc_.get(), nullptr, 100, 0, 100);
    // yr is 105, so the raised row is at 105 - 13 = 92. The bracket advances 9, which puts the 9
    // at 17, and the digit advances 6, which puts the closing bracket at 23.
    const int yr = 100 + hb / 5 + hb / 4;
    const int single = px(130);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"'C'@0,100", "'7'@8,102",
                                                 "'('@8," + std::to_string(yr - hb), "'9'@17," + std::to_string(yr - hb),
                                                 "')'@23," + std::to_string(yr - hb)}));
    EXPECT_EQ(heightOf(2), single);

    // Three tensions: one column, each 8/10 of a digit height above the last, brackets three times the
    // size, shifted up by hb / 5.
    log_->clear();
    const CRect rect = named(0, 0, "7~(b9,#11,13)")->DrawFrame(dc_.get(), nullptr, 100, 0, 100);
    // 390 is three times 130: 52 pixels high, advancing 26. The tension column therefore starts at
    // 8 + 26 = 34.
    const int wo = advance(390);
    const int shift = hb / 5;
    const int digit = px(80);
    // 11 * 8 / 10 = 8, so the rows stand at 92, 84 and 76, with the first tension lowest.
    const int step = digit * 8 / 10;
    const int column = wr + wo;
    const int wt = advance(100);
    const int ht = px(100);
    // Room for an accidental (7) and two digits (6 each) makes 19. The 13 has no accidental but
    // still starts at 41, so the digits line up.
    const int wm = wt + 2 * advance(80);
    const std::vector<std::string> expected = {
        "'C'@0,100",
        "'7'@8,102",
        "'('@8," + std::to_string(yr - hb - shift),
        "170@" + std::to_string(column) + "," + std::to_string(yr - hb - ht / 8),
        "'9'@" + std::to_string(column + wt) + "," + std::to_string(yr - hb),
        "169@" + std::to_string(column) + "," + std::to_string(yr - hb - step - ht / 8),
        "'11'@" + std::to_string(column + wt) + "," + std::to_string(yr - hb - step),
        "'13'@" + std::to_string(column + wt) + "," + std::to_string(yr - hb - 2 * step),
        "')'@" + std::to_string(column + wm) + "," + std::to_string(yr - hb - shift),
    };
    EXPECT_EQ(drawn(), expected);
    EXPECT_EQ(heightOf(2), px(3 * 130));
    // The top is 3 + 2 - 13 - 24 = -32 and the right edge 8 + 26 + 19 + 26 = 79.
    EXPECT_EQ(rect, CRect(0, hb / 4 + hb / 5 - hb - 3 * step, wr + wo + wm + wo, hr / 4 + hb / 5));
}

TEST_F(ChordDrawing, SizeThirtyTwoDoublesEverything) {
    const auto big = named(15, 9, "m7~(b9)");
    big->m_wSize = 32;
    big->m_nY = -20;
    const CRect bigRect = big->Draw(dc_.get(), nullptr, 100, 5, 300, 1);
    const std::vector<std::string> bigTexts = drawn();
    log_->clear();
    const auto normal = named(15, 9, "m7~(b9)");
    normal->m_nY = -20;
    // The chord's own size and the zoom multiply: size 32 at 100 must match the default size at
    // 200, offsets included, which is why both chords get the same m_nY.
    EXPECT_EQ(normal->Draw(dc_.get(), nullptr, 200, 5, 300, 1), bigRect);
    EXPECT_EQ(drawn(), bigTexts);
    EXPECT_EQ(heightOf(0), px(240));
    EXPECT_EQ(big->m_nX2, 5);
    EXPECT_EQ(big->m_nY2, 300);
}

TEST_F(ChordDrawing, ChordFontSetsFacesAndSizes) {
    LOGFONTA font{};
    font.lfHeight = 14;
    font.lfWeight = 400;
    font.lfItalic = 1;
    font.setFaceName("Liberation Sans");
    const CRect rect = named(13, 0, "m")->DrawFrame(dc_.get(), &font, 100, 0, 50);
    const int h = px(140);
    // The suffix takes 8/10 of the chord font: 140 gives 112, which is 15 pixels against 19 for
    // the root.
    const int s = px(112);
    EXPECT_EQ(rect, CRect(0, -h, (h + 1) / 2 + (s + 1) / 2, h / 4 + s / 5));
    ASSERT_EQ(log_->size() >= 2, true);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"'A'@0,50", "'m'@10,50"}));
    EXPECT_EQ(heightOf(0), h);
    EXPECT_EQ(heightOf(1), s);
    int texts = 0;
    for (const auto& call : *log_) {
        if (call.kind != platform::gdi::RecordedCall::Kind::Text) continue;
        EXPECT_EQ(call.text.font.logFont.faceName(), "Liberation Sans");
        EXPECT_EQ(call.text.font.logFont.lfItalic, 1);
        EXPECT_LT(call.text.font.logFont.lfWeight, 700);
        ++texts;
    }
    EXPECT_EQ(texts, 2);
}

TEST_F(ChordDrawing, ControlPointsAndRhythmDisplay) {
    CKvDoc doc;
    stream_fixture::setGeometry(doc, 4, 2);
    doc.CreateDocument(1, 1, 1, 4, 4);
    CChordSymbol* chord = stream_fixture::addChordSymbol(*doc.mainSystem()->GetMeas(0, 0), 0, -40);
    chord->m_bShowFret = 1;
    chord->m_FretBoard.m_nX = 4;
    chord->m_FretBoard.m_nY = -50;
    chord->m_pRhythm = rtm_fixture::rhythm();
    chord->m_pRhythm->m_nX = 2;

    struct Case {
        const char* name;
        int global, own;
        bool shown;
    };
    for (const Case& c : {Case{"global switch", 1, 0, true}, Case{"document switch", 0, 1, true},
                          Case{"both off", 0, 0, false}}) {
        // Either switch is enough to show the rhythm; it disappears only when both are 0.
        CKvCtrlTool::m_bShowRhythm = c.global;
        doc.showRhythm_ = c.own;
        log_->clear();
        const CRect result = chord->Draw(dc_.get(), nullptr, 100, 0, 0, 1);
        ASSERT_GE(chord->m_arrCtrlPoint.size(), 3u) << c.name;
        // Point 0 holds the name, 1 the fret diagram and 2 the rhythm.
        const CRect name = *chord->m_arrCtrlPoint[0];
        EXPECT_EQ(name, CRect(0, -hr, wr, hr / 4 + hb / 5)) << c.name;
        EXPECT_FALSE(CRect(*chord->m_arrCtrlPoint[1]).IsRectEmpty()) << c.name;
        EXPECT_EQ(chord->m_arrCtrlPoint[1]->left, -3 + 4) << "moved by the diagram's x, " << c.name;
        const CRect rhythm = *chord->m_arrCtrlPoint[2];
        EXPECT_EQ(!rhythm.IsRectEmpty(), c.shown) << c.name;
        bool patternDrawn = false;
        for (const std::string& t : drawn()) patternDrawn = patternDrawn || t.rfind("'8 Beat'", 0) == 0;
        EXPECT_EQ(patternDrawn, c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(rhythm.left, 2);
            EXPECT_EQ(rhythm.top, 30);
        }
        CRect expected = name;
        // UnionRect ignores an empty rectangle, so a hidden rhythm adds nothing to the expected
        // result.
        for (int i = 0; i < 3; ++i) expected.UnionRect(expected, *chord->m_arrCtrlPoint[static_cast<std::size_t>(i)]);
        EXPECT_EQ(result, expected) << c.name;
    }

    // A hidden name leaves point 0 empty.
    chord->m_bShowName = 0;
    chord->Draw(dc_.get(), nullptr, 100, 0, 0, 1);
    EXPECT_TRUE(CRect(*chord->m_arrCtrlPoint[0]).IsRectEmpty());
}

TEST_F(ChordDrawing, PutsTheDeviceContextBack) {
    dc_->SetTextAlign(TA_TOP | TA_LEFT);
    dc_->SetTextColor(RGB(1, 2, 3));
    dc_->SetBkMode(OPAQUE);
    const auto made = named(15, 9, "7~(b9,#11,13)");
    CChordSymbol& chord = *made;
    chord.m_bShowFret = 1;
    chord.m_pRhythm = rtm_fixture::rhythm();
    chord.m_bSelected = 1;
    chord.m_FretBoard.m_bSelected = 1;
    chord.Draw(dc_.get(), nullptr, 100, 0, 0, 0);
    // These setters return the previous value, which is how the state is read. Each call also
    // overwrites it, so a value can be checked only once.
    EXPECT_EQ(dc_->SetTextAlign(0), static_cast<UINT>(TA_TOP | TA_LEFT));
    EXPECT_EQ(dc_->SetTextColor(0), RGB(1, 2, 3));
    EXPECT_EQ(dc_->SetBkMode(TRANSPARENT), OPAQUE);
    for (const auto& call : *log_)
        if (call.kind == platform::gdi::RecordedCall::Kind::Text) {
            EXPECT_EQ(call.text.color, CKvCtrlTool::m_clrSelected);
        }
}

}  // namespace

/*
 * Checks what a fret board draws and what it stores, without loading a real font. The drawing
 * tests send boards to a recording DC and turn its call log into short strings, so that glyph
 * numbers, positions and order compare exactly. Log and DC are shared by the cases of a test, so
 * the log has to be cleared before each drawing. The record tests write a board to bytes, read it
 * into a second board, and then shorten or alter the bytes to see that reading reports failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/harmony/fret_board.h"
#include "engine/harmony/tests/fret_shapes.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/memory_records.h"
#include "platform/core/byte_stream.h"
#include "platform/gdi/recording_device.h"

namespace {

using namespace fret_shapes;

// Fixed metrics: a glyph advances (|height| + 1) / 2 pixels, so at 24 pt and 96 dpi the grid glyph is 16
// pixels wide.
class FretDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = std::make_shared<platform::gdi::CallLog>();
        dc_ = platform::gdi::makeRecordingDC(fonts_, log_);
    }

    // Each text drawn: "151@x,y" for a music glyph, "w34@x,y" for a wide ukulele glyph, "'5fr.'@x,y" for text.
    std::vector<std::string> drawn() const {
        // Music glyphs sit at 0x100 plus their number, so code 0x197 comes out as 151. A single
        // character below 0x40 counts as a wide ukulele glyph; a label made of one digit would be
        // taken for one, but labels such as "5fr." are longer.
        std::vector<std::string> out;
        for (const auto& call : *log_) {
            if (call.kind != platform::gdi::RecordedCall::Kind::Text) continue;
            const std::u16string& t = call.text.text;
            std::string what;
            if (t.size() == 1 && t[0] > 0xFF)
                what = std::to_string(t[0] - 0x100);
            else if (t.size() == 1 && t[0] < 0x40)
                what = "w" + std::to_string(int(t[0]));
            else
                what = "'" + std::string(t.begin(), t.end()) + "'";
            out.push_back(what + "@" + std::to_string(call.text.origin.x) + "," + std::to_string(call.text.origin.y));
        }
        return out;
    }

    // Declared before dc_, so the engine is destroyed after the DC that was made from it.
    platform::gdi::FixedFontEngine fonts_{{"Liberation Serif", "TessarinC"}};
    std::shared_ptr<platform::gdi::CallLog> log_;
    std::unique_ptr<CDC> dc_;
};

// The expected texts are in drawing order: grid, label, barres, string marks. A string shows 153
// when not played, 154 when open and 155 when fretted; on the guitar the last sits at y0 + mark x
// H / 4. In the C shape the second string has mark 3: x = 100 + 17 / 6, rounded to 103, and y =
// 204 + 3 x 4 = 216.
TEST_F(FretDrawing, GuitarAndUkuleleDiagrams) {
    struct Case {
        const char* name;
        void (*setUp)(CFretBoard&);
        short zoom;
        int dx, dy;
        std::vector<std::string> texts;
        CRect rect;
    };
    // W = 16 x 105 % = 17, H = 16 at zoom 100; x0 = x + dx, y0 = y + dy + H / 4.
    const std::vector<Case> cases = {
        {"C shape", [](CFretBoard& b) { b.m_FretInfo = cShape(); }, 100, 100, 200,
         {"151@100,220", "153@100,220", "155@103,216", "155@106,212", "154@109,220", "155@111,208", "154@114,220"},
         CRect(-3, 0, 20, 21)},
        // Zoom 200: W = 34, H = 32; y0 = -10 x 2 + 8.
        {"barred F",
         [](CFretBoard& b) {
             b.m_FretInfo = barredF();
             // m_nX stays 5 at zoom 200, while m_nY is doubled. The barre {0, 5} spans five string
             // gaps, which gives glyph 155 + 5 = 160.
             b.m_nX = 5;
             b.m_nY = -10;
         },
         200, 0, 0,
         {"151@5,20", "160@5,21", "155@5,-4", "155@11,12", "155@16,12", "155@22,4", "155@28,-4", "155@33,-4"},
         CRect(-3, 0, 37, 42)},
        // The label font is a quarter of the glyph size: 4 pixels a character.
        {"5fr.", [](CFretBoard& b) { b.m_FretInfo = fifthFret(); }, 100, 0, 0,
         {"152@0,20", "'5fr.'@17,8", "158@3,20", "153@0,20", "155@3,16", "155@6,8", "155@9,8", "155@11,8", "154@14,20"},
         CRect(-3, 0, 36, 21)},
        {"base fret 12, barre past the strings",
         [](CFretBoard& b) {
             b.m_FretInfo.m_byBarre[0] = {1, 6};  // beyond the sixth string: not drawn
             // The ends may come in either order: strings 4 and 5 are one gap apart, so glyph 156
             // is drawn at string 4, x = 11. The index of the barre is its row: y = 20 + 3 x 4 =
             // 32.
             b.m_FretInfo.m_byBarre[3] = {5, 4};
             // Mark 6 draws nothing; mark 5 still does, at y = 4 + 5 x 4 = 24.
             b.m_FretInfo.m_byString = {6, kFretNothing, kFretNothing, kFretNothing, kFretNothing, 5};
             // The label shows the base fret plus one, and its width is added to the rectangle:
             // five characters of 4 pixels take the right edge from 20 to 40.
             b.m_FretInfo.m_nBaseFret = 12;
         },
         100, 0, 0, {"152@0,20", "'13fr.'@17,8", "156@11,32", "155@14,24"}, CRect(-3, 0, 40, 21)},
        {"base fret 13", [](CFretBoard& b) { b.m_FretInfo.m_nBaseFret = 13; }, 100, 0, 0, {"152@0,20"},
         CRect(-3, 0, 20, 21)},
        // Ukulele: W = 16, H = 16 x 2.2132 = 35, G = 16; strings at i x (G / 6) - G / 20.
        {"ukulele C",
         [](CFretBoard& b) {
             b.m_wType = kFretUkulele;
             b.m_FretUkuleleInfo = ukuleleC();
         },
         100, 0, 0, {"w34@0,43", "154@0,35", "154@2,35", "154@4,35", "155@6,29"}, CRect(-3, 0, 19, 46)},
        {"ukulele barres",
         [](CFretBoard& b) {
             b.m_wType = kFretUkulele;
             // Also reversed: the barre is drawn as one wide glyph that starts at string 0.
             b.m_FretUkuleleInfo.m_byBarre[1] = {3, 0};
             b.m_FretUkuleleInfo.m_byBarre[2] = {1, 4};  // reaches a fifth string: not drawn
             b.m_FretUkuleleInfo.m_nBaseFret = 2;
         },
         100, 0, 0, {"w33@0,43", "'3fr.'@16,16", "w35@0,15"}, CRect(-3, 0, 35, 46)},
    };
    for (const Case& c : cases) {
        log_->clear();
        CFretBoard board;
        c.setUp(board);
        const UINT align = dc_->GetTextAlign();
        // The rectangle leaves out dx, dy and the board's own position: the C shape drawn at (100,
        // 200) still gives (-3, 0) as its corner.
        EXPECT_EQ(board.DrawFrame(dc_.get(), c.zoom, c.dx, c.dy), c.rect) << c.name;
        EXPECT_EQ(drawn(), c.texts) << c.name;
        EXPECT_EQ(dc_->GetTextAlign(), align) << c.name;
    }
}

TEST_F(FretDrawing, ColourSelectionAndDeviceState) {
    CFretBoard board;
    board.m_FretInfo = cShape();
    board.m_clrColor = RGB(10, 20, 30);
    board.m_bSelected = 1;
    dc_->SetTextColor(RGB(1, 2, 3));
    dc_->SetBkMode(OPAQUE);
    // A selected board takes the selection colour only when the last argument of Draw is 0; with 1
    // it keeps its own. Either way the DC must get its text colour and background mode back.
    for (const int plain : {0, 1}) {
        log_->clear();
        board.Draw(dc_.get(), 100, 0, 0, plain);
        // An empty log would let the loop below pass with nothing checked.
        ASSERT_FALSE(log_->empty());
        for (const auto& call : *log_) {
            EXPECT_EQ(call.text.color, plain ? RGB(10, 20, 30) : CKvCtrlTool::m_clrSelected) << plain;
            EXPECT_EQ(call.text.bkMode, TRANSPARENT);
        }
        EXPECT_EQ(dc_->GetTextColor(), RGB(1, 2, 3));
        EXPECT_EQ(dc_->GetBkMode(), OPAQUE);
    }
    // The glyphs use the installed music font, whatever face the board names.
    board.m_strFaceName = "Other";
    log_->clear();
    board.DrawFrame(dc_.get(), 100, 0, 0);
    EXPECT_EQ(log_->front().text.font.logFont.faceName(), "TessarinC");
}

TEST(FretBoardRecord, InstrumentDiagramAfterTheSymbolRecord) {
    struct Case {
        std::uint16_t instrument;
        std::size_t diagramBytes;
    };
    // Instrument 7 is neither guitar nor ukulele: no diagram follows the object part, and the
    // record must still read back.
    for (const Case& c : std::vector<Case>{{kFretGuitar, 16}, {kFretUkulele, 16}, {7, 0}}) {
        CFretBoard board(300, "Other");
        board.m_wType = c.instrument;
        board.m_FretInfo = barredF();
        board.m_FretUkuleleInfo = ukuleleC();
        board.m_nX = -4;
        board.m_nY = -30;
        board.m_clrColor = RGB(1, 2, 3);
        platform::ByteWriter out;
        ASSERT_EQ(board.WriteToMem(out), 1);
        EXPECT_EQ(out.size(), kMsgBodyBytes + kObjectPartBytes + c.diagramBytes) << c.instrument;

        CFretBoard back;
        // Preset with another shape, so the comparison below shows that only a guitar record
        // replaces m_FretInfo.
        back.m_FretInfo = cShape();
        platform::ByteReader in(out.buffer());
        ASSERT_EQ(back.ReadFromMem(in), 1) << c.instrument;
        EXPECT_TRUE(in.atEnd());
        EXPECT_EQ(back.m_nKind, MsgKind::FretBoard);
        EXPECT_EQ(back.m_nGlyphSize, 300);
        // The face name "Other" does not come back from a read, unlike the glyph size.
        EXPECT_EQ(back.m_strFaceName, "TessarinC");
        EXPECT_EQ(back.m_wType, c.instrument);
        EXPECT_EQ(back.m_nY, -30);
        EXPECT_EQ(back.m_clrColor, RGB(1, 2, 3));
        EXPECT_EQ(back.m_FretInfo, c.instrument == kFretGuitar ? barredF() : cShape());
        if (c.instrument == kFretUkulele) {
            EXPECT_EQ(back.m_FretUkuleleInfo, ukuleleC());
        }

        // Each length from 0 to one byte short of the whole must fail, so a cut inside the diagram
        // is noticed as well as one in the parts before it.
        for (std::size_t n = 0; n < out.size(); ++n) {
            platform::ByteReader cut(out.buffer().data(), n);
            CFretBoard part;
            EXPECT_EQ(part.ReadFromMem(cut), 0) << c.instrument << " cut at " << n;
        }
    }
}

TEST(FretBoardRecord, ABoardListingSymbolsIsRefused) {
    CFretBoard board;
    platform::ByteWriter out;
    board.WriteToMem(out);
    std::vector<std::uint8_t> bytes = out.take();
    // The byte right after the message body counts the symbol handles. The eight handle bytes go
    // in behind the object part, so the record is as long as its count demands and the refusal
    // comes from the handle, not from missing bytes.
    bytes[kMsgBodyBytes] = 1;  // one handle
    const std::uint8_t handle[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(kMsgBodyBytes + kObjectPartBytes), handle, handle + 8);
    platform::ByteReader in(bytes);
    CFretBoard back;
    EXPECT_EQ(back.ReadFromMem(in), 0);
    EXPECT_TRUE(in.failed());
}

}  // namespace

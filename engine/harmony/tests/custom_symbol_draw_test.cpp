// Drawing of custom-symbol objects on the recording device: pens of the line styles, arrow heads, waves,
// brackets, fills, texts, erasing and the state of the context afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/harmony/custom_symbol.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/gdi/recording_device.h"

namespace {

using platform::gdi::RecordedCall;

// The defaults, pen width 2 and line style 1, are what most expected lines below are worked out
// from. The points are set after construction, so a test can hand over too few of them on purpose.
std::unique_ptr<CCustomSymbolObject> object(int kind, std::vector<CPoint> points, int pen = 2, int lineStyle = 1) {
    auto o = std::make_unique<CCustomSymbolObject>(pen, 0u, kind, 0, 0, lineStyle, 0, 0, 0, 0);
    o->points_ = std::move(points);
    return o;
}

class CustomDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        log_ = std::make_shared<platform::gdi::CallLog>();
        dc_ = platform::gdi::makeRecordingDC(fonts_, log_);
    }
    // Each recorded call becomes one line of text: the shape first, then the pen or brush after a
    // bar. Tests compare whole lines, beginnings or parts of them.
    std::vector<std::string> drawn() const { return platform::gdi::lines(*log_); }
    // The recorded lines that start with prefix.
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : drawn())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    // A search for a part ignores the order and number of calls, so tests that depend on those
    // check drawn() directly.
    bool anyContains(const std::string& part) const {
        const auto all = drawn();
        return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    platform::gdi::FixedFontEngine fonts_{{"Liberation Serif", "TessarinC"}};
    std::shared_ptr<platform::gdi::CallLog> log_;
    std::unique_ptr<CDC> dc_;
};

TEST_F(CustomDrawing, ArrowHeads) {
    auto filled = object(CustomObjectKind::Line, {{0, 0}, {100, 0}});
    filled->arrowHead_ = 2;
    filled->arrowEnd_ = 1;
    ASSERT_EQ(filled->DrawStroke(dc_.get(), 0, 0, 0), 1);
    // With pen width 2 the head reaches 16 beyond the end of the line, from 100 to 116, and 8 to
    // either side. The filled head is a triangle that is also outlined with a one-unit pen.
    EXPECT_TRUE(anyContains("path M 116,0 L 100,-8 L 100,8 Z | fill brush #000000")) << ::testing::PrintToString(drawn());
    EXPECT_TRUE(anyContains("polyline 116,0 100,-8 | pen solid 1 cosmetic #000000"));
    EXPECT_TRUE(anyContains("polyline 100,-8 100,8 | pen solid 1 cosmetic #000000"));

    log_->clear();
    auto open = object(CustomObjectKind::Line, {{0, 0}, {100, 0}});
    open->arrowHead_ = 1;
    // End 0 is the first point, so the head points left with its tip at -16. The open head has two
    // barbs and a stroke joining the tip to the line.
    open->arrowEnd_ = 0;
    open->DrawStroke(dc_.get(), 0, 0, 0);
    const std::vector<std::string> expected = {"polyline -16,0 0,-8", "polyline -16,0 0,8", "polyline -16,0 0,0"};
    for (const std::string& e : expected) EXPECT_TRUE(anyContains(e + " | pen solid 1 cosmetic")) << e;

    log_->clear();
    open->arrowEnd_ = 2;  // no such end: no head
    open->DrawStroke(dc_.get(), 0, 0, 0);
    // The one call left is the line itself.
    EXPECT_EQ(drawn().size(), 1u);
}

TEST_F(CustomDrawing, WaveOfNineArcs) {
    auto wave = object(CustomObjectKind::Line, {{0, 0}, {100, 0}}, 2, 7);
    wave->DrawStroke(dc_.get(), 0, 0, 0);
    // Nine arcs, each filled with the current brush, then drawn.
    const auto got = drawn();
    // Each arc is logged twice, so even places are fills and odd places outlines, and entry 16 is
    // the fill of the ninth arc. An arc is 12 wide with control points at 4 and 8. Eight arcs
    // cover only 96 of the 100, so a ninth is drawn and runs on to 108.
    ASSERT_EQ(got.size(), 18u);
    EXPECT_EQ(got[0].substr(0, got[0].find(" |")), "path M 0,0 C 4,-8 8,8 12,0 Z");
    EXPECT_EQ(got[16].substr(0, got[16].find(" |")), "path M 96,0 C 100,-8 104,8 108,0 Z");
    EXPECT_EQ(drawn()[1].rfind("path M 0,0 C 4,-8 8,8 12,0 | stroke pen solid 2", 0), 0u) << "filled, then outlined";

    log_->clear();
    // The length 3 is below 2 * 2 = 4, so not even one arc appears.
    auto shortWave = object(CustomObjectKind::Line, {{0, 0}, {3, 0}}, 2, 7);
    shortWave->DrawStroke(dc_.get(), 0, 0, 0);
    EXPECT_TRUE(drawn().empty()) << "shorter than two pen widths";
    auto thin = object(CustomObjectKind::Line, {{0, 0}, {30, 0}}, 0, 7);
    thin->DrawWaterLine(dc_.get());
    EXPECT_EQ(thin->penWidth_, 1) << "a pen width below 1 is raised and kept";
}

TEST_F(CustomDrawing, BracketsAndTheirMirrors) {
    struct Case {
        const char* name;
        int style;
        int endStyle;
        CPoint from, to;
        std::vector<std::string> parts;
    };
    // End style 16 mirrors across the width: x becomes 1500 - x, so 900 turns into 600, 0 into
    // 1500 and -2 into 1502. A box whose second point lies above the first is mirrored too: the
    // bar edge at 600 moves to 10 + 1500 - 600 = 910. The spaces around a part such as " 0,750 "
    // stop it from matching inside a longer number.
    const std::vector<Case> cases = {
        {"brace", 1, 0, {0, 0}, {1500, 1500}, {"path M 900,0 ", " 0,750 ", " -2,750 "}},
        {"brace mirrored by end style", 1, 16, {0, 0}, {1500, 1500}, {"path M 600,0 ", " 1500,750 ", " 1502,750 "}},
        {"square bracket", 2, 0, {0, 0}, {1500, 1500}, {" 0,200 C 0,200 0,1300 0,1300 ", " 5,1300 C 5,1300 5,200 5,200 "}},
        {"bar", 3, 0, {0, 0}, {1500, 1500}, {"path M 600,0 L 600,1500 L 900,1500 L 900,0 L 600,0 |"}},
        {"bar, box upside down: mirrored", 3, 0, {10, 1500}, {1510, 0}, {"path M 910,1500 L 910,0 L 610,0 "}},
    };
    for (const Case& c : cases) {
        log_->clear();
        auto bow = object(CustomObjectKind::Bracket, {c.from, c.to});
        bow->bracketStyle_ = c.style;
        bow->endStyle_ = c.endStyle;
        bow->DrawStroke(dc_.get(), 0, 0, 0);
        for (const std::string& part : c.parts) EXPECT_TRUE(anyContains(part)) << c.name << ": " << part << "\n"
                                                                                << ::testing::PrintToString(drawn());
    }
}

TEST_F(CustomDrawing, PensOfTheLineStyles) {
    // u = 3 x pen width; the dash arrays as the recording device logs them.
    const std::vector<std::pair<int, std::string>> styles = {
        {1, "pen user 6,0 2 round"},       {2, "pen user 0,6 2 round"},
        {3, "pen user 6,6 2 round"},       {4, "pen user 6,6 2 round"},
        {5, "pen user 6,0,6,6,0,6 2 round"}, {6, "pen user 6,0,6,0,6,6,0,6,0,6 2 round"},
        {7, "pen solid 2 "},
    };
    for (const auto& [style, pen] : styles) {
        log_->clear();
        object(CustomObjectKind::Rectangle, {{0, 0}, {50, 20}}, 2, style)->DrawStroke(dc_.get(), 0, 0, 0);
        ASSERT_FALSE(drawn().empty()) << style;
        EXPECT_NE(drawn()[0].find(pen), std::string::npos) << style << ": " << drawn()[0];
    }
    log_->clear();
    auto square = object(CustomObjectKind::Line, {{0, 0}, {50, 0}});
    // End style 2 changes the caps from round to square and leaves the dash array alone.
    square->endStyle_ = 2;
    square->DrawStroke(dc_.get(), 0, 0, 0);
    EXPECT_NE(drawn()[0].find("pen user 6,0 2 square"), std::string::npos);

    // Another style: the context's own pen.
    log_->clear();
    CPen mine(PS_DASH, 1, RGB(1, 2, 3));
    // The old pen is kept so that it can be selected again below; a GDI pen must not be destroyed
    // while a context still holds it.
    const HPEN before = dc_->SelectObject(&mine);
    object(CustomObjectKind::Line, {{0, 0}, {50, 0}}, 2, 9)->DrawStroke(dc_.get(), 0, 0, 0);
    EXPECT_NE(drawn()[0].find("pen dash 1 cosmetic #010203"), std::string::npos);
    dc_->SelectObject(before);

    // Zero lengths make no pen: nothing drawn.
    log_->clear();
    // With pen width 0, u is 0 and so is every dash length. DrawStroke reports the failure with 0.
    EXPECT_EQ(object(CustomObjectKind::Line, {{0, 0}, {50, 0}}, 0, 1)->DrawStroke(dc_.get(), 0, 0, 0), 0);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(CustomDrawing, ShapesFillsAndOutlines) {
    struct Case {
        const char* name;
        std::unique_ptr<CCustomSymbolObject> o;
        std::vector<std::string> lines;  // prefixes of the recorded lines, in order
    };
    auto filledRect = object(CustomObjectKind::Rectangle, {{0, 0}, {40, 20}});
    filledRect->fill_ = 1;
    auto roundRect = object(CustomObjectKind::Rectangle, {{0, 0}, {40, 20}});
    roundRect->endStyle_ = 1;
    auto closed = object(CustomObjectKind::Freehand, {{0, 0}, {10, 0}, {10, 10}});
    closed->closed_ = 1;
    auto filledPoly = object(CustomObjectKind::Polyline, {{0, 0}, {10, 0}, {10, 10}});
    filledPoly->fill_ = 1;
    // For a curve, points 0 and 1 are the two ends and points 2 and 3 the control points, so the
    // path runs from 0,0 by 10,-10 and 20,-10 to 30,0.
    auto curve = object(CustomObjectKind::Bezier, {{0, 0}, {30, 0}, {10, -10}, {20, -10}});
    curve->fill_ = 1;
    // A band adds the controls of a second curve as points 4 and 5. That curve is followed
    // backwards, 20,-5 before 10,-5, so the outline returns to its start and closes.
    auto band = object(CustomObjectKind::Band, {{0, 0}, {30, 0}, {10, -10}, {20, -10}, {10, -5}, {20, -5}});
    band->fill_ = 1;
    // A Case owns its object through a unique_ptr and cannot be copied, so the list is built with
    // push_back. A braced initializer list would need copies.
    std::vector<Case> cases;
    cases.push_back({"rectangle", object(CustomObjectKind::Rectangle, {{0, 0}, {40, 20}}), {"rect 0,0,40,20 | pen user"}});
    cases.push_back({"filled rectangle: fill only", std::move(filledRect), {"path M 0,0 L 40,0 L 40,20 L 0,20 Z | fill brush #000000 |"}});
    cases.push_back({"rounded rectangle", std::move(roundRect), {"roundrect 0,0,40,20 corner 20,20"}});
    cases.push_back({"ellipse as a whole arc", object(CustomObjectKind::Ellipse, {{0, 0}, {40, 20}}), {"arc 0,0,40,20 from 0,0 to 0,0"}});
    // A wrong number of points for an ellipse or a curve draws nothing and still returns 1, unlike
    // a line with too few points, which throws.
    cases.push_back({"ellipse of 3 points", object(CustomObjectKind::Ellipse, {{0, 0}, {40, 20}, {1, 1}}), {}});
    // A closed stroke begins with a segment of no length at the first point and ends with one from
    // the last point back to the first.
    cases.push_back({"closed stroke", std::move(closed),
                     {"polyline 0,0 0,0 |", "polyline 0,0 10,0 |", "polyline 10,0 10,10 |", "polyline 10,10 0,0 |"}});
    cases.push_back({"filled polyline", std::move(filledPoly), {"path M 0,0 L 10,0 L 10,10 Z | fill brush #000000 |"}});
    cases.push_back({"curve: fill then outline", std::move(curve),
                     {"path M 0,0 C 10,-10 20,-10 30,0 Z | fill brush #000000 |", "path M 0,0 C 10,-10 20,-10 30,0 | stroke pen user"}});
    cases.push_back({"band: one-unit black pen", std::move(band),
                     {"path M 0,0 C 10,-10 20,-10 30,0 C 20,-5 10,-5 0,0 Z | fill brush #000000 | stroke pen solid 1 cosmetic #000000"}});
    cases.push_back({"curve of 3 points", object(CustomObjectKind::Bezier, {{0, 0}, {1, 1}, {2, 2}}), {}});
    for (Case& c : cases) {
        log_->clear();
        EXPECT_EQ(c.o->DrawStroke(dc_.get(), 0, 0, 0), 1) << c.name;
        const auto got = drawn();
        // The number of lines is checked first because the loop uses the same index for both
        // lists. For a case without expected lines this is the whole test.
        ASSERT_EQ(got.size(), c.lines.size()) << c.name << ": " << ::testing::PrintToString(got);
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.lines[i], 0), 0u) << c.name << ": " << got[i];
    }
}

TEST_F(CustomDrawing, FilledBarFollowsTheSteeperAxis) {
    auto flat = object(CustomObjectKind::Line, {{0, 0}, {100, 10}}, 5);
    // End style 3 draws the line as a filled four-sided bar. A flat line is thickened vertically
    // and a steep one horizontally: pen width 5 spreads from -2 to +3 around it. At the far end of
    // the flat line, y = 10 becomes 8 and 13.
    flat->endStyle_ = 3;
    flat->DrawStroke(dc_.get(), 0, 0, 0);
    auto steep = object(CustomObjectKind::Line, {{0, 0}, {10, 100}}, 5);
    steep->endStyle_ = 3;
    steep->DrawStroke(dc_.get(), 0, 0, 0);
    EXPECT_TRUE(anyContains("path M 0,-2 L 0,3 L 100,13 L 100,8 Z | fill brush #000000"));
    EXPECT_TRUE(anyContains("path M -2,0 L 3,0 L 13,100 L 8,100 Z | fill brush #000000"));
}

TEST_F(CustomDrawing, ColoursErasingAndTheContextAsFound) {
    auto line = object(CustomObjectKind::Line, {{0, 0}, {50, 0}});
    line->selected_ = 1;
    // The line stays selected through all four calls. The last argument turns the selection colour
    // off, the first number asks for a thin dotted pen, and the second erases, where white takes
    // the place of the selection colour.
    line->DrawStroke(dc_.get(), 0, 0, 1);
    line->DrawStroke(dc_.get(), 0, 0, 0);
    line->DrawStroke(dc_.get(), 1, 0, 0);
    line->DrawStroke(dc_.get(), 0, 1, 0);
    const auto got = drawn();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NE(got[0].find("#000000"), std::string::npos) << "no selection colour: black";
    EXPECT_NE(got[1].find("#0000FF"), std::string::npos) << "the selection colour";
    EXPECT_NE(got[2].find("pen dot 1 cosmetic #0000FF"), std::string::npos) << got[2];
    EXPECT_NE(got[3].find("pen solid 4 round #FFFFFF"), std::string::npos) << "erasing: white, twice as wide: " << got[3];

    log_->clear();
    auto bow = object(CustomObjectKind::Bracket, {{0, 0}, {100, 100}});
    bow->bracketStyle_ = 3;
    bow->fill_ = 1;
    // Erasing paints the filling white as well. The bracket's outline keeps its pen width of 2,
    // unlike the erased line above, which doubled to 4.
    bow->DrawStroke(dc_.get(), 0, 1, 0);
    EXPECT_TRUE(anyContains("fill brush #FFFFFF | stroke pen solid 2 round #FFFFFF")) << ::testing::PrintToString(drawn());

    // Every routine puts back what it changed.
    const HPEN pen = dc_->GetCurrentPen();
    const HBRUSH brush = dc_->GetCurrentBrush();
    const HFONT font = dc_->GetCurrentFont();
    const int bk = dc_->GetBkMode();
    const COLORREF text = dc_->GetTextColor();
    const UINT align = dc_->GetTextAlign();
    auto words = std::make_unique<CCustomSymbolObject>();
    words->kind_ = CustomObjectKind::Texts;
    CCustomSymbolTextObject item;
    item.text_ = u"Ab";
    item.font_.lfHeight = 12;
    item.font_.setFaceName("Liberation Serif");
    words->texts_.push_back(item);
    for (auto* o : {line.get(), bow.get(), words.get()}) {
        o->DrawStroke(dc_.get(), 0, 0, 0);
        o->DrawToMemoryDcForPoint(dc_.get());
        EXPECT_EQ(dc_->GetCurrentPen(), pen);
        EXPECT_EQ(dc_->GetCurrentBrush(), brush);
        EXPECT_EQ(dc_->GetCurrentFont(), font);
        EXPECT_EQ(dc_->GetBkMode(), bk);
        EXPECT_EQ(dc_->GetTextColor(), text);
        EXPECT_EQ(dc_->GetTextAlign(), align);
    }
}

TEST_F(CustomDrawing, Texts) {
    auto words = std::make_unique<CCustomSymbolObject>();
    words->kind_ = CustomObjectKind::Texts;
    CCustomSymbolTextObject plain;
    plain.text_ = u"Ab";
    // Places are stored as doubles and cut to whole units when drawn: 10.7 becomes 10.
    plain.x_ = 10.7;
    plain.y_ = 20.2;
    plain.font_.lfHeight = 12;
    plain.font_.setFaceName("Liberation Serif");
    CCustomSymbolTextObject music = plain;
    // In a music font 65 is moved up by 0x100 to 321, while 245 stays as it is. The charset 128
    // set below is replaced by the default one.
    music.text_ = {65, 245};
    music.x_ = 40;
    music.font_.setFaceName("TessarinC");
    music.font_.lfCharSet = 128;
    CCustomSymbolTextObject glyph = music;
    // The low byte of 0x141 is 0x41 = 65, which is drawn as 0x141 again, so a character that is
    // already moved up is not moved twice.
    glyph.text_ = {0x141};  // one character: its low byte as a music glyph
    glyph.x_ = 60;
    words->texts_ = {plain, music, glyph};
    words->DrawStroke(dc_.get(), 0, 0, 0);
    ASSERT_EQ(log_->size(), 3u);
    // a and b refer to entries inside the log, so they must not be used after log_->clear().
    const auto& a = (*log_)[0].text;
    EXPECT_EQ(a.text, u"Ab");
    EXPECT_EQ(a.origin.x, 10);
    EXPECT_EQ(a.font.logFont.lfHeight, -16) << "12 pt at 96 dpi";
    EXPECT_EQ(a.bkMode, TRANSPARENT);
    const auto& b = (*log_)[1].text;
    EXPECT_EQ(b.text, (std::u16string{321, 245}));
    EXPECT_EQ(b.font.logFont.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ((*log_)[2].text.text, std::u16string{0x141});

    log_->clear();
    // White from fill 16 wins over the selection colour, although the object is selected. With
    // fill 0 the selection colour returns.
    words->fill_ = 16;
    words->selected_ = 1;
    words->DrawStroke(dc_.get(), 0, 0, 0);
    EXPECT_EQ((*log_)[0].text.color, RGB(255, 255, 255)) << "fill 16: white";
    log_->clear();
    words->fill_ = 0;
    words->DrawStroke(dc_.get(), 0, 0, 0);
    EXPECT_EQ((*log_)[0].text.color, CKvCtrlTool::m_clrSelected);

    // 12 * 4 / 5 = 9.6 is cut to 9. The result follows the font height of 12, not the 16 pixels
    // used for drawing.
    EXPECT_EQ(words->GetTextBaseLine(dc_.get()), 9) << "fixed metrics: ascent = 4/5 of 12";

    // Places and offsets of a damaged record that are not finite count as 0.
    log_->clear();
    CCustomSymbol drawing;
    // The drawing gets its own copy of the object, cut down to one text, so exactly one call is
    // expected.
    drawing.objects_.push_back(std::make_unique<CCustomSymbolObject>(*words));
    drawing.objects_[0]->texts_.resize(1);
    // Converting NaN or an infinity to int is undefined in C++, so such values must be replaced
    // before the conversion. The expected x is 0 even though the drawing is placed at 5.
    drawing.objects_[0]->texts_[0].x_ = std::numeric_limits<double>::quiet_NaN();
    drawing.objects_[0]->texts_[0].boxOffsetY_ = -std::numeric_limits<double>::infinity();
    drawCustomSymbol(drawing, dc_.get(), POINT{5, 5}, 0, 0);
    ASSERT_EQ(log_->size(), 1u);
    EXPECT_EQ((*log_)[0].text.origin.x, 0);
}

TEST_F(CustomDrawing, MemoryDrawingUsesOnePlainPen) {
    // Line style 2, a filled arrow head and the selection are set so that the test can show all
    // three being ignored: one solid black line of width 3 remains.
    auto arrow = object(CustomObjectKind::Line, {{0, 0}, {100, 0}}, 3, 2);
    arrow->arrowHead_ = 2;
    arrow->selected_ = 1;
    arrow->DrawToMemoryDcForPoint(dc_.get());
    EXPECT_EQ(drawn(), std::vector<std::string>{"polyline 0,0 100,0 | pen solid 3 round #000000 | rop 13"});
    // The selection is ignored only for the drawing; the object must still be selected afterwards.
    EXPECT_EQ(arrow->selected_, 1);

    log_->clear();
    // A polyline whose last point equals its first becomes one polygon call. The open one below
    // gives a call for each segment, so three calls are expected in all.
    object(CustomObjectKind::Polyline, {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 3)->DrawToMemoryDcForPoint(dc_.get());
    object(CustomObjectKind::Polyline, {{0, 0}, {10, 0}, {10, 10}}, 3)->DrawToMemoryDcForPoint(dc_.get());
    const auto got = drawn();
    ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0].rfind("polygon 0,0 10,0 10,10 0,0", 0), 0u);
    EXPECT_EQ(got[1].rfind("polyline 0,0 10,0 |", 0), 0u);
    EXPECT_EQ(got[2].rfind("polyline 10,0 10,10 |", 0), 0u);
}

TEST_F(CustomDrawing, TooFewPointsThrowAndAWholeDrawingSkipsThem) {
    // Drawing a single object with too few points throws, in the normal way as well as into
    // memory. A caller that draws objects one by one has to expect this exception.
    EXPECT_THROW(object(CustomObjectKind::Line, {{0, 0}})->DrawStroke(dc_.get(), 0, 0, 0), quorbel::InvalidArgument);
    EXPECT_THROW(object(CustomObjectKind::Freehand, {})->DrawStroke(dc_.get(), 0, 0, 0), quorbel::InvalidArgument);
    EXPECT_THROW(object(CustomObjectKind::Bracket, {{0, 0}})->DrawToMemoryDcForPoint(dc_.get()), quorbel::InvalidArgument);

    CCustomSymbol drawing;
    drawing.objects_.push_back(object(CustomObjectKind::Line, {{0, 0}}));
    drawing.objects_.push_back(object(CustomObjectKind::Rectangle, {{0, 0}, {10, 10}}));
    // The whole drawing leaves out the line with one point and goes on to the rectangle. The
    // rectangle is shifted by 100,200 for the drawing, so its corner 10,10 is recorded as 110,210.
    drawCustomSymbol(drawing, dc_.get(), POINT{100, 200}, 0, 0);
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].rfind("rect 100,200,110,210", 0), 0u);
    EXPECT_EQ(drawing.objects_[1]->points_[0], CPoint(0, 0)) << "moved back";
}

}  // namespace
